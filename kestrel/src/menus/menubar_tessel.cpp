/*
 * Builds the row of titles of a menu bar and runs their drop-downs, from a press, key or host
 * event to the hide event after the panel closes. Opening takes two steps: open() sends the show
 * event and waits, and onShown() puts the panel into the overlay once the host has answered. Rows
 * in a panel queue their events in the bar through the MenuChangeNotifier hooks, and onClose()
 * releases the queue. Keyboard mode rests on currentTitle_, an index into items(), together with
 * the focus on barFocus_. LatestHandlers, at the end, stacks handlers per id so that the newest
 * one gets the host's event.
 */
#include "kestrel/src/menus/menubar_tessel.h"

#include <algorithm>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/menus/menu_mnemonics.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr double kDefaultStripHeight = 28;

// The two tables use different keys: activators go by the id of the bar's menu, openers by the id
// of the title's item, not by that of its drop-down menu.
struct BarHandlers {
  LatestHandlers activators{type::kMenu, channel::kActivate};
  LatestHandlers openers{type::kMenuItem, channel::kOpenMenu};
};

// Compares addresses only and does not dereference the node, so a pointer whose node has since
// been destroyed may be passed in. Null gives false.
bool stillInTree(const tk::FocusNode* node) {
  if (node == nullptr) return false;
  const auto all = tk::FocusManager::instance().rootScope().descendants();
  return std::find(all.begin(), all.end(), node) != all.end();
}

// Folds A to Z only; other letters keep their case, so a mnemonic on "Ä" matches only a typed "Ä".
std::u16string lowerAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

class MenuBarState final : public tk::StateOf<MenuBar> {
 public:
  void initState() override {
    barFocus_->setSkipTraversal(true);
    subscribe();
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // Only a changed id needs a new registration; a new model under the same id is picked up by
    // items() in the next build.
    if (static_cast<const MenuBar&>(old).menu->id != widget().menu->id) {
      unsubscribe();
      subscribe();
    }
  }
  void dispose() override {
    // Ended first, so that the panels closed below no longer reach onClose, which would call
    // setState and move the focus while the state is going away.
    life_.end();
    // The titles stay until the state goes: an open drop-down's focus
    // element, elsewhere in the tree, may unmount after this state.
    for (auto& [id, title] : titles_) forgetTitle(*title);
    OpenMenus::instance().removeActiveBar(this);
    unsubscribe();
  }
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  // Closures hold a raw Title*, so each one sits behind a unique_ptr and keeps its address until
  // build erases it from titles_.
  struct Title {
    std::shared_ptr<VMenuItem> item;
    std::shared_ptr<VMenu> cascade;
    std::unique_ptr<MenuPopup> popup;
    // Gives onShown the mounted place of the title, where the panel is anchored.
    tk::GlobalKeyPtr anchor = std::make_shared<const tk::GlobalKey>();
    std::unique_ptr<tk::FocusNode> itemsFocus = std::make_unique<tk::FocusNode>("MenuBar.items");
    std::unique_ptr<MenuItemsWatch> watch;
    std::vector<std::shared_ptr<VMenuItem>> children;
    // The id the show event went out for. It is kept apart from cascade so that the wait can still
    // be cancelled under the old id after the model has changed.
    std::optional<int64_t> awaitingShownId;
    uint64_t opener = 0;
    // closedFromKeyboard and closingForNextTitle are set just before close() and used up by
    // onClose. dropDownShown runs from the host's answer to onClose and decides whether a hide
    // event is due.
    bool dropDownShown = false, focusFirstOnOpen = false, closedFromKeyboard = false, closingForNextTitle = false;
    bool hovered = false;
    tk::Lifetime life;  // deferred steps of a title that left the bar do nothing
  };

  // The list is put together anew on each call, and title indices count through both parts: with
  // two application items, the model's first item has index 2.
  std::vector<std::shared_ptr<VMenuItem>> items() const {
    std::vector<std::shared_ptr<VMenuItem>> all = applicationMenuItems();
    if (widget().menu->items) all.insert(all.end(), widget().menu->items->begin(), widget().menu->items->end());
    // Nulls must go before the loop below and the callers, which use the items unchecked.
    std::erase(all, nullptr);
    for (auto& item : all) item = currentItem(item);
    return all;
  }

  void subscribe() {
    // Remembered because didUpdateWidget calls unsubscribe when widget() already carries the new
    // id.
    barId_ = widget().menu->id;
    activator_ = handlers().activators.add(barId_, life_.guard([this] { activateBar(); }));
  }
  void unsubscribe() {
    if (activator_ != 0) handlers().activators.remove(barId_, activator_);
    activator_ = 0;
  }
  static BarHandlers& handlers() { return tk::EngineContext::current().get<BarHandlers>(); }

  // Called from build for each item. Finds or creates the title, then brings its opener, watch and
  // child list in line with the item's present cascade.
  Title& titleFor(const std::shared_ptr<VMenuItem>& item) {
    std::unique_ptr<Title>& title = titles_[item->id];
    if (!title) {
      title = std::make_unique<Title>();
      Title* t = title.get();
      t->popup = std::make_unique<MenuPopup>(life_.guard([this, t] { onClose(*t); }));
    }
    title->item = item;
    // Without the cascade style an item counts as having no drop-down, even if it carries a menu.
    const std::shared_ptr<VMenu> cascade = (item->style & menu_style::kCascade) != 0 ? item->menu : nullptr;
    // Compares model objects, not ids: a new object with the same id also needs a fresh watch and
    // child list. The opener test covers a cascade that has no registration yet.
    if (cascade != title->cascade || (cascade && title->opener == 0)) {
      Title* t = title.get();
      if (t->opener != 0) handlers().openers.remove(item->id, t->opener);
      t->opener = 0;
      // A wait in progress survives a new model object with the same id and is dropped only when
      // the id changes or the cascade is gone.
      if (t->awaitingShownId && (!cascade || cascade->id != *t->awaitingShownId)) stopShowing(*t);
      t->cascade = cascade;
      t->watch.reset();
      t->children.clear();
      if (cascade) {
        t->opener = handlers().openers.add(item->id, life_.guard([this, t] { open(*t, true); }));
        if (cascade->items) {
          for (const auto& child : *cascade->items)
            if (child) t->children.push_back(currentItem(child));
        }
        // refresh() is for the open panel, which lives in the overlay and is not rebuilt by the
        // bar's own setState.
        t->watch = std::make_unique<MenuItemsWatch>(*cascade, life_.guard([this, t](auto children) {
          t->children = std::move(children);
          t->popup->refresh();
          if (mounted()) setState([] {});
        }));
      }
    }
    return *title;
  }

  // Undoes the registrations and closes the panel but leaves the entry in titles_; build erases it
  // right afterwards.
  void forgetTitle(Title& t) {
    if (t.opener != 0 && t.item) handlers().openers.remove(t.item->id, t.opener);
    t.opener = 0;
    stopShowing(t);
    t.popup->close();
  }

  // Looks up by id because positions shift when items come or go; empty when the item has left the
  // list.
  std::optional<size_t> indexOf(const Title& t) const {
    const auto all = items();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i]->id == t.item->id) return i;
    }
    return std::nullopt;
  }
  // Creates nothing: null for an index out of range or an item that build has not given a title
  // yet.
  Title* title(std::optional<size_t> index) {
    const auto all = items();
    if (!index || *index >= all.size()) return nullptr;
    const auto it = titles_.find(all[*index]->id);
    return it == titles_.end() ? nullptr : it->second.get();
  }

  // Steps round the ring, skipping separators but not disabled titles. With four items, from 0 and
  // direction -1, the first step gives -1 % 4 = -1, plus 4 is 3, the last item. From -1 with
  // direction 1 the search starts at 0. The last step returns to the start, so a lone title yields
  // itself; an empty list never enters the loop.
  std::optional<size_t> nextTitle(int64_t from, int64_t direction) const {
    const auto all = items();
    const auto n = static_cast<int64_t>(all.size());
    for (int64_t i = 1; i <= n; ++i) {
      const int64_t at = (((from + direction * i) % n) + n) % n;
      if ((all[static_cast<size_t>(at)]->style & menu_style::kSeparator) == 0) return static_cast<size_t>(at);
    }
    return std::nullopt;
  }

  // ---- drop-downs ----

  void open(Title& t, bool focusFirst) {
    // An unset enabled flag counts as disabled. The awaitingShownId test keeps a second key or
    // click from sending another show event before the host has answered the first.
    if (!mounted() || !t.cascade || !t.item->enabled.value_or(false) || t.popup->isOpen() || t.awaitingShownId) return;
    noteFocusBeforeBar();
    t.focusFirstOnOpen = focusFirst;
    t.awaitingShownId = t.cascade->id;
    Title* title = &t;
    // Registered before the show event is sent, so the answer cannot come ahead of its handler.
    // The outer guard covers the end of the bar, the inner one a title that has left it.
    MenuImpl::awaitDropDownShown(t.cascade->id, title, life_.guard(t.life.guard([this, title] { onShown(*title); })));
    WidgetSwt::sendEvent(*t.cascade, channel::kMenuShow);
  }

  void stopShowing(Title& t) {
    if (!t.awaitingShownId) return;
    // The owner must be the same Title address that open() passed to awaitDropDownShown.
    MenuImpl::stopAwaitingShown(*t.awaitingShownId, &t);
    t.awaitingShownId.reset();
  }

  void onShown(Title& t) {
    if (!t.awaitingShownId) return;
    stopShowing(t);
    if (!mounted()) return;
    t.dropDownShown = true;
    Title* title = &t;
    // The conditions are tested again inside, because runOutsideFrame may put the step off until
    // after the frame, when the anchor may be unmounted.
    auto action = life_.guard(t.life.guard([this, title] {
      tk::BuildContext* anchor = title->anchor->currentContext();
      if (!mounted() || title->popup->isOpen() || anchor == nullptr) return;
      // The panel hangs from the lower edge of its title: a title 24 high puts it at (0, 24).
      // Without a laid-out box it starts at the title's top.
      double height = 0;
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(anchor->renderObject()); box && box->hasSize())
        height = box->size().height;
      if (!title->popup->open(
              *anchor, {0, height}, [this, title](tk::BuildContext& c) { return dropDown(c, *title); }, true))
        return;
      if (const auto index = indexOf(*title)) setCurrentTitle(*index);
      focusFirstItemNextFrame(*title);
    }));
    runOutsideFrame(std::move(action));
  }

  // Waits for a frame because the panel has just been inserted and its rows get their focus nodes
  // only when they are built.
  void focusFirstItemNextFrame(Title& t) {
    Title* title = &t;
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard(t.life.guard([this, title](tk::Micros) {
      if (!mounted() || !title->focusFirstOnOpen || !title->popup->isOpen()) return;
      // Cleared so that the focus is placed once per opening.
      title->focusFirstOnOpen = false;
      for (tk::FocusNode* node : title->itemsFocus->traversalDescendants()) {
        if (node->canRequestFocus() && !node->skipTraversal()) {
          node->requestFocus();
          return;
        }
      }
    })));
    binding.scheduleFrame();
  }

  // The hide event goes out first, then the focus is settled, then the queued events leave. A
  // close that makes way for the next title returns early, so the current title and the queue stay
  // as they are. A close from the keyboard goes back to the title in keyboard mode; other closes
  // leave the bar.
  void onClose(Title& t) {
    t.focusFirstOnOpen = false;
    // Read and reset together, so the reason for this close does not carry over to the next one.
    const bool keyboard = std::exchange(t.closedFromKeyboard, false);
    const bool forNext = std::exchange(t.closingForNextTitle, false);
    // Must read changePicked_ before sendPendingChanges resets it.
    if (t.dropDownShown && t.cascade) sendMenuHide(*t.cascade, changePicked_);
    t.dropDownShown = false;
    if (forNext || !mounted()) return;
    if (keyboard) {
      if (const auto index = indexOf(t)) enterBar(*index);
    } else {
      leaveBar();
    }
    sendPendingChanges();
  }

  void closeFromKeyboard(Title& t) {
    t.closedFromKeyboard = true;
    t.popup->close();
  }

  tk::KeyEventResult onDropDownKey(Title& t, const tk::KeyEvent& e) {
    if (e.type != tk::KeyEventType::down) return tk::KeyEventResult::ignored;
    if (e.logicalKey == tk::LogicalKeyboardKey::escape) {
      closeFromKeyboard(t);
      return tk::KeyEventResult::handled;
    }
    const bool right = e.logicalKey == tk::LogicalKeyboardKey::arrowRight;
    if (!right && e.logicalKey != tk::LogicalKeyboardKey::arrowLeft) return tk::KeyEventResult::ignored;
    const tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    // With the focus on a node labelled "Cascade" the arrows are left unhandled here, so that
    // label is part of the behaviour and not just a debugging aid.
    if (focus == nullptr || focus->debugLabel == "Cascade") return tk::KeyEventResult::ignored;
    if (const auto index = indexOf(t)) moveFromOpenTitle(*index, right ? 1 : -1);
    return tk::KeyEventResult::handled;
  }

  void moveFromOpenTitle(size_t index, int64_t direction) {
    const auto next = nextTitle(static_cast<int64_t>(index), direction);
    // With a single title the search comes back to it, and its panel stays open.
    if (!next || *next == index) return;
    if (Title* from = title(index); from != nullptr && from->popup->isOpen()) {
      // Set before close(), so that onClose neither leaves the bar nor gives the focus back
      // between the two panels.
      from->closingForNextTitle = true;
      from->popup->close();
    }
    setCurrentTitle(*next);
    // open() turns down a disabled title or one without a drop-down; then only the current index
    // has moved.
    if (Title* to = title(*next)) open(*to, true);
  }

  tk::WidgetPtr dropDown(tk::BuildContext& context, Title& t) {
    const auto theme = Theme::maybeOf(context);
    const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
    if (record == nullptr || !mounted()) return tk::make<tk::SizedBox>(0.0, 0.0);
    Title* title = &t;
    MenuChangeNotifier::Hooks hooks;
    hooks.registerPendingChange = life_.guard([this](std::function<void()> send, bool pick) {
      pendingChanges_.push_back(std::move(send));
      // Once a pick has been queued the flag stays set: false, true, false ends as true.
      changePicked_ = changePicked_ || pick;
    });
    // Reports a queued pick, not a non-empty queue; a change queued with pick false leaves this
    // false.
    hooks.hasPendingChange = [this, watch = life_.watch()] { return watch.alive() && changePicked_; };
    hooks.menuState = menuState_;
    hooks.close = life_.guard([title] { title->popup->close(); });
    tk::FocusOptions keys;
    keys.debugLabel = "MenuBar.dropDown";
    // The node takes no focus itself; it is there to see the keys of the rows below it.
    keys.canRequestFocus = false;
    keys.skipTraversal = true;
    keys.onKeyEvent = [this, title, watch = life_.watch()](tk::FocusNode&, const tk::KeyEvent& e) {
      return watch.alive() ? onDropDownKey(*title, e) : tk::KeyEventResult::ignored;
    };
    MenuMnemonics::Options mnemonics;
    mnemonics.focusNode = t.itemsFocus.get();
    mnemonics.onEscape = life_.guard([this, title] { closeFromKeyboard(*title); });
    return tk::make<tk::Listener>(
        tk::Listener::Callbacks{},
        tk::make<MenuChangeNotifier>(
            hooks,
            tk::make<tk::Focus>(
                keys, tk::make<MenuMnemonics>(mnemonics, menuPanel(*record, true, menuRows(t.children), t.children)))),
        tk::HitTestBehavior::opaque);
  }

  void sendPendingChanges() {
    std::vector<std::function<void()>> sends;
    // Swapped out first, so a send that queues another change does not alter the vector being
    // walked.
    sends.swap(pendingChanges_);
    for (const auto& send : sends) send();
    changePicked_ = false;
  }

  // ---- keyboard mode ----

  void setCurrentTitle(size_t index) {
    if (!mounted()) return;
    // Paired with removeActiveBar in leaveBar and dispose.
    OpenMenus::instance().addActiveBar(this);
    setState([&] { currentTitle_ = index; });
  }

  // The caller must have recorded the earlier focus by now, as the bar's own node takes it here.
  // onBarKey needs both the current title and this focus.
  void enterBar(size_t index) {
    setCurrentTitle(index);
    barFocus_->requestFocus();
  }

  void activateBar() {
    if (!mounted() || OpenMenus::instance().anyOpen()) return;
    const auto first = nextTitle(-1, 1);
    if (!first) return;
    noteFocusBeforeBar();
    enterBar(*first);
  }

  // Records only on the way in; moving between titles must not replace the node to return to.
  void noteFocusBeforeBar() {
    if (!currentTitle_ && !barFocus_->hasFocus()) focusBeforeBar_ = tk::FocusManager::instance().primaryFocus();
  }

  void leaveBar() {
    OpenMenus::instance().removeActiveBar(this);
    // Reset before the focus moves, so that the focus change handler in build finds no current
    // title and does not call leaveBar again.
    if (currentTitle_ && mounted()) setState([&] { currentTitle_.reset(); });
    tk::FocusNode* back = std::exchange(focusBeforeBar_, nullptr);
    giveFocusBack(back);
    // A second try after the frame, for focus that reaches the bar's node only while the closed
    // panel is being taken down. If a title has become current meanwhile, keyboard mode has begun
    // again and the focus stays.
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this, back](tk::Micros) {
      if (mounted() && !currentTitle_) giveFocusBack(back);
    }));
  }

  void giveFocusBack(tk::FocusNode* node) {
    // Focus that has already moved on to another control is left there.
    if (!barFocus_->hasPrimaryFocus()) return;
    if (!stillInTree(node)) {
      barFocus_->unfocus();
      return;
    }
    node->requestFocus();
  }

  tk::KeyEventResult onBarKey(const tk::KeyEvent& e) {
    if (!currentTitle_ || !barFocus_->hasPrimaryFocus()) return tk::KeyEventResult::ignored;
    // In keyboard mode the bar consumes the release of a key as well as its press, and also keys
    // that match nothing below.
    if (e.type == tk::KeyEventType::up) return tk::KeyEventResult::handled;
    using K = tk::LogicalKeyboardKey;
    const K key = e.logicalKey;
    if (key == K::arrowLeft || key == K::arrowRight) {
      // Moves the current title without opening it; key repeats count too, unlike for Escape and
      // Alt, which act on the first press only.
      if (const auto next = nextTitle(static_cast<int64_t>(*currentTitle_), key == K::arrowLeft ? -1 : 1))
        setState([&] { currentTitle_ = *next; });
    } else if (key == K::arrowDown || key == K::arrowUp || key == K::enter || key == K::numpadEnter ||
               key == K::space) {
      if (Title* t = title(currentTitle_)) open(*t, true);
    } else if (key == K::escape || key == K::f10 || key == K::altLeft || key == K::altRight) {
      if (e.type == tk::KeyEventType::down) leaveBar();
    } else if (e.character && !e.character->empty()) {
      const std::u16string typed = lowerAscii(*e.character);
      const auto all = items();
      for (size_t i = 0; i < all.size(); ++i) {
        const Mnemonic m = parseMnemonic(splitMenuItemText(all[i]->text).first);
        // A negative index means no mnemonic and must be skipped, since the cast below would turn
        // it into a huge position and substr would throw.
        if (m.index < 0) continue;
        // Compares from the mnemonic letter on: for "Edit" with index 1 the rest is "dit", which
        // begins with a typed "D" or "d". The first title that matches wins.
        if (lowerAscii(m.text.substr(static_cast<size_t>(m.index))).rfind(typed, 0) != 0) continue;
        setCurrentTitle(i);
        if (Title* t = title(i)) open(*t, true);
        break;
      }
    }
    return tk::KeyEventResult::handled;
  }

  tk::WidgetPtr titleWidget(const MenuThemeExtension& theme, Title& t, bool current, tk::Color textColor,
                            const tk::TextStyle& style);

  std::unique_ptr<tk::FocusNode> barFocus_ = std::make_unique<tk::FocusNode>("MenuBar");
  // Empty outside keyboard mode when no drop-down has been opened. It is a position, not an id.
  std::optional<size_t> currentTitle_;
  // Not owned and possibly outlived by the bar, hence the stillInTree test before it is used.
  tk::FocusNode* focusBeforeBar_ = nullptr;
  // Keyed by item id, so a title keeps its panel and registrations when its position changes.
  std::map<int64_t, std::unique_ptr<Title>> titles_;
  std::vector<std::function<void()>> pendingChanges_;
  bool changePicked_ = false;
  std::shared_ptr<MenuState> menuState_ = std::make_shared<MenuState>();
  int64_t barId_ = 0;
  uint64_t activator_ = 0;
  tk::Lifetime life_;
};

tk::WidgetPtr MenuBarState::titleWidget(const MenuThemeExtension& theme, Title& t, bool current, tk::Color textColor,
                                        const tk::TextStyle& style) {
  const VMenuItem& item = *t.item;
  // A separator is a line one unit wide, without the anchor key, hover or press handling of a
  // title.
  if ((item.style & menu_style::kSeparator) != 0) {
    return tk::make<tk::Padding>(
        tk::EdgeInsets::all(4),
        tk::make<tk::SizedBox>(1.0, std::nullopt, tk::make<tk::ColoredBox>(theme.separatorColor)));
  }
  const bool enabled = item.enabled.value_or(false);
  const bool highlighted = enabled && (t.hovered || current);
  tk::TextStyle label = style;
  label.color = enabled ? textColor : theme.disabledTextColor;
  Title* title = &t;
  tk::MouseRegion::Callbacks hover;
  hover.onEnter = [this, title](const tk::PointerEvent&) { setState([title] { title->hovered = true; }); };
  hover.onExit = [this, title](const tk::PointerEvent&) { setState([title] { title->hovered = false; }); };
  tk::Listener::Callbacks press;
  press.onPointerUp = [this, title](const tk::PointerEvent& e) {
    // Acts when the last button is released; with another one still held, buttons is not 0.
    if (e.buttons != 0 || !title->cascade || !title->item->enabled.value_or(false)) return;
    if (title->popup->isOpen()) {
      title->popup->close();
    } else {
      // Opened by pointer, the panel does not move the focus to its first row.
      open(*title, false);
    }
  };
  // The anchor key goes around the padding as well, so the height measured in onShown is that of
  // the whole title.
  return tk::make<tk::KeyedSubtree>(
      tk::make<tk::Listener>(
          press,
          tk::make<tk::MouseRegion>(
              hover,
              tk::make<tk::ColoredBox>(
                  highlighted ? theme.itemHoverColor : 0x00000000,
                  tk::make<tk::Padding>(tk::EdgeInsets::symmetric(12, 4),
                                        tk::make<MnemonicText>(splitMenuItemText(item.text).first, label))),
              std::nullopt, false),
          tk::HitTestBehavior::opaque),
      t.anchor);
}

tk::WidgetPtr MenuBarState::build(tk::BuildContext& context) {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
  const auto all = items();
  if (record == nullptr || all.empty()) return tk::make<tk::SizedBox>(0.0, 0.0);
  std::set<int64_t> ids;
  for (const auto& item : all) ids.insert(item->id);
  // Titles whose item is gone are dropped before titleFor runs; erase returns the next valid
  // iterator, hence the loop without its own increment.
  for (auto it = titles_.begin(); it != titles_.end();) {
    if (ids.count(it->first) == 0) {
      forgetTitle(*it->second);
      it = titles_.erase(it);
    } else {
      ++it;
    }
  }
  const auto* placement = context.dependOnInheritedWidgetOfExactType<MenuBarPlacement>();
  const bool right = placement != nullptr && placement->rightAligned;
  const bool on = widget().enabled;
  const tk::Color background = on ? record->barBackgroundColor : record->disabledBackgroundColor;
  const tk::Color text = on ? record->barTextColor : record->disabledTextColor;
  const tk::Color border = on ? record->barBorderColor : record->disabledBarBorderColor;
  tk::TextStyle style = record->textStyle;
  style.color = text;
  // An unset strip height or one below 1 falls back to the default: 0.5 gives 28, while 40 stays
  // 40.
  const double height = placement != nullptr && placement->stripHeight && *placement->stripHeight >= 1
                            ? *placement->stripHeight
                            : kDefaultStripHeight;
  const tk::WidgetPtr trailing = placement != nullptr ? placement->trailing : nullptr;

  std::vector<tk::WidgetPtr> row;
  // The filler keeps the trailing widget at the far end: filler, titles, trailing when
  // right-aligned, else titles, filler, trailing. Without a trailing widget the main axis
  // alignment alone places the titles.
  if (trailing && right) row.push_back(tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)));
  for (size_t i = 0; i < all.size(); ++i)
    row.push_back(titleWidget(*record, titleFor(all[i]), currentTitle_ == i, text, style));
  if (trailing) {
    if (!right) row.push_back(tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)));
    row.push_back(trailing);
  }
  tk::RenderFlex::Config config;
  config.mainAxisAlignment = right ? tk::MainAxisAlignment::end : tk::MainAxisAlignment::start;
  tk::BoxDecoration box;
  box.color = background;
  box.border =
      tk::Border::sides(tk::BorderSide{0, 0, tk::BorderStyle::none}, tk::BorderSide{0, 0, tk::BorderStyle::none},
                        tk::BorderSide{border, on ? 1.0 : 0.0, on ? tk::BorderStyle::solid : tk::BorderStyle::none},
                        tk::BorderSide{0, 0, tk::BorderStyle::none});
  tk::FocusOptions focus;
  focus.debugLabel = barFocus_->debugLabel;
  focus.focusNode = barFocus_.get();
  focus.skipTraversal = true;
  focus.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onBarKey(e); };
  // An opening drop-down also takes the focus from the bar, so the loss ends keyboard mode only
  // while no menu is open.
  focus.onFocusChange = [this](bool has) {
    if (!has && !OpenMenus::instance().anyOpen() && currentTitle_) leaveBar();
  };
  return tk::make<tk::Focus>(
      focus, tk::make<tk::SizedBox>(std::nullopt, height,
                                    tk::make<tk::DecoratedBox>(box, tk::make<tk::Row>(std::move(row), config))));
}

}  // namespace

bool MenuBarPlacement::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const MenuBarPlacement&>(old);
  // The trailing widget is compared as a pointer, so a newly made one counts as a change even if
  // it looks the same.
  return o.stripHeight != stripHeight || o.rightAligned != rightAligned || o.trailing != trailing;
}

std::unique_ptr<tk::State> MenuBar::createState() const { return std::make_unique<MenuBarState>(); }

// The first handler for an id makes the one registration with the comm service; later ones only
// join the stack. The returned handle is what remove() needs.
uint64_t LatestHandlers::add(int64_t id, std::function<void()> handler) {
  Entry& entry = entries_[id];
  if (entry.handlers.empty()) {
    entry.token = VintraCommService::on(type_, id, channel_, [this, id](const TaggedValue&) {
      // Looked up again for each event, since the entry may have been erased since the
      // registration.
      const auto it = entries_.find(id);
      if (it == entries_.end() || it->second.handlers.empty()) return;
      // Copied before the call, because a handler may remove itself and so change the vector that
      // holds it.
      const std::function<void()> last = it->second.handlers.back().second;
      if (last) last();
    });
  }
  const uint64_t handle = next_++;
  entry.handlers.emplace_back(handle, std::move(handler));
  return handle;
}

// Handlers may leave in any order. With A added before B, removing B gives the events back to A,
// and removing A leaves B in charge. An unknown id or handle changes nothing.
void LatestHandlers::remove(int64_t id, uint64_t handle) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  std::erase_if(it->second.handlers, [handle](const auto& h) { return h.first == handle; });
  if (!it->second.handlers.empty()) return;
  // Reached when the last handler has gone; the token has to be read before the entry is erased.
  VintraCommService::remove(type_, id, channel_, it->second.token);
  entries_.erase(it);
}

// These are the tables the bars use, so a handler added through here takes precedence over a bar's
// earlier one for the same id.
LatestHandlers& LatestHandlers::activators() { return tk::EngineContext::current().get<BarHandlers>().activators; }
LatestHandlers& LatestHandlers::openers() { return tk::EngineContext::current().get<BarHandlers>().openers; }

}  // namespace kestrel
