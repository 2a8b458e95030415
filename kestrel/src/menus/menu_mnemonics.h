// MenuMnemonics: what every open menu puts around its rows. The rows
// register their focus node, label and action (MenuMnemonicItems); keys
// that no row took reach the menu: Escape closes it, the arrows move
// between rows, printable characters type-select a row by its label
// (TypeSelect). While any menu is mounted a keyboard handler also serves
// keys typed with the focus outside every menu (after a menu opened by the
// pointer): they go to the menu mounted last.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/foundation/loop.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Type-select over row labels: characters within one second of each other
// build one text; the row whose label is the smallest not below it wins
// when it starts with the text, else the greatest label below the text.
class TypeSelect {
 public:
  static constexpr tk::Micros kGap = 1'000'000;
  // The label as type-select compares it: before the tab, marks removed, lower case.
  static std::u16string comparable(const std::u16string& label);
  // The index of the chosen label (labels in traversal order), if any.
  std::optional<std::size_t> next(const std::u16string& character, tk::Micros time,
                                  const std::vector<std::u16string>& labels);
  const std::u16string& typed() const { return typed_; }

 private:
  std::u16string typed_;
  std::optional<tk::Micros> lastKeyTime_;
};

class MenuMnemonicItems {
 public:
  struct Entry {
    std::function<void()> activate;  // none for a disabled row
    std::u16string label;
  };
  void registerItem(tk::FocusNode* node, std::u16string label, std::function<void()> activate);
  void unregister(tk::FocusNode* node);
  const Entry* find(const tk::FocusNode* node) const;
  // Focuses and runs the first enabled row whose label is the text exactly.
  bool activate(const std::u16string& text);
  bool openedByKeyboard = false;

 private:
  std::vector<std::pair<tk::FocusNode*, Entry>> entries_;
};

// Part of every row state: keeps the registration current.
class MenuMnemonicItem {
 public:
  ~MenuMnemonicItem() { dispose(); }
  void registerMnemonic(tk::BuildContext& context, tk::FocusNode* node, std::u16string label,
                        std::function<void()> activate);
  void dispose();

 private:
  std::weak_ptr<MenuMnemonicItems> registry_;
  tk::FocusNode* node_ = nullptr;
};

class MenuMnemonics final : public tk::StatefulWidget {
 public:
  struct Options {
    tk::FocusNode* focusNode = nullptr;  // the owner's node around the rows
    std::function<void()> onEscape;
    std::shared_ptr<MenuMnemonicItems> registry;  // the menu's own when none
    std::function<void(bool)> onFocusChange;
  };
  MenuMnemonics(Options options, tk::WidgetPtr child) : options(std::move(options)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Options options;
  const tk::WidgetPtr child;

  // The registry of the nearest menu, without a dependency.
  static std::shared_ptr<MenuMnemonicItems> of(const tk::BuildContext& context);
  // Closes the menu that holds the context.
  static void closeMenuOf(const tk::BuildContext& context);
};

}  // namespace kestrel
