/*
 * Draws one icon button that opens the menu-bar items as a vertical popup, and lets the host open
 * it from the keyboard or by an item's mnemonic. Each build stores the current items and brings
 * the registrations with LatestHandlers in line with them, so a hidden button answers no host
 * request. Pointer, keyboard and mnemonic all go through open(), and the popup builds panel() from
 * the stored items. Changes that the menu rows hold back are queued while the popup is open and
 * sent from onClose(). Disposal ends the callbacks' lifetime before it closes the popup.
 */
#include "kestrel/src/shells/vertical_menu_button.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/menus/menu_mnemonics.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/menus/menubar_tessel.h"
#include "kestrel/src/shells/decorations_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// A private-use code point, so it draws as an icon only in the font family that icon() takes from
// the glyph.
constexpr char32_t kMenuGlyph = 0xE5D2;
// The side is a lower bound: icon() sets no upper limit, so the button may be stretched by its
// parent.
constexpr double kIconSize = 20, kButtonSide = 28;

// The key of a bar item, as its MenuItem events name it.
std::string openerKey(const VMenuItem& item) { return "MenuItem/" + std::to_string(item.id); }

class VerticalMenuButtonState final : public tk::StateOf<VerticalMenuButton> {
 public:
  void dispose() override {
    // The guarded callbacks end first, then disposed_ is set, so that onClose(), if popup_.close()
    // below runs it, returns without sending queued changes or calling setState.
    life_.end();
    disposed_ = true;
    syncOpeners({});
    syncActivator(std::nullopt);
    popup_.close();
    removeTip();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const DecorationsMenuData* data = DecorationsMenuData::of(context);
    if (!VerticalMenuButton::shows(data, widget().leading, widget().inStatusBar)) {
      // A button that doesn't show gives up its registrations, or host requests for this shell
      // could reach it instead of the one that does.
      syncOpeners({});
      syncActivator(std::nullopt);
      return tk::make<tk::SizedBox>(0.0, 0.0);
    }
    // The items are kept in a member because the popup's panel and the mnemonic lookup read them
    // after this build is over.
    items_ = data->items();
    for (auto& item : items_) item = currentItem(item);
    syncOpeners(items_);
    syncActivator(data->menuBar ? std::optional<int64_t>(data->menuBar->id) : std::nullopt);
    return icon(context);
  }

 private:
  // ---- host operations ----

  void syncActivator(std::optional<int64_t> id) {
    if (id == activatorId_) return;
    // The old registration is removed by its own id and handle before activatorId_ is overwritten,
    // as both are needed to find it.
    if (activatorId_) LatestHandlers::activators().remove(*activatorId_, activator_);
    activatorId_ = id;
    activator_ = id ? LatestHandlers::activators().add(*id, life_.guard([this] { openByKeyboard(); })) : 0;
  }

  // Compares the wanted keys with the registered ones and changes only the difference. With items
  // 4 and 7 registered and 7 and 9 wanted, 4 is removed, 7 keeps its handle and 9 is added. An
  // empty list removes them all.
  void syncOpeners(const std::vector<std::shared_ptr<VMenuItem>>& items) {
    std::map<std::string, int64_t> wanted;
    for (const auto& item : items) {
      // An item counts only with both the cascade style and a menu, since a mnemonic has nothing
      // to open otherwise.
      if (item && (item->style & menu_style::kCascade) != 0 && item->menu) wanted[openerKey(*item)] = item->id;
    }
    for (auto it = openers_.begin(); it != openers_.end();) {
      if (wanted.count(it->first) == 0) {
        LatestHandlers::openers().remove(it->second.first, it->second.second);
        it = openers_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [key, id] : wanted) {
      if (openers_.count(key) != 0) continue;
      // A plain copy for the lambda, because a structured binding can't be captured before C++20.
      const int64_t itemId = id;
      openers_[key] = {id,
                       LatestHandlers::openers().add(id, life_.guard([this, itemId] { openFromMnemonic(itemId); }))};
    }
  }

  void openByKeyboard() {
    if (!mounted() || popup_.isOpen()) return;
    // Set before open(), so that the panel's first build already finds the flag in the shared
    // mnemonics.
    mnemonics_->openedByKeyboard = true;
    open();
    // The rows' focus nodes exist only once the panel has been built, so the first one that can
    // take focus is looked for a frame later.
    afterNextFrame([this] {
      for (tk::FocusNode* node : itemsFocus_->traversalDescendants()) {
        if (node->canRequestFocus() && !node->skipTraversal()) {
          node->requestFocus();
          return;
        }
      }
    });
  }

  void openFromMnemonic(int64_t itemId) {
    if (!mounted()) return;
    mnemonics_->openedByKeyboard = true;
    // Unlike openByKeyboard(), this goes on when the menu is already open and just activates the
    // item in it.
    if (!popup_.isOpen()) open();
    afterNextFrame([this, itemId] {
      // The item is looked up again by id, as a build in between may have replaced items_. If it
      // has gone, nothing is activated.
      for (const auto& item : items_) {
        if (item->id == itemId) {
          mnemonics_->activate(splitMenuItemText(item->text).first);
          return;
        }
      }
    });
  }

  void afterNextFrame(std::function<void()> step) {
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard([this, step = std::move(step)](tk::Micros) {
      // Checked again when the frame is done, because the popup may have closed since the step was
      // queued.
      if (mounted() && popup_.isOpen()) step();
    }));
    // Asks for a frame, so the step needn't wait for some other change to cause one.
    binding.scheduleFrame();
  }

  // ---- the menu ----

  void open() {
    tk::BuildContext* anchor = anchorKey_->currentContext();
    if (anchor == nullptr) return;
    removeTip();
    // Stays 0 when the button has no laid-out box; the menu then starts at the button's top edge.
    double height = 0;
    if (const auto* box = dynamic_cast<const tk::RenderBox*>(anchor->renderObject()); box && box->hasSize())
      height = box->size().height;
    // A status-bar button's menu goes up from the button; the panel's place flips above near the bottom edge.
    const tk::Offset at{0, widget().inStatusBar ? 0 : height};
    // A popup that did open needs a rebuild here, since icon() paints the hover ground while it is
    // open.
    if (popup_.open(
            *anchor, at, [this](tk::BuildContext& c) { return panel(c); }, true))
      setState([] {});
  }

  void toggle() {
    if (popup_.isOpen()) {
      popup_.close();
    } else {
      open();
    }
  }

  void onClose() {
    if (disposed_) return;
    mnemonics_->openedByKeyboard = false;
    std::vector<std::function<void()>> sends;
    // Swapped out first, so a send that queues another change doesn't alter the list being walked.
    sends.swap(pendingChanges_);
    for (const auto& send : sends) send();  // this menu sends no "Menu/Hide"
    if (mounted()) setState([] {});
  }

  tk::WidgetPtr panel(tk::BuildContext& context) {
    const auto theme = Theme::maybeOf(context);
    const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
    if (record == nullptr || !mounted()) return tk::make<tk::SizedBox>(0.0, 0.0);
    MenuChangeNotifier::Hooks hooks;
    hooks.registerPendingChange =
        life_.guard([this](std::function<void()> send, bool /*pick*/) { pendingChanges_.push_back(std::move(send)); });
    // This hook must return a value, so it watches the lifetime itself and answers false once that
    // has ended.
    hooks.hasPendingChange = [this, watch = life_.watch()] { return watch.alive() && !pendingChanges_.empty(); };
    hooks.menuState = menuState_;
    hooks.close = life_.guard([this] { popup_.close(); });
    MenuMnemonics::Options mnemonics;
    mnemonics.focusNode = itemsFocus_.get();
    mnemonics.onEscape = life_.guard([this] { popup_.close(); });
    // The same object openFromMnemonic() activates items through, so the rows shown here are the
    // ones it reaches.
    mnemonics.registry = mnemonics_;
    // The listener has no callbacks of its own; being opaque, it makes the whole panel a hit
    // target, gaps between rows included.
    return tk::make<tk::Listener>(
        tk::Listener::Callbacks{},
        tk::make<MenuChangeNotifier>(
            hooks, tk::make<MenuMnemonics>(mnemonics, menuPanel(*record, true, menuRows(items_), items_))),
        tk::HitTestBehavior::opaque);
  }

  // ---- the icon ----

  tk::WidgetPtr icon(tk::BuildContext& context) {
    const auto theme = Theme::maybeOf(context);
    const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
    const IconGlyph glyph{kMenuGlyph, IconFont::material};
    tk::TextStyle style;
    style.fontFamily = glyph.family();
    style.fontSize = kIconSize;
    if (record != nullptr) style.color = record->barTextColor;
    tk::BoxDecoration ground;
    ground.color = (hovered_ || popup_.isOpen()) && record != nullptr ? record->itemHoverColor : tk::Color{0};
    ground.borderRadius = tk::BorderRadius::circular(4);
    tk::Listener::Callbacks press;
    press.onPointerUp = [this](const tk::PointerEvent& e) {
      // Toggles when no button is left pressed, so letting go of one of two held buttons does
      // nothing yet.
      if (e.buttons == 0) toggle();
    };
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = [this](const tk::PointerEvent& e) {
      setState([this] { hovered_ = true; });
      showTip(e.position);
    };
    hover.onExit = [this](const tk::PointerEvent&) {
      setState([this] { hovered_ = false; });
      removeTip();
    };
    return tk::make<tk::KeyedSubtree>(
        tk::make<tk::Listener>(
            press,
            tk::make<tk::MouseRegion>(
                hover,
                tk::make<tk::ConstrainedBox>(
                    tk::BoxConstraints{kButtonSide, tk::kInfinity, kButtonSide, tk::kInfinity},
                    tk::make<tk::DecoratedBox>(ground, tk::make<tk::Center>(tk::make<tk::Text>(glyph.text(), style)))),
                std::nullopt, false),
            tk::HitTestBehavior::opaque),
        anchorKey_);
  }

  void showTip(tk::Offset global) {
    removeTip();
    if (popup_.isOpen()) return;
    ControlOverlayState* overlay = ControlOverlayState::of(context());
    if (overlay == nullptr) return;
    tk::Offset at = global;
    // The pointer position is global, while the entry is placed in the overlay's own coordinates.
    // Without an attached box or an invertible transform the global point is used as it is.
    if (const auto* box = overlay->context().renderObject(); box != nullptr && box->attached()) {
      if (const auto inverse = box->getTransformTo(nullptr).invert()) at = inverse->mapPoint(global);
    }
    tipOverlay_ = overlay->weak_from_this();
    tipEntry_ = overlay->insert(pointerTooltip(u"Menu", at));
  }

  void removeTip() {
    // The entry is taken out before it is removed, so a second call finds none and returns.
    const auto entry = std::exchange(tipEntry_, std::nullopt);
    if (!entry) return;
    // The overlay is held weakly and may be gone by now, in which case there is nothing to remove
    // it from.
    if (const auto overlay = tipOverlay_.lock()) static_cast<ControlOverlayState&>(*overlay).remove(*entry);
  }

  MenuPopup popup_{[this] { onClose(); }};
  std::shared_ptr<MenuState> menuState_ = std::make_shared<MenuState>();
  std::vector<std::function<void()>> pendingChanges_;
  std::unique_ptr<tk::FocusNode> itemsFocus_ = std::make_unique<tk::FocusNode>("VerticalMenu.items");
  std::shared_ptr<MenuMnemonicItems> mnemonics_ = std::make_shared<MenuMnemonicItems>();
  std::map<std::string, std::pair<int64_t, uint64_t>> openers_;  // key -> item id, handle
  std::optional<int64_t> activatorId_;
  uint64_t activator_ = 0;
  std::vector<std::shared_ptr<VMenuItem>> items_;
  tk::GlobalKeyPtr anchorKey_ = std::make_shared<const tk::GlobalKey>();
  bool hovered_ = false;
  bool disposed_ = false;
  std::weak_ptr<tk::State> tipOverlay_;
  std::optional<int64_t> tipEntry_;
  tk::Lifetime life_;
};

}  // namespace

bool VerticalMenuButton::shows(const DecorationsMenuData* data, bool leading, bool inStatusBar) {
  if (data == nullptr || !data->hasItems()) return false;
  if (inStatusBar) return data->menuInStatusBar;
  // With left true and neither the status bar nor a horizontal bar in use, the leading button
  // shows and the trailing one doesn't; with left false it is the other way round.
  return !data->menuInStatusBar && !data->horizontal && data->left == leading;
}

std::unique_ptr<tk::State> VerticalMenuButton::createState() const {
  return std::make_unique<VerticalMenuButtonState>();
}

}  // namespace kestrel
