/*
 * Routes keys to the rows of mounted menus. Each row registers its focus node, label and action
 * through MenuMnemonicItem in the registry of the nearest MenuMnemonics. A key that reaches the
 * menu's Focus closes the menu, moves the focus or goes to TypeSelect, which picks among the rows
 * that have an action. The mounted states share one list per engine and one keyboard handler,
 * added with the first state and removed with the last. That handler applies nearly the same key
 * rules to the last mounted menu while no menu has the focus.
 */
#include "kestrel/src/menus/menu_mnemonics.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "kestrel/src/images/text_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {

namespace {

// Uses the root locale, so that labels and typed text compare the same whatever the user's
// language is (a Turkish locale would lower "I" to a dotless i).
std::u16string lowerCase(const std::u16string& text) {
  icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  s.toLower(icu::Locale::getRoot());
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

// True for the empty string too; onKey relies on that before it reads the first character.
bool isBlank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0; });
}

// The rows in traversal order, which makes front() and back() the first and last row for the arrow
// keys. Disabled rows that can still take the focus are included.
std::vector<tk::FocusNode*> focusableRows(const tk::FocusNode& around) {
  std::vector<tk::FocusNode*> rows;
  for (tk::FocusNode* node : around.traversalDescendants()) {
    if (node->canRequestFocus() && !node->skipTraversal()) rows.push_back(node);
  }
  return rows;
}

class MenuMnemonicsState;

class MenuMnemonicsScope final : public tk::InheritedWidget {
 public:
  MenuMnemonicsScope(std::shared_ptr<MenuMnemonicItems> registry, MenuMnemonicsState* owner, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), registry(std::move(registry)), owner(owner) {}
  // Lookups of this scope make no dependency, so there is nobody to notify.
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  const std::shared_ptr<MenuMnemonicItems> registry;
  MenuMnemonicsState* const owner;
};

// The mounted menus of the engine, the last mounted last.
struct OpenMnemonics {
  std::vector<MenuMnemonicsState*> open;
  tk::HardwareKeyboard::HandlerId handler = 0;
};
OpenMnemonics& openMnemonics() { return tk::EngineContext::current().get<OpenMnemonics>(); }

class MenuMnemonicsState final : public tk::StateOf<MenuMnemonics> {
 public:
  void initState() override {
    registry_ = widget().options.registry ? widget().options.registry : std::make_shared<MenuMnemonicItems>();
    OpenMnemonics& all = openMnemonics();
    if (all.open.empty()) {
      // The handler captures no state and looks the menus up at each key, so it stays valid while
      // menus come and go as long as one is mounted.
      all.handler =
          tk::HardwareKeyboard::instance().addHandler([](const tk::KeyEvent& e) { return onKeyOutsideMenus(e); });
    }
    all.open.push_back(this);
  }
  void dispose() override {
    OpenMnemonics& all = openMnemonics();
    std::erase(all.open, this);
    if (all.open.empty() && all.handler != 0) {
      tk::HardwareKeyboard::instance().removeHandler(all.handler);
      all.handler = 0;
    }
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const MenuMnemonics::Options& o = widget().options;
    tk::FocusOptions focus;
    focus.debugLabel = o.focusNode != nullptr ? o.focusNode->debugLabel : "Menu.items";
    focus.focusNode = o.focusNode;
    // The node stands around the rows without taking the focus itself; hasFocus on it then tells
    // whether the focus is somewhere inside the menu.
    focus.canRequestFocus = false;
    focus.skipTraversal = true;
    focus.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); };
    focus.onFocusChange = o.onFocusChange;
    return tk::make<MenuMnemonicsScope>(registry_, this, tk::make<tk::Focus>(focus, widget().child));
  }

  void escape() const {
    if (widget().options.onEscape) widget().options.onEscape();
  }

 private:
  tk::FocusNode* node() const { return widget().options.focusNode; }

  tk::KeyEventResult onKey(const tk::KeyEvent& e) {
    if (e.type == tk::KeyEventType::up) return tk::KeyEventResult::ignored;
    if (e.type == tk::KeyEventType::down && e.logicalKey == tk::LogicalKeyboardKey::escape) {
      escape();
      return tk::KeyEventResult::handled;
    }
    // The arrows walk the rows, around at the ends.
    if (e.logicalKey == tk::LogicalKeyboardKey::arrowDown || e.logicalKey == tk::LogicalKeyboardKey::arrowUp) {
      // Without an owner's node the rows cannot be found, so the arrows go on to other handlers.
      if (node() == nullptr) return tk::KeyEventResult::ignored;
      const std::vector<tk::FocusNode*> rows = focusableRows(*node());
      if (rows.empty()) return tk::KeyEventResult::ignored;
      const auto at = std::find(rows.begin(), rows.end(), tk::FocusManager::instance().primaryFocus());
      const bool down = e.logicalKey == tk::LogicalKeyboardKey::arrowDown;
      std::size_t next = down ? 0 : rows.size() - 1;
      if (at != rows.end()) {
        const std::size_t i = static_cast<std::size_t>(at - rows.begin());
        // Adding the size before subtracting one keeps the unsigned value from going below zero:
        // with 3 rows, up from row 0 gives (0 + 3 - 1) % 3 = 2, and down from row 2 gives 3 % 3 =
        // 0.
        next = down ? (i + 1) % rows.size() : (i + rows.size() - 1) % rows.size();
      }
      rows[next]->requestFocus();
      return tk::KeyEventResult::handled;
    }
    if (!e.character || isBlank(*e.character)) return tk::KeyEventResult::ignored;
    const char16_t first = e.character->front();
    if (first <= 31 || first == 127) return tk::KeyEventResult::ignored;
    const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
    // Control and Meta combinations are shortcuts, not typed text; they go on to other handlers.
    if (keyboard.isControlPressed() || keyboard.isMetaPressed()) return tk::KeyEventResult::ignored;
    std::vector<tk::FocusNode*> candidates;
    std::vector<std::u16string> labels;
    if (node() != nullptr) {
      for (tk::FocusNode* row : focusableRows(*node())) {
        const MenuMnemonicItems::Entry* entry = registry_->find(row);
        // Rows without an action cannot be chosen by typing. candidates and labels grow together,
        // so the index TypeSelect returns fits both.
        if (entry == nullptr || !entry->activate) continue;
        candidates.push_back(row);
        labels.push_back(entry->label);
      }
    }
    // The key counts as handled even when no row was chosen, so typed characters do not pass
    // through the menu to what lies behind it.
    if (const auto chosen = typeSelect_.next(*e.character, e.timeStamp, labels)) candidates[*chosen]->requestFocus();
    return tk::KeyEventResult::handled;
  }

  static bool onKeyOutsideMenus(const tk::KeyEvent& e) {
    OpenMnemonics& all = openMnemonics();
    if (all.open.empty()) return false;
    for (const MenuMnemonicsState* menu : all.open) {
      // A menu with the focus inside gets the key through its own Focus; serving it here as well
      // would act on it twice.
      if (menu->node() != nullptr && menu->node()->hasFocus()) return false;
    }
    MenuMnemonicsState* target = all.open.back();
    if (e.type == tk::KeyEventType::down && e.logicalKey == tk::LogicalKeyboardKey::escape) {
      target->escape();
      return true;
    }
    if (e.type == tk::KeyEventType::down &&
        (e.logicalKey == tk::LogicalKeyboardKey::arrowDown || e.logicalKey == tk::LogicalKeyboardKey::arrowUp)) {
      if (target->node() == nullptr) return false;
      const std::vector<tk::FocusNode*> rows = focusableRows(*target->node());
      if (rows.empty()) return false;
      (e.logicalKey == tk::LogicalKeyboardKey::arrowDown ? rows.front() : rows.back())->requestFocus();
      return true;
    }
    // Held arrows stop here: onKey would also walk the rows on a repeat, while outside the menus
    // only the first press enters them.
    if (e.logicalKey == tk::LogicalKeyboardKey::arrowDown || e.logicalKey == tk::LogicalKeyboardKey::arrowUp) {
      return false;
    }
    return target->onKey(e) == tk::KeyEventResult::handled;
  }

  std::shared_ptr<MenuMnemonicItems> registry_;
  TypeSelect typeSelect_;
};

}  // namespace

std::u16string TypeSelect::comparable(const std::u16string& label) {
  return lowerCase(parseMnemonic(label.substr(0, label.find(u'\t'))).text);
}

std::optional<std::size_t> TypeSelect::next(const std::u16string& character, tk::Micros time,
                                            const std::vector<std::u16string>& labels) {
  // A gap of exactly kGap still continues the text; anything longer starts a new one.
  if (!lastKeyTime_ || time - *lastKeyTime_ > kGap) typed_.clear();
  lastKeyTime_ = time;
  typed_ += lowerCase(character);
  std::optional<std::size_t> best;
  std::u16string bestLabel;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::u16string label = comparable(labels[i]);
    // With "copy", "cut" and "paste" and the text "cu", "copy" is below it and skipped, and "cut"
    // is the smallest of the rest. It starts with "cu" and is chosen.
    if (label < typed_) continue;
    if (!best || label < bestLabel) best = i, bestLabel = label;
  }
  if (best && bestLabel.compare(0, typed_.size(), typed_) == 0) return best;
  // No label starts with the text, so the nearest one below it is taken: for "d" among "copy",
  // "cut" and "paste" that is "cut". When every label is above the text, nothing is chosen.
  best.reset();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::u16string label = comparable(labels[i]);
    if (!(label < typed_)) continue;
    // The strict comparison keeps the first of equal labels, here as in the loop above.
    if (!best || label > bestLabel) best = i, bestLabel = label;
  }
  return best;
}

void MenuMnemonicItems::registerItem(tk::FocusNode* node, std::u16string label, std::function<void()> activate) {
  for (auto& [n, entry] : entries_) {
    if (n == node) {
      // Replaced in place, so that a row that registers again keeps its position and activate
      // still finds duplicates of a label in the same order.
      entry = Entry{std::move(activate), std::move(label)};
      return;
    }
  }
  entries_.emplace_back(node, Entry{std::move(activate), std::move(label)});
}

void MenuMnemonicItems::unregister(tk::FocusNode* node) {
  std::erase_if(entries_, [node](const auto& e) { return e.first == node; });
}

// The pointer leads into entries_ and is good only until the next registration or removal.
const MenuMnemonicItems::Entry* MenuMnemonicItems::find(const tk::FocusNode* node) const {
  for (const auto& [n, entry] : entries_) {
    if (n == node) return &entry;
  }
  return nullptr;
}

bool MenuMnemonicItems::activate(const std::u16string& text) {
  for (const auto& [node, entry] : entries_) {
    if (entry.label != text || !entry.activate) continue;
    const std::function<void()> action = entry.activate;  // the action may change the registry
    node->requestFocus();
    action();
    return true;
  }
  return false;
}

void MenuMnemonicItem::registerMnemonic(tk::BuildContext& context, tk::FocusNode* node, std::u16string label,
                                        std::function<void()> activate) {
  const std::shared_ptr<MenuMnemonicItems> registry = MenuMnemonics::of(context);
  // After a move to another menu or a change of node the old entry must go first, or the old
  // registry would keep a pointer to a node this row no longer answers for.
  if (registry != registry_.lock() || node != node_) {
    dispose();
    registry_ = registry;
    node_ = node;
  }
  if (registry) registry->registerItem(node, std::move(label), std::move(activate));
}

void MenuMnemonicItem::dispose() {
  // The weak pointer lets the registry die before its rows; then there is nothing to take out. A
  // second call does nothing, so the destructor may follow an explicit dispose.
  if (const auto registry = registry_.lock(); registry && node_ != nullptr) registry->unregister(node_);
  registry_.reset();
  node_ = nullptr;
}

std::unique_ptr<tk::State> MenuMnemonics::createState() const { return std::make_unique<MenuMnemonicsState>(); }

std::shared_ptr<MenuMnemonicItems> MenuMnemonics::of(const tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<MenuMnemonicsScope>();
  return scope != nullptr ? scope->registry : nullptr;
}

void MenuMnemonics::closeMenuOf(const tk::BuildContext& context) {
  if (const auto* scope = context.getInheritedWidgetOfExactType<MenuMnemonicsScope>()) scope->owner->escape();
}

}  // namespace kestrel
