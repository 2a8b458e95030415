// The SWT MenuItem: one row of an open menu. By style a separator, a
// cascade row (with a menu: its submenu opens at once and only asks the
// host to refresh its items with "Menu/Show"), a check or radio row, or a
// push row. A row sends "Arm/Arm" (2) each time it gains the focus; its
// activation ("Selection/Selection", 88) waits in the menu until the menu
// has told the host it is hidden. Check and radio marks change at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/menus/menu_mnemonics.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class MenuItemThemeExtension;

class MenuItemImpl : public WidgetSwtStateOf<MenuItemSwt, VMenuItem> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  bool localSelection() const { return localSelection_.value_or(false); }
  bool submenuOpen() const { return submenuOpen_; }
  tk::FocusNode& focusNode() { return *focusNode_; }

 private:
  bool enabled() { return state().enabled.value_or(false); }
  bool isCascade();
  tk::WidgetPtr buildRow(tk::BuildContext& context, const MenuItemThemeExtension& theme,
                         std::function<void()> onPressed, tk::WidgetPtr indicator);
  tk::WidgetPtr buildLeading(tk::BuildContext& context, const MenuItemThemeExtension& theme, tk::WidgetPtr indicator);
  void choose(tk::BuildContext& context);
  void sendOnceClosed(std::function<void()> send, bool pick);
  void sendArm();
  void registerRadioCallback();
  tk::KeyEventResult onKey(const tk::KeyEvent& event);
  void onFocusChange(bool focused);

  // Cascade rows.
  tk::WidgetPtr buildSubmenu(tk::BuildContext& context);
  bool openSubmenu(bool force);
  void closeSubmenu();
  void sendHide();
  void openFromMnemonic();
  void focusFirstItemNextFrame();
  void closeSubmenuIfFocusLeft();
  void itemsArrived(std::vector<std::shared_ptr<VMenuItem>> items);
  void watchItems();
  bool isKeyDownHere(bool activateKeysOnly) const;

  std::optional<bool> localSelection_;
  bool isRadio_ = false;
  bool focused_ = false;
  bool hovered_ = false;
  std::optional<int64_t> pressedPointer_;
  std::unique_ptr<tk::FocusNode> focusNode_;
  MenuMnemonicItem mnemonic_;

  std::unique_ptr<MenuPopup> submenu_;
  std::unique_ptr<tk::FocusNode> submenuFocus_ = std::make_unique<tk::FocusNode>("Cascade.menu");
  std::vector<std::shared_ptr<VMenuItem>> children_;
  std::unique_ptr<MenuItemsWatch> itemsWatch_;
  std::shared_ptr<VMenu> cascadeMenu_;
  std::optional<MenuChangeNotifier::Hooks> rootHooks_;
  std::optional<tk::LogicalKeyboardKey> lastKeyDown_;
  bool submenuOpen_ = false;
  bool pointerDown_ = false;
  bool focusFirstPending_ = false;
  tk::Lifetime life_;
};

}  // namespace kestrel
