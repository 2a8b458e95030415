/*
 * Shows pop-up menus in agreement with the host. A request, from the visible flag or
 * openContextMenuAt, stores a position and sends the Show event; the host's "shown" reaches
 * shownOp, which finds the mounted states by id, and the one with a pending position opens its
 * MenuPopup in the overlay. After the next frame the menu asks for the focus and its opening in
 * OpenMenus ends. Rows reach the menu through inherited scopes and queue their changes, which go
 * out when the popup closes, after the Hide event. Tables shared by all menus of an engine live in
 * MenuRegistry.
 */
#include "kestrel/src/menus/menu_tessel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/menus/menu_key_trace.h"
#include "kestrel/src/menus/menu_mnemonics.h"
#include "kestrel/src/menus/menubar_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "kestrel/src/theme/records/menuitem_theme_extension.h"
#include "kestrel/src/theme/settings/menu_theme_settings.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/window_origin.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr double kMinMenuWidth = 160;
constexpr double kMaxMenuWidth = 480;

// The engine's mounted Menu states by id, and the bar titles waiting for a
// drop-down's "shown".
struct MenuRegistry {
  std::unordered_map<int64_t, std::vector<MenuImpl*>> mounted;
  // Each waiting entry carries its owner, so that stopAwaitingShown can tell whether it is still
  // the caller's.
  std::unordered_map<int64_t, std::pair<const void*, std::function<void()>>> dropDownsAwaitingShown;
};
MenuRegistry& menus() { return tk::EngineContext::current().get<MenuRegistry>(); }

class MenuPopupScope final : public tk::InheritedWidget {
 public:
  MenuPopupScope(MenuPopup* popup, tk::WidgetPtr child) : InheritedWidget(std::move(child)), popup(popup) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  MenuPopup* const popup;
};

class MenuLeadingScope final : public tk::InheritedWidget {
 public:
  MenuLeadingScope(MenuColumns columns, tk::WidgetPtr child) : InheritedWidget(std::move(child)), columns(columns) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    // Rows depend on this scope through MenuLeadingColumns::of, and are rebuilt only when a column
    // appears or disappears.
    return static_cast<const MenuLeadingScope&>(old).columns != columns;
  }
  const MenuColumns columns;
};

class MenuLeadingColumnsState final : public tk::StateOf<MenuLeadingColumns> {
 public:
  void initState() override {
    listener_ = makeListener([this](const VChange&) { itemChanged(); });
    watch();
    columns_ = MenuColumns::of(widget().items);
  }
  void didUpdateWidget(const tk::StatefulWidget&) override {
    // Watches belong to registry keys, not to item objects, so new objects for the same items in
    // the same order need no new watch.
    if (keysOf(widget().items) != keys_) {
      unwatch();
      watch();
    }
    columns_ = MenuColumns::of(widget().items);
  }
  void dispose() override { unwatch(); }
  tk::WidgetPtr build(tk::BuildContext&) override { return tk::make<MenuLeadingScope>(columns_, widget().child); }

 private:
  static std::vector<int64_t> keysOf(const std::vector<std::shared_ptr<VMenuItem>>& items) {
    std::vector<int64_t> keys;
    for (const auto& item : items) {
      if (item) keys.push_back(VRegistry::keyOf(*item));
    }
    return keys;
  }
  void watch() {
    keys_ = keysOf(widget().items);
    for (const int64_t key : keys_) VRegistry::instance().watchAt(key, listener_);
  }
  void unwatch() {
    for (const int64_t key : keys_) VRegistry::instance().unwatchAt(key, listener_);
    keys_.clear();
  }
  void itemChanged() {
    if (!mounted()) return;
    const MenuColumns now = MenuColumns::of(widget().items);
    // Most item changes leave the columns as they are; the comparison saves those a rebuild.
    if (now != columns_) setState([&] { columns_ = now; });
  }

  std::vector<int64_t> keys_;
  MenuColumns columns_;
  Listener listener_;
};

// Gives nothing without a box or when its transform cannot be inverted, for example when it is
// scaled to zero; the caller then chooses a fallback.
std::optional<tk::Offset> globalToLocal(const tk::RenderObject* box, tk::Offset global) {
  if (box == nullptr) return std::nullopt;
  const auto inverse = box->getTransformTo(nullptr).invert();
  if (!inverse) return std::nullopt;
  return inverse->mapPoint(global);
}

// The width the widest row needs: padding, leading block, label, gap and accelerator.
double menuWidth(tk::BuildContext& context, const std::vector<std::shared_ptr<VMenuItem>>& items) {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<MenuItemThemeExtension>() : nullptr;
  if (record == nullptr) return kMinMenuWidth;
  const MenuColumns columns = MenuColumns::of(items);
  // Indicators and icons together take 16 + 16 + 8 + 8 = 48, one of them alone 16 + 8 = 24, none
  // 0. The block counts for each row, so that the labels line up.
  const double leading = (columns.indicators ? 16 : 0) + (columns.icons ? 16 : 0) +
                         (columns.indicators && columns.icons ? 8 : 0) + (columns.indicators || columns.icons ? 8 : 0);
  double widest = kMinMenuWidth;
  for (const auto& listed : items) {
    const auto item = currentItem(listed);
    if (!item || (item->style & menu_style::kSeparator) != 0) continue;
    const auto [label, accel] = splitMenuItemText(item->text);
    // For example, a label 100 wide with both columns and an accelerator 50 wide needs 24 + 48 +
    // 100, then 24 + 50, so 246; a submenu adds 24 more. The result stays between kMinMenuWidth
    // and kMaxMenuWidth.
    double width = 24 + leading + singleLineTextWidth(parseMnemonic(label).text, getMenuItemTextStyle(*record, true));
    std::u16string accelText = accel.value_or(u"");
    // Text after the tab in the label goes before the item's own accelerator, even when that text
    // is empty.
    if (!accel && item->accelerator) accelText = tk::utf8ToUtf16(formatAccelerator(*item->accelerator));
    if (accel || item->accelerator)
      width += 24 + singleLineTextWidth(accelText, getMenuItemAcceleratorTextStyle(*record, true));
    if ((item->style & menu_style::kCascade) != 0 && item->menu) width += 24;
    widest = std::max(widest, std::ceil(width));
  }
  return std::min(widest, kMaxMenuWidth);
}

}  // namespace

// ---- MenuState, notifier, marker ----

void MenuState::registerRadioCallback(const VMenuItem* item, std::function<void(bool)> callback) {
  for (auto& [key, value] : radioCallbacks_) {
    if (key == item) {
      value = std::move(callback);
      return;
    }
  }
  radioCallbacks_.emplace_back(item, std::move(callback));
}

// Tells each other registered item that it is no longer selected; the selected item itself gets no
// call.
void MenuState::notifyRadioSelected(const VMenuItem* item) {
  const auto callbacks = radioCallbacks_;  // a callback may register again
  for (const auto& [key, callback] : callbacks) {
    if (key != item && callback) callback(false);
  }
}

const MenuChangeNotifier* MenuChangeNotifier::of(tk::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<MenuChangeNotifier>();
}

bool HostedContextMenu::wraps(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<HostedContextMenu>() != nullptr;
}

// Looked up without a dependency, because it is asked while the menu closes and not during a
// build.
std::function<void()> HostedContextMenu::onClosedOf(const tk::BuildContext& context) {
  const auto* marker = context.getInheritedWidgetOfExactType<HostedContextMenu>();
  return marker != nullptr ? marker->onClosed : nullptr;
}

// A menu closed without a choice sends its Hide with no event; a choice is marked by detail 1.
std::optional<VEvent> menuHideEvent(bool picked) {
  if (!picked) return std::nullopt;
  VEvent event;
  event.detail = 1;
  return event;
}

void sendMenuHide(const VMenu& menu, bool picked) {
  const std::optional<VEvent> event = menuHideEvent(picked);
  WidgetSwt::sendEvent(menu, channel::kMenuHide, event ? &*event : nullptr);
}

// Drops null items and leading, trailing and repeated separators. From separator, A, separator,
// separator, B, separator it keeps A, one separator and B: the first has nothing before it, the
// second of the pair finds one waiting, and the last is never followed by an item.
std::vector<std::shared_ptr<VMenuItem>> withoutRedundantSeparators(
    const std::vector<std::shared_ptr<VMenuItem>>& items) {
  std::vector<std::shared_ptr<VMenuItem>> kept;
  std::shared_ptr<VMenuItem> separator;  // the first of a run, kept once an item follows
  for (const auto& item : items) {
    if (!item) continue;
    if ((item->style & menu_style::kSeparator) != 0) {
      if (!separator && !kept.empty()) separator = item;
      continue;
    }
    if (separator) kept.push_back(std::move(separator));
    separator.reset();
    kept.push_back(item);
  }
  return kept;
}

// Items in a menu's list may be older than the registry's value for the same key. The newest one
// is returned, or the listed one when the registry has no menu item there.
std::shared_ptr<VMenuItem> currentItem(const std::shared_ptr<VMenuItem>& listed) {
  if (!listed) return nullptr;
  const auto now = std::dynamic_pointer_cast<VMenuItem>(VRegistry::instance().valueAt(VRegistry::keyOf(*listed)));
  return now ? now : listed;
}

// One item with an image or an indicator is enough to reserve that column for all rows.
MenuColumns MenuColumns::of(const std::vector<std::shared_ptr<VMenuItem>>& items) {
  MenuColumns columns;
  for (const auto& listed : items) {
    const auto item = currentItem(listed);
    if (!item) continue;
    if (item->image) columns.icons = true;
    if ((item->style & (menu_style::kCheck | menu_style::kRadio)) != 0) columns.indicators = true;
  }
  return columns;
}

std::unique_ptr<tk::State> MenuLeadingColumns::createState() const {
  return std::make_unique<MenuLeadingColumnsState>();
}

std::optional<MenuColumns> MenuLeadingColumns::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<MenuLeadingScope>();
  return scope != nullptr ? std::optional<MenuColumns>(scope->columns) : std::nullopt;
}

// ---- MenuItemsWatch ----

MenuItemsWatch::MenuItemsWatch(const VMenu& menu, OnItems onItems)
    : key_(VRegistry::keyOf(menu)), onItems_(std::move(onItems)) {
  listener_ = makeListener([this](const VChange&) {
    // The list is read when the microtask runs, not when the change arrives, so it shows the
    // registry as it is after the current work. A menu that has gone by then is not reported.
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      const auto menu = std::dynamic_pointer_cast<VMenu>(VRegistry::instance().valueAt(key_));
      if (!menu) return;
      std::vector<std::shared_ptr<VMenuItem>> items;
      if (menu->items) {
        for (const auto& item : *menu->items) {
          if (item) items.push_back(currentItem(item));
        }
      }
      onItems_(std::move(items));
    }));
  });
  VRegistry::instance().watchAt(key_, listener_);
}

MenuItemsWatch::~MenuItemsWatch() {
  // Ended first, so that a microtask already queued does not call onItems_ on a destroyed watch.
  life_.end();
  // When the engine is being torn down there may be no current context, and then no registry to
  // leave.
  if (tk::EngineContext::currentOrNull() != nullptr) VRegistry::instance().unwatchAt(key_, listener_);
}

bool MenuItemsWatch::watches(const VMenu& menu) const { return VRegistry::keyOf(menu) == key_; }

// ---- MenuPopup ----

namespace {

// Wins the arena of a press that an open menu's barrier passes below, so
// that no tap recogniser there takes it: the press closed a menu.
struct OutsidePressClaim final : tk::GestureArenaMember {
  // Both are empty because winning is the whole purpose. The claim has no state, so one per engine
  // serves each press.
  void acceptGesture(std::int64_t) override {}
  void rejectGesture(std::int64_t) override {}
};

void dispatchAlong(const tk::HitTestResult& path, const tk::PointerEvent& event) {
  const tk::PointerEventPtr original = event.originalPtr();
  // Each target gets the event in its own coordinates, made from the original and not from an
  // event that is already transformed.
  for (const tk::HitTestEntry& entry : path.path()) {
    if (tk::HitTestTarget* target = entry.target())
      target->handleEvent(*original->transformed(entry.transform()), entry);
  }
}

}  // namespace

void MenuPopup::passBelow(ControlOverlayState& overlay, const tk::PointerEvent& press) {
  // The path is kept by shared pointer because the route below needs it for the moves and the
  // release, long after this call has returned.
  auto path = std::make_shared<tk::HitTestResult>(overlay.hitTestContent(press.position));
  if (path->path().empty()) return;
  tk::PointerDispatcher& dispatcher = tk::PointerDispatcher::instance();
  // The claim is entered before the press is dispatched, ahead of the recognisers that join the
  // arena during the dispatch.
  dispatcher.gestureArena()
      .add(press.pointer, tk::EngineContext::current().get<OutsidePressClaim>())
      .resolve(tk::GestureDisposition::accepted);
  dispatchAlong(*path, press);
  // The rest of the sequence follows the same path, after the barrier is gone.
  auto id = std::make_shared<tk::PointerRouteId>(0);
  // The route must remove itself but learns its id only when addRoute returns, hence the shared id
  // that is filled in afterwards.
  const std::int64_t pointer = press.pointer;
  *id = dispatcher.pointerRouter().addRoute(pointer, [path, id, pointer](const tk::PointerEvent& event) {
    if (event.type == tk::PointerEventType::down) return;  // routed after the path had it
    dispatchAlong(*path, event);
    // The sequence ends with up or cancel; without the removal the route would stay and keep the
    // path alive.
    if (event.type == tk::PointerEventType::up || event.type == tk::PointerEventType::cancel)
      tk::PointerDispatcher::instance().pointerRouter().removeRoute(pointer, *id);
  });
}

// OpenMenus keeps the address of controller_, so the popup must stay where it is until the
// destructor takes it out again.
MenuPopup::MenuPopup(std::function<void()> onClose) : onClose_(std::move(onClose)) {
  OpenMenus::instance().add(&controller_);
}

MenuPopup::~MenuPopup() {
  life_.end();
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  // Children may outlive this popup; without the reset their own close or destructor would reach
  // into freed memory. onClose_ is not called on this way, only by close.
  for (MenuPopup* child : children_) child->parent_ = nullptr;
  removeEntry();
  if (tk::EngineContext::currentOrNull() != nullptr) OpenMenus::instance().remove(&controller_);
}

MenuPopup* MenuPopup::of(const tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<MenuPopupScope>();
  return scope != nullptr ? scope->popup : nullptr;
}

// Returns true when the menu is open afterwards. If it was open already, its position and builder
// stay as they were; without an overlay nothing has changed.
bool MenuPopup::open(tk::BuildContext& anchor, tk::Offset local, Build build, bool root) {
  if (isOpen()) return true;
  ControlOverlayState* overlay = ControlOverlayState::of(anchor);
  if (overlay == nullptr) return false;
  tk::Offset at = local;
  if (const tk::RenderObject* box = anchor.renderObject(); box != nullptr && box->attached()) {
    const tk::Offset global = box->getTransformTo(nullptr).mapPoint(local);
    // The position goes from the anchor's coordinates to global ones and then into the overlay's,
    // since the panel is placed there. If the overlay cannot convert it, the global position is
    // used.
    at = globalToLocal(overlay->context().renderObject(), global).value_or(global);
  }
  // A submenu joins the popup around its anchor, so that closing the parent closes it too; a root
  // popup stands alone.
  parent_ = root ? nullptr : MenuPopup::of(anchor);
  if (parent_ != nullptr) parent_->children_.push_back(this);
  std::vector<tk::WidgetPtr> layers;
  // One barrier under the root serves the submenus as well. It is the first layer, so the panel
  // above it gets its presses first.
  if (root) {
    tk::Listener::Callbacks barrier;
    barrier.onPointerDown = life_.guard([this, overlayState = overlay->weak_from_this()](const tk::PointerEvent& e) {
      // A secondary press closes the menu and goes on to what lies below,
      // where a control may open its own menu on the release; other presses
      // only close it.
      if (e.buttons == tk::kSecondaryButton) {
        if (const auto state = overlayState.lock(); state && state->mounted())
          passBelow(static_cast<ControlOverlayState&>(*state), e);
      }
      close();
    });
    layers.push_back(tk::Positioned::fill(tk::make<tk::Listener>(barrier, nullptr, tk::HitTestBehavior::opaque)));
  }
  tk::WidgetPtr panel = tk::make<MenuPopupScope>(
      this,
      tk::make<tk::ListenableBuilder>(changes_, [build = std::move(build)](tk::BuildContext& c) { return build(c); }));
  layers.push_back(tk::Positioned::fill(tk::make<PointerTooltipLayout>(at, tk::Offset{0, 0}, 0.0, panel)));
  controller_.setOpen(true);
  entry_ = overlay->insert(tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand));
  // Held weakly, because the overlay may be unmounted while the menu is open; removeEntry checks
  // that before it uses it.
  overlay_ = overlay->weak_from_this();
  return true;
}

void MenuPopup::close() {
  if (!isOpen()) return;
  // A copy, because each child takes itself out of children_ as it closes. The last opened child
  // closes first, and each closes its own children before itself.
  const std::vector<MenuPopup*> inner(children_.rbegin(), children_.rend());
  for (MenuPopup* child : inner) child->close();
  controller_.setOpen(false);
  removeEntry();
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  parent_ = nullptr;
  // Comes last, when the entry and the link to the parent are gone and the controller already says
  // closed.
  if (onClose_) onClose_();
}

// May be called again without harm: close and the destructor both come here, and the second call
// finds no entry.
void MenuPopup::removeEntry() {
  if (!entry_) return;
  if (const auto overlay = overlay_.lock(); overlay && overlay->mounted())
    static_cast<ControlOverlayState&>(*overlay).remove(*entry_);
  entry_.reset();
  overlay_.reset();
}

tk::WidgetPtr menuRows(const std::vector<std::shared_ptr<VMenuItem>>& items) {
  std::vector<tk::WidgetPtr> rows;
  for (const auto& item : items) {
    // The key is the item's id, so that rows are matched by item and not by their place in the
    // list.
    if (item) rows.push_back(tk::make<MenuItemSwt>(item, tk::make<tk::ValueKey<int64_t>>(item->id)));
  }
  if (rows.empty()) rows.push_back(tk::make<tk::SizedBox>(0.0, 0.0));
  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::min;
  column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<MenuLeadingColumns>(items, tk::make<tk::Column>(std::move(rows), column));
}

tk::WidgetPtr menuPanel(const MenuThemeExtension& theme, bool enabled, tk::WidgetPtr rows,
                        const std::vector<std::shared_ptr<VMenuItem>>& items) {
  tk::BoxDecoration box;
  box.color = enabled ? theme.popupBackgroundColor : theme.disabledBackgroundColor;
  if (const auto side = getMenuPopupSide(theme)) box.border = tk::Border::all(side->color, side->width);
  box.borderRadius = tk::BorderRadius::circular(4);
  box.boxShadow = {tk::BoxShadow{0x33000000, tk::Offset{0, 4}, 8, 0}};
  // The width is worked out at layout from the current items and theme; the stretched rows then
  // all take that width.
  return tk::make<tk::LayoutBuilder>([box, rows, items](tk::BuildContext& context, const tk::BoxConstraints&) {
    return tk::make<tk::DecoratedBox>(
        box, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(0, 4),
                                   tk::make<tk::SizedBox>(menuWidth(context, items), std::nullopt, rows)));
  });
}

// ---- MenuImpl: the hand-shake ----

void MenuImpl::registerOps() { VintraCommService::onWidgetOp(type::kMenu, channel::kShown, shownOp); }

void MenuImpl::awaitDropDownShown(int64_t id, const void* owner, std::function<void()> onShown) {
  // There is one waiter per menu id; a later title replaces an earlier one.
  menus().dropDownsAwaitingShown[id] = {owner, std::move(onShown)};
}

void MenuImpl::stopAwaitingShown(int64_t id, const void* owner) {
  auto& waiting = menus().dropDownsAwaitingShown;
  const auto it = waiting.find(id);
  // The owner check keeps a title that was replaced from cancelling the wait of its successor.
  if (it != waiting.end() && it->second.first == owner) waiting.erase(it);
}

OpResult MenuImpl::shownOp(int64_t id, Bytes, std::size_t, std::size_t) {
  MenuRegistry& registry = menus();
  bool forTitle = false;
  if (const auto it = registry.dropDownsAwaitingShown.find(id); it != registry.dropDownsAwaitingShown.end()) {
    const std::function<void()> onShown = std::move(it->second.second);
    // Erased before the callback runs, so that the callback can wait for the same id anew.
    registry.dropDownsAwaitingShown.erase(it);
    forTitle = true;
    if (onShown) onShown();
  }
  const auto it = registry.mounted.find(id);
  // Without a mounted Menu the result tells whether a bar title took the message.
  if (it == registry.mounted.end()) return forTitle;
  // Opening a menu may mount or unmount others, so the loop runs over a copy and checks that each
  // state is still listed before it calls it.
  const std::vector<MenuImpl*> states = it->second;
  for (MenuImpl* state : states) {
    const auto& still = registry.mounted[id];
    if (std::find(still.begin(), still.end(), state) != still.end()) state->onMenuShown();
  }
  return true;
}

// Opens at the pending position when there is one. Otherwise the opening is ended, so that its
// keys are not held until the time bound; for a state that was not opening this changes nothing.
void MenuImpl::onMenuShown() {
  const int64_t id = state().id;
  if (pendingPosition_ && !popup_.isOpen() && mounted()) {
    const tk::Offset at = *pendingPosition_;
    pendingPosition_.reset();
    openWhenShown(at);
    return;
  }
  MenuKeyTrace::log([&] {
    std::string where = "null";
    if (pendingPosition_)
      where = "Offset(" + std::to_string(pendingPosition_->dx) + ", " + std::to_string(pendingPosition_->dy) + ")";
    return "menu " + std::to_string(id) + " shown by Java but not opened (position=" + where +
           " isOpen=" + (popup_.isOpen() ? "true" : "false") + ")";
  });
  OpenMenus::instance().endOpening(this);
}

// Inside a frame the action waits for the frame's end, because it changes the tree that is just
// being built; the extra frame makes that change visible.
void runOutsideFrame(std::function<void()> action) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  if (!binding.inFrame()) {
    action();
    return;
  }
  binding.addPostFrameCallback([action = std::move(action)](tk::Micros) { action(); });
  binding.scheduleFrame();
}

void MenuImpl::openWhenShown(tk::Offset position) {
  auto action = life_.guard([this, position] {
    // Asked again because the action may run after the frame, when things have changed. Each early
    // exit ends the opening, or the typed keys would stay held.
    if (!mounted() || popup_.isOpen()) {
      OpenMenus::instance().endOpening(this);
      return;
    }
    openedFromVisible_ = pendingFromVisible_;
    pendingFromVisible_ = false;
    if (!popup_.open(
            context(), position, [this](tk::BuildContext& c) { return buildPanel(c); }, true)) {
      OpenMenus::instance().endOpening(this);
      return;
    }
    if (!showSent_) {
      showSent_ = true;
      WidgetSwt::sendEvent(state(), channel::kMenuShow);
    }
    const int64_t id = state().id;
    MenuKeyTrace::log([id] { return "menu " + std::to_string(id) + " opened"; });
    focusMenuNextFrame();
  });
  runOutsideFrame(std::move(action));
}

void MenuImpl::focusMenuNextFrame() {
  const int64_t id = state().id;
  tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this, id](tk::Micros) {
    if (mounted() && popup_.isOpen()) {
      // The inner node has no parent until the panel has been built; then the anchor's scope takes
      // the focus instead.
      if (unarmedFocus_->parent() != nullptr) {
        unarmedFocus_->requestFocus();
      } else {
        popupFocus_->requestFocus();
      }
    }
    MenuKeyTrace::log([id] { return "menu " + std::to_string(id) + " asked for the focus, ending its opening"; });
    // Ends after the focus request, so that the held keys, which are played from a later
    // microtask, come to a menu that has asked for the focus.
    OpenMenus::instance().endOpening(this);
  }));
}

void MenuImpl::startOpening(tk::Offset position, bool fromVisible) {
  pendingPosition_ = position;
  pendingFromVisible_ = fromVisible;
  showSent_ = true;
  // A host that never answers gets the menu dropped, not the keyboard.
  OpenMenus::instance().startOpening(this, life_.guard([this] {
    pendingPosition_.reset();
    pendingFromVisible_ = false;
    showSent_ = false;
  }));
  // Sent last: the position and the opening are recorded before the host can answer.
  WidgetSwt::sendEvent(state(), channel::kMenuShow);
}

void MenuImpl::openContextMenuAt(tk::Offset position) {
  // A request is dropped while this state is open or waits for its "shown", and while another
  // state of the same menu presents it, so that one menu does not appear twice.
  if (popup_.isOpen() || pendingPosition_ || presentingPeer() != nullptr) return;
  startOpening(position, false);
}

MenuImpl* MenuImpl::presentingPeer() {
  if (!mountedId_) return nullptr;
  const auto it = menus().mounted.find(*mountedId_);
  if (it == menus().mounted.end()) return nullptr;
  for (MenuImpl* other : it->second) {
    if (other != this && other->mounted() && other->presentsPopup()) return other;
  }
  return nullptr;
}

// ---- MenuImpl: mount bookkeeping ----

void MenuImpl::initState() {
  WidgetSwtStateOf::initState();
  registerOps();
  subscribe();
}

void MenuImpl::subscribe() {
  const int64_t id = state().id;
  mountedId_ = id;
  auto& states = menus().mounted[id];
  states.push_back(this);
  // The first state for an id asks for the operations that came before anything was mounted;
  // further states of the same menu must not apply them again.
  if (states.size() == 1) VintraCommService::replayWidgetOps(id);
}

// Goes by mountedId_, not by the current state's id: in didUpdateWidget the state already has the
// new id while this object is still listed under the old one.
void MenuImpl::unsubscribe() {
  if (!mountedId_) return;
  auto& all = menus().mounted;
  if (const auto it = all.find(*mountedId_); it != all.end()) {
    std::erase(it->second, this);
    if (it->second.empty()) all.erase(it);
  }
  mountedId_.reset();
}

void MenuImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  WidgetSwtStateOf::didUpdateWidget(oldWidget);
  if (state().id != mountedId_) {
    unsubscribe();
    subscribe();
    pendingPosition_.reset();
    pendingFromVisible_ = false;
  }
}

void MenuImpl::dispose() {
  // Ends the guarded callbacks first, so that no timer or frame callback comes back to this
  // object. The opening then ends and lets its held keys go on.
  life_.end();
  OpenMenus::instance().endOpening(this);
  popup_.close();
  unsubscribe();
  WidgetSwtStateOf::dispose();
}

std::vector<std::shared_ptr<VMenuItem>> MenuImpl::menuItems() {
  std::vector<std::shared_ptr<VMenuItem>> items;
  const VMenu& menu = state();
  if ((menu.style & menu_style::kBar) != 0) {
    // A bar shows the application's items before its own and keeps its separators; the other menus
    // drop the redundant ones.
    items = applicationMenuItems();
    if (menu.items) items.insert(items.end(), menu.items->begin(), menu.items->end());
    std::erase(items, nullptr);
    return items;
  }
  return menu.items ? withoutRedundantSeparators(*menu.items) : items;
}

// ---- MenuImpl: building ----

tk::WidgetPtr MenuImpl::build(tk::BuildContext& context) {
  // The anchor needs no theme; the panels and rows look their records up.
  const VMenu& menu = state();
  // Flags that the host has not sent count as false.
  const bool enabled = menu.enabled.value_or(false);
  const bool visible = menu.visible.value_or(false);
  if ((menu.style & menu_style::kBar) != 0) return tk::make<MenuBar>(stateShared(), enabled);
  if ((menu.style & (menu_style::kPopUp | menu_style::kDropDown)) != 0) return buildPopupMenu(context, visible);
  return tk::make<tk::SizedBox>(0.0, 0.0);
}

tk::WidgetPtr MenuImpl::buildPopupMenu(tk::BuildContext& context, bool visible) {
  // visibleOpenRequested_ allows one request for each time the flag is set. After an opening that
  // gave up, a rebuild with the flag still true does not ask again; the flag must be false once
  // first.
  if (!visible && !popup_.isOpen()) visibleOpenRequested_ = false;
  if (visible && !popup_.isOpen() && !visibleOpenRequested_ && !HostedContextMenu::wraps(context) &&
      presentingPeer() == nullptr && !pendingPosition_) {
    visibleOpenRequested_ = true;
    // The host's location is in display coordinates; the menu's place starts at the window origin.
    const auto& location = state().location;
    const tk::Offset origin = WindowOriginScope::of(context);
    // For example, location (500, 300) with the window origin at (420, 250) gives (80, 50).
    const tk::Offset at = location ? tk::Offset{static_cast<double>(location->x) - origin.dx,
                                                static_cast<double>(location->y) - origin.dy}
                                   : tk::Offset{100, 100};
    startOpening(at, true);
  } else if (openedFromVisible_ && !visible && popup_.isOpen()) {
    // Closing changes the overlay and sends events, so it waits until this build is over, and asks
    // again because the flag may have been set meanwhile. A menu opened at a pointer position is
    // not closed this way.
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
      if (mounted() && popup_.isOpen() && !state().visible.value_or(false)) popup_.close();
    }));
  }
  // The panel is in the overlay, outside this widget's subtree, so a rebuild here does not reach
  // it by itself.
  popup_.refresh();
  tk::FocusOptions anchor;
  anchor.debugLabel = popupFocus_->debugLabel;
  anchor.focusNode = popupFocus_.get();
  anchor.skipTraversal = true;
  return tk::make<tk::FocusScope>(anchor, tk::make<tk::SizedBox>(0.0, 0.0));
}

tk::WidgetPtr MenuImpl::buildPanel(tk::BuildContext& context) {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
  if (record == nullptr || !mounted()) return tk::make<tk::SizedBox>(0.0, 0.0);
  const std::vector<std::shared_ptr<VMenuItem>> items = menuItems();
  // The rows get these hooks instead of the state. They are tied to life_, so a row that calls one
  // after dispose does no harm.
  MenuChangeNotifier::Hooks hooks;
  hooks.registerPendingChange =
      life_.guard([this](std::function<void()> send, bool pick) { registerPendingChange(std::move(send), pick); });
  // Returns a value, so it asks the watch itself and answers false once the state has gone.
  hooks.hasPendingChange = [this, watch = life_.watch()] { return watch.alive() && changePicked_; };
  hooks.menuState = menuState_;
  hooks.close = life_.guard([this] { popup_.close(); });
  tk::FocusOptions unarmed;
  unarmed.debugLabel = unarmedFocus_->debugLabel;
  unarmed.focusNode = unarmedFocus_.get();
  unarmed.skipTraversal = true;
  unarmed.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return armFromUnarmed(e); };
  MenuMnemonics::Options mnemonics;
  mnemonics.focusNode = itemsFocus_.get();
  mnemonics.onEscape = life_.guard([this] { popup_.close(); });
  // The opaque listener takes presses on the padding and between the rows; otherwise they would
  // fall to the barrier and close the menu.
  return tk::make<tk::Listener>(
      tk::Listener::Callbacks{},
      tk::make<MenuChangeNotifier>(
          hooks, tk::make<MenuMnemonics>(
                     mnemonics, tk::make<tk::FocusScope>(unarmed, menuPanel(*record, state().enabled.value_or(false),
                                                                            menuRows(items), items)))),
      tk::HitTestBehavior::opaque);
}

tk::KeyEventResult MenuImpl::armFromUnarmed(const tk::KeyEvent& event) {
  // Applies while no row has the focus yet. Once a row has it, the key is ignored here and
  // MenuMnemonics walks the rows.
  if (!unarmedFocus_->hasPrimaryFocus() || event.type == tk::KeyEventType::up) return tk::KeyEventResult::ignored;
  const bool down = event.logicalKey == tk::LogicalKeyboardKey::arrowDown;
  if (!down && event.logicalKey != tk::LogicalKeyboardKey::arrowUp) return tk::KeyEventResult::ignored;
  std::vector<tk::FocusNode*> rows;
  for (tk::FocusNode* node : itemsFocus_->traversalDescendants()) {
    if (node->canRequestFocus() && !node->skipTraversal()) rows.push_back(node);
  }
  // Down enters at the first row and up at the last. The key is handled even without a row, so it
  // does not move anything outside the menu.
  if (!rows.empty()) (down ? rows.front() : rows.back())->requestFocus();
  return tk::KeyEventResult::handled;
}

// ---- MenuImpl: closing and queued changes ----

void MenuImpl::onClosed() {
  // All traces of this opening go, so that the next request starts anew, whichever way it comes.
  openedFromVisible_ = pendingFromVisible_ = visibleOpenRequested_ = showSent_ = false;
  pendingPosition_.reset();
  if (!mounted()) return;
  const std::shared_ptr<VMenu> menu = stateShared();
  if (menu->visible.value_or(false)) menu->visible = false;  // local only: the next build does not reopen it
  const int64_t id = menu->id;
  MenuKeyTrace::log([id] { return "menu " + std::to_string(id) + " closed"; });
  // Must come before sendPendingChanges, which resets changePicked_; the Hide event needs it to
  // say whether an item was chosen.
  sendMenuHide(*menu, changePicked_);
  sendPendingChanges();
  if (const std::function<void()> onClosed = HostedContextMenu::onClosedOf(context())) onClosed();
}

void MenuImpl::registerPendingChange(std::function<void()> send, bool pick) {
  pendingChanges_.push_back(std::move(send));
  // Stays set once any queued change was a choice, whatever is queued after it.
  changePicked_ = changePicked_ || pick;
}

void MenuImpl::sendPendingChanges() {
  std::vector<std::function<void()>> sends;
  // Swapped out first, so that a send that queues another change does not alter the list being
  // walked.
  sends.swap(pendingChanges_);
  for (const auto& send : sends) send();
  changePicked_ = false;
}

}  // namespace kestrel
