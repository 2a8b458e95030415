// The SWT Menu. A pop-up (POP_UP or DROP_DOWN) opens only after the host's
// hand-shake: "Menu/Show" (62), then the host's "shown" (203); until the
// open menu has the focus, keys typed are held (OpenMenus). The items'
// events wait in the menu while it is open and leave after "Menu/Hide"
// (61, detail 1 when an item was picked). A BAR menu shows the menu bar
// (menubar_tessel).
//
// The parts every menu container puts around its rows:
//   MenuChangeNotifier  queues the items' events until the menu closes
//   MenuState           the radio group of one menu tree
//   MenuLeadingColumns  whether rows reserve the indicator and icon columns
//   MenuPopup           one panel in the nearest overlay, closing its
//                       submenus before itself
//   HostedContextMenu   the marker of a control's own context menu
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/menus/menu_open_menus.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Runs an action at once outside a frame, else right after the frame (an
// overlay cannot open while the tree is being built or laid out).
void runOutsideFrame(std::function<void()> action);

class ControlOverlayState;
class MenuThemeExtension;

namespace menu_style {
inline constexpr int64_t kBar = 2, kDropDown = 4, kPopUp = 8;
inline constexpr int64_t kSeparator = 2, kRadio = 0x10, kCheck = 0x20, kCascade = 0x40;
}  // namespace menu_style

class MenuState {
 public:
  void registerRadioCallback(const VMenuItem* item, std::function<void(bool)> callback);
  // Every other registered radio item gets false, in registration order.
  void notifyRadioSelected(const VMenuItem* item);

 private:
  std::vector<std::pair<const VMenuItem*, std::function<void(bool)>>> radioCallbacks_;
};

class MenuChangeNotifier final : public tk::InheritedWidget {
 public:
  struct Hooks {
    std::function<void(std::function<void()> send, bool pick)> registerPendingChange;
    std::function<bool()> hasPendingChange;
    std::shared_ptr<MenuState> menuState;
    std::function<void()> close;
  };
  MenuChangeNotifier(Hooks hooks, tk::WidgetPtr child) : InheritedWidget(std::move(child)), hooks(std::move(hooks)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static const MenuChangeNotifier* of(tk::BuildContext& context);
  const Hooks hooks;
};

class HostedContextMenu final : public tk::InheritedWidget {
 public:
  HostedContextMenu(std::function<void()> onClosed, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), onClosed(std::move(onClosed)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static bool wraps(tk::BuildContext& context);
  static std::function<void()> onClosedOf(const tk::BuildContext& context);
  const std::function<void()> onClosed;
};

// The body of "Menu/Hide": detail 1 when an item was picked, else none.
std::optional<VEvent> menuHideEvent(bool picked);
void sendMenuHide(const VMenu& menu, bool picked);
// Separators at the ends and repeated ones dropped.
std::vector<std::shared_ptr<VMenuItem>> withoutRedundantSeparators(
    const std::vector<std::shared_ptr<VMenuItem>>& items);
// The registry's current model of a listed item, else the listed one.
std::shared_ptr<VMenuItem> currentItem(const std::shared_ptr<VMenuItem>& listed);

struct MenuColumns {
  bool icons = false;
  bool indicators = false;
  bool operator==(const MenuColumns&) const = default;
  static MenuColumns of(const std::vector<std::shared_ptr<VMenuItem>>& items);
};

// Publishes the columns of its items and keeps them current while the
// host changes them.
class MenuLeadingColumns final : public tk::StatefulWidget {
 public:
  MenuLeadingColumns(std::vector<std::shared_ptr<VMenuItem>> items, tk::WidgetPtr child)
      : items(std::move(items)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  static std::optional<MenuColumns> of(tk::BuildContext& context);
  const std::vector<std::shared_ptr<VMenuItem>> items;
  const tk::WidgetPtr child;
};

// Watches a menu's items in the registry; each change gives one delivery.
class MenuItemsWatch {
 public:
  using OnItems = std::function<void(std::vector<std::shared_ptr<VMenuItem>>)>;
  MenuItemsWatch(const VMenu& menu, OnItems onItems);
  ~MenuItemsWatch();
  MenuItemsWatch(const MenuItemsWatch&) = delete;
  MenuItemsWatch& operator=(const MenuItemsWatch&) = delete;
  bool watches(const VMenu& menu) const;

 private:
  int64_t key_;
  OnItems onItems_;
  Listener listener_;
  tk::Lifetime life_;
};

// One menu panel in the nearest overlay. A panel opened inside another
// (a submenu) is closed, innermost first, when its parent closes.
class MenuPopup {
 public:
  using Build = std::function<tk::WidgetPtr(tk::BuildContext&)>;
  explicit MenuPopup(std::function<void()> onClose);
  ~MenuPopup();
  MenuPopup(const MenuPopup&) = delete;
  MenuPopup& operator=(const MenuPopup&) = delete;

  // Opens at a position local to the anchor; false without an overlay.
  // A root panel closes on any press outside it; a secondary press goes on
  // to the controls below it.
  bool open(tk::BuildContext& anchor, tk::Offset local, Build build, bool root);
  void close();
  void refresh() { changes_->notifyListeners(); }
  bool isOpen() const { return controller_.isOpen(); }
  const MenuController& controller() const { return controller_; }
  // The panel a context's rows are in (for submenus).
  static MenuPopup* of(const tk::BuildContext& context);

 private:
  void removeEntry();
  // Hands a press, and the rest of its pointer's sequence, to the overlay's content.
  static void passBelow(ControlOverlayState& overlay, const tk::PointerEvent& press);
  MenuController controller_;
  std::function<void()> onClose_;
  std::shared_ptr<tk::ChangeNotifier> changes_ = std::make_shared<tk::ChangeNotifier>();
  std::weak_ptr<tk::State> overlay_;
  std::optional<int64_t> entry_;
  MenuPopup* parent_ = nullptr;
  std::vector<MenuPopup*> children_;
  tk::Lifetime life_;
};

// The items of a menu as the rows of an open panel, with its leading columns.
tk::WidgetPtr menuRows(const std::vector<std::shared_ptr<VMenuItem>>& items);
// The panel's look: the menu background, the pop-up border, radius 4, 4 above and below.
tk::WidgetPtr menuPanel(const MenuThemeExtension& theme, bool enabled, tk::WidgetPtr rows,
                        const std::vector<std::shared_ptr<VMenuItem>>& items);

class MenuImpl : public WidgetSwtStateOf<MenuSwt, VMenu> {
 public:
  // The host's "shown" (203) for Menu ids; start-up registers it once.
  static void registerOps();
  // A bar title waiting for its drop-down's "shown"; a later one for the id replaces it.
  static void awaitDropDownShown(int64_t id, const void* owner, std::function<void()> onShown);
  static void stopAwaitingShown(int64_t id, const void* owner);

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  // Opens the pop-up at a position local to the menu's place, after the hand-shake.
  void openContextMenuAt(tk::Offset position);
  bool presentsPopup() const { return popup_.isOpen() || pendingPosition_.has_value(); }
  bool isOpen() const { return popup_.isOpen(); }
  void close() { popup_.close(); }

  // The menu bar's items: the application's items, then the model's.
  std::vector<std::shared_ptr<VMenuItem>> menuItems();

 private:
  static OpResult shownOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end);
  void onMenuShown();
  void openWhenShown(tk::Offset position);
  void focusMenuNextFrame();
  void startOpening(tk::Offset position, bool fromVisible);
  MenuImpl* presentingPeer();
  void subscribe();
  void unsubscribe();
  tk::WidgetPtr buildPopupMenu(tk::BuildContext& context, bool visible);
  tk::WidgetPtr buildPanel(tk::BuildContext& context);
  tk::KeyEventResult armFromUnarmed(const tk::KeyEvent& event);
  void onClosed();
  void registerPendingChange(std::function<void()> send, bool pick);
  void sendPendingChanges();

  MenuPopup popup_{[this] { onClosed(); }};
  std::vector<std::function<void()>> pendingChanges_;
  bool changePicked_ = false;
  std::shared_ptr<MenuState> menuState_ = std::make_shared<MenuState>();
  std::unique_ptr<tk::FocusScopeNode> popupFocus_ = std::make_unique<tk::FocusScopeNode>("MenuAnchor.popup");
  std::unique_ptr<tk::FocusNode> itemsFocus_ = std::make_unique<tk::FocusNode>("Menu.items");
  std::unique_ptr<tk::FocusScopeNode> unarmedFocus_ = std::make_unique<tk::FocusScopeNode>("Menu.unarmed");
  bool openedFromVisible_ = false;
  bool pendingFromVisible_ = false;
  bool showSent_ = false;
  bool visibleOpenRequested_ = false;
  std::optional<tk::Offset> pendingPosition_;
  std::optional<int64_t> mountedId_;
  tk::Lifetime life_;
};

}  // namespace kestrel
