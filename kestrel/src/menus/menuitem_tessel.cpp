/*
 * Builds one row of a menu and runs its behaviour: a separator, a plain, check or radio item, or a
 * cascade item that owns a pop-up submenu. Pointer, key and mnemonic input end in choose for
 * ordinary rows and in openSubmenu for cascade rows. A choice updates the local mark, queues the
 * Selection event through the hooks of the MenuChangeNotifier above, then asks the menu to close.
 * A cascade row keeps its submenu's rows in children_, which a watch replaces when the items
 * arrive, and hands its hooks down so nested rows share them. Opening and closing depend on hover,
 * press, held-key and focus state, so the order in which handlers update those fields matters.
 */
#include "kestrel/src/menus/menuitem_tessel.h"

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/menus/menu_key_trace.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "kestrel/src/theme/records/menuitem_theme_extension.h"
#include "kestrel/src/theme/settings/menu_theme_settings.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/path.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// In microseconds, so a row's background change takes 150 ms.
constexpr tk::Micros kRowAnimation = 150'000;
// Side of the square given to an indicator or an icon. The painter's coordinates below assume 16,
// so a different size also means redrawing the check mark.
constexpr double kSlot = 16;

bool isKey(const tk::KeyEvent& e, std::initializer_list<tk::LogicalKeyboardKey> keys) {
  for (const auto k : keys) {
    if (e.logicalKey == k) return true;
  }
  return false;
}

// Shared by onKey, where these keys choose or open a row, and isKeyDownHere, where holding one
// keeps a submenu open. A key added here gains both effects.
const std::initializer_list<tk::LogicalKeyboardKey> kActivateKeys = {
    tk::LogicalKeyboardKey::enter, tk::LogicalKeyboardKey::numpadEnter, tk::LogicalKeyboardKey::space};

// Collects the rows that can take focus, in traversal order, so front() and back() serve as the
// first and last. Disabled rows drop out because buildRow clears their canRequestFocus, and
// separators have no focus node at all. The pointers are borrowed from the focus tree, so use them
// at once and don't store them.
std::vector<tk::FocusNode*> focusableRows(const tk::FocusNode& around) {
  std::vector<tk::FocusNode*> rows;
  for (tk::FocusNode* node : around.traversalDescendants()) {
    if (node->canRequestFocus() && !node->skipTraversal()) rows.push_back(node);
  }
  return rows;
}

// The check box or radio button in front of a row's label.
class IndicatorPainter final : public tk::CustomPainter {
 public:
  // Everything the painter draws from. The defaulted comparison drives shouldRepaint, so a new
  // field takes part in repainting without further code. An empty fill or border means that layer
  // is not drawn.
  struct Look {
    bool radio = false;
    bool selected = false;
    std::optional<tk::Color> fill, border;
    tk::Color mark = 0;
    bool operator==(const Look&) const = default;
  };
  explicit IndicatorPainter(Look look) : look_(look) {}
  void paint(tk::Canvas& canvas, tk::Size) override {
    tk::Paint paint;
    // A 1.5 wide stroke reaches 0.75 to either side of its path, so the shape is inset by 0.75.
    // The box spans 0.75 to 15.25 and its outline 0 to 16, just filling the slot; the radio circle
    // has radius 7.25 for the same reason.
    const tk::Rect box = tk::Rect::fromLTWH(0.75, 0.75, kSlot - 1.5, kSlot - 1.5);
    const auto shape = [&](const tk::Paint& p) {
      if (look_.radio) {
        canvas.drawCircle({kSlot / 2, kSlot / 2}, kSlot / 2 - 0.75, p);
      } else {
        canvas.drawRRect(tk::RRect::fromRectAndRadius(box, tk::Radius::circular(3)), p);
      }
    };
    // The fill goes before the border because both share one paint, which the border switches to
    // stroke style.
    if (look_.fill) {
      paint.color = *look_.fill;
      shape(paint);
    }
    if (look_.border) {
      paint.color = *look_.border;
      paint.style = tk::PaintingStyle::stroke;
      paint.strokeWidth = 1.5;
      shape(paint);
    }
    if (!look_.selected) return;
    tk::Paint mark;
    mark.color = look_.mark;
    if (look_.radio) {
      canvas.drawCircle({kSlot / 2, kSlot / 2}, 4, mark);
      return;
    }
    tk::Path check;
    check.moveTo(4, 8.5);
    check.lineTo(7, 11.5);
    check.lineTo(12.5, 5);
    mark.style = tk::PaintingStyle::stroke;
    mark.strokeWidth = 2;
    mark.strokeCap = tk::StrokeCap::round;
    mark.strokeJoin = tk::StrokeJoin::round;
    canvas.drawPath(check, mark);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const IndicatorPainter&>(old).look_ != look_;
  }

 private:
  Look look_;
};

// Picks the colours for the mark in front of a row. Hover colours need an enabled row: a disabled,
// unselected radio under the pointer still gets radioColor with radioBorderColor. A selected mark
// uses the same colour for fill and border.
tk::WidgetPtr indicator(const MenuItemThemeExtension& theme, bool radio, bool enabled, bool selected, bool hovered) {
  IndicatorPainter::Look look;
  look.radio = radio;
  look.selected = selected;
  // With this flag neither fill nor border is set, so an unselected item draws nothing but still
  // takes up its slot.
  if (getConfigFlags()->transparent_menu_check_box.value_or(false)) {
    look.mark = enabled ? theme.textColor : theme.disabledTextColor;
  } else if (radio) {
    const bool hover = hovered && enabled;
    look.fill = selected ? (hover ? theme.radioSelectedHoverColor : theme.radioSelectedColor)
                         : (hover ? theme.radioHoverColor : theme.radioColor);
    look.border =
        selected ? (hover ? theme.radioSelectedHoverColor : theme.radioSelectedColor) : theme.radioBorderColor;
    look.mark = theme.radioDotColor;
  } else {
    look.fill =
        selected ? theme.checkboxCheckedColor : (hovered && enabled ? theme.checkboxHoverColor : theme.checkboxColor);
    look.border = selected ? theme.checkboxCheckedColor : theme.checkboxBorderColor;
    look.mark = theme.checkmarkColor;
  }
  return tk::make<tk::CustomPaint>(std::make_shared<IndicatorPainter>(look), nullptr, nullptr, tk::Size{kSlot, kSlot});
}

// Keeps its width even without a child, so a row lacking an icon or indicator still lines up with
// its siblings.
tk::WidgetPtr slot(tk::WidgetPtr child) {
  return tk::make<tk::SizedBox>(kSlot, std::nullopt,
                                child ? tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(child)) : nullptr);
}

template <class T>
const T* themeRecord(tk::BuildContext& context) {
  const auto theme = Theme::maybeOf(context);
  return theme ? theme->extensions.get<T>() : nullptr;
}

}  // namespace

void MenuItemImpl::initState() {
  WidgetSwtStateOf::initState();
  localSelection_ = state().selection;
  // The style is a bit set, so a row can carry the radio and check bits together; build and choose
  // then both treat it as a check item.
  isRadio_ = (state().style & menu_style::kRadio) != 0;
  focusNode_ = std::make_unique<tk::FocusNode>(isCascade() ? "Cascade" : "MenuItem");
  if (isCascade()) {
    cascadeMenu_ = state().menu;
    if (cascadeMenu_->items) {
      // Null entries are skipped, so children_ can be shorter than the model's list and its
      // indexes need not match.
      for (const auto& item : *cascadeMenu_->items) {
        if (item) children_.push_back(currentItem(item));
      }
    }
    watchItems();
  }
}

void MenuItemImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  WidgetSwtStateOf::didUpdateWidget(oldWidget);
  // An update from the host overrides what the user toggled locally.
  localSelection_ = state().selection;
  if (isCascade()) {
    cascadeMenu_ = state().menu;
    watchItems();
  }
}

void MenuItemImpl::dispose() {
  // life_ guards the pop-up's close callback, sendHide, so it is ended before the pop-up is
  // closed. The pop-up is closed directly here, because closeSubmenu may refuse while a press or
  // an activation key is held.
  life_.end();
  if (submenu_) submenu_->close();
  submenu_.reset();
  itemsWatch_.reset();
  mnemonic_.dispose();
  WidgetSwtStateOf::dispose();
}

// Needs both the style bit and a menu. An item with the bit but no menu is built and chosen like
// an ordinary row, and callers may dereference state().menu once this is true.
bool MenuItemImpl::isCascade() {
  const VMenuItem& item = state();
  return (item.style & menu_style::kCascade) != 0 && item.menu != nullptr;
}

tk::WidgetPtr MenuItemImpl::build(tk::BuildContext& context) {
  // Without the menu records (no theme above) the row draws nothing.
  const auto* record = themeRecord<MenuItemThemeExtension>(context);
  if (record == nullptr || themeRecord<MenuThemeExtension>(context) == nullptr) return tk::make<tk::SizedBox>(0.0, 0.0);
  const MenuItemThemeExtension& theme = *record;
  if (isRadio_) registerRadioCallback();
  const VMenuItem& item = state();
  if ((item.style & menu_style::kSeparator) != 0) {
    return tk::make<tk::Padding>(
        tk::EdgeInsets{12, 4, 12, 4},
        tk::make<tk::SizedBox>(std::nullopt, 1.0, tk::make<tk::ColoredBox>(theme.separatorColor)));
  }
  if (isCascade()) {
    const MenuChangeNotifier* notifier = MenuChangeNotifier::of(context);
    // The hooks are copied because sendHide and buildSubmenu use them later, outside this build.
    rootHooks_ = notifier != nullptr ? std::optional<MenuChangeNotifier::Hooks>(notifier->hooks) : std::nullopt;
    if (!submenu_) submenu_ = std::make_unique<MenuPopup>(life_.guard([this] { sendHide(); }));
    // The submenu's content is built through the pop-up's own callback, so an open one is told to
    // rebuild whenever its row does.
    if (submenu_->isOpen()) submenu_->refresh();
    return buildRow(context, theme, life_.guard([this] { openFromMnemonic(); }), nullptr);
  }
  const bool check = (item.style & menu_style::kCheck) != 0;
  tk::WidgetPtr mark;
  if (check || isRadio_) mark = indicator(theme, isRadio_ && !check, enabled(), localSelection(), hovered_);
  return buildRow(context, theme, life_.guard([this] { choose(this->context()); }), mark);
}

// Lays out the columns before the label. A column is also reserved when MenuLeadingColumns asks
// for it, so labels align across the menu. With both columns the width is 16 + 8 + 16 = 40, and
// buildRow adds a gap of 8, so the label starts 48 after the row's padding; with one column it
// starts at 24.
tk::WidgetPtr MenuItemImpl::buildLeading(tk::BuildContext& context, const MenuItemThemeExtension& theme,
                                         tk::WidgetPtr mark) {
  const std::optional<MenuColumns> columns = MenuLeadingColumns::of(context);
  const bool showIndicator = mark != nullptr || (columns && columns->indicators);
  const bool showIcon = state().image != nullptr || (columns && columns->icons);
  if (!showIndicator && !showIcon) return nullptr;
  std::vector<tk::WidgetPtr> parts;
  if (showIndicator) parts.push_back(slot(std::move(mark)));
  if (showIndicator && showIcon) parts.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
  if (showIcon) {
    tk::WidgetPtr icon;
    if (state().image) {
      ImageRequest request;
      request.color = enabled() ? theme.iconColor : theme.disabledIconColor;
      request.enabled = enabled();
      request.size = kSlot;
      icon = ImageUtils::buildVImage(state().image, request);
    }
    parts.push_back(slot(std::move(icon)));
  }
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(parts), row);
}

tk::WidgetPtr MenuItemImpl::buildRow(tk::BuildContext& context, const MenuItemThemeExtension& theme,
                                     std::function<void()> onPressed, tk::WidgetPtr mark) {
  const VMenuItem& item = state();
  const bool on = enabled();
  const auto [label, accelText] = splitMenuItemText(item.text);
  // Registered again on each build so the mnemonic follows the current label and handler. A
  // disabled row registers no handler.
  mnemonic_.registerMnemonic(context, focusNode_.get(), label, on ? onPressed : nullptr);

  std::vector<tk::WidgetPtr> line;
  if (tk::WidgetPtr leading = buildLeading(context, theme, std::move(mark))) {
    line.push_back(std::move(leading));
    line.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
  }
  line.push_back(tk::make<tk::Expanded>(tk::make<MnemonicText>(label, getMenuItemTextStyle(theme, on))));
  std::optional<std::u16string> accel = accelText;
  // An accelerator written in the item's text wins over the one in the model, which is formatted
  // as a fallback.
  if (!accel && item.accelerator) accel = tk::utf8ToUtf16(formatAccelerator(*item.accelerator));
  if (accel) {
    line.push_back(tk::make<tk::SizedBox>(24.0, std::nullopt));
    line.push_back(tk::make<tk::Text>(*accel, getMenuItemAcceleratorTextStyle(theme, on)));
  }

  tk::BoxDecoration box;
  // A cascade row stays highlighted while its submenu is open, even after focus has moved into
  // that submenu.
  box.color = on && (focused_ || (isCascade() && submenuOpen_)) ? theme.hoverBackgroundColor : theme.backgroundColor;
  box.borderRadius = tk::BorderRadius::circular(4);
  QuietAnimatedContainer::Options container;
  container.child = tk::make<tk::Row>(std::move(line));
  container.decoration = box;
  container.padding = tk::EdgeInsets{12, 6, 12, 6};
  container.constraints = tk::BoxConstraints{0, tk::kInfinity, 32, tk::kInfinity};

  tk::Listener::Callbacks pointer;
  pointer.onPointerDown = [this](const tk::PointerEvent& e) {
    pressedPointer_ = e.pointer;
    pointerDown_ = true;
    // A cascade row opens on the press, which is why the release below leaves it alone.
    // pointerDown_ must be set first, as an unforced openSubmenu looks for a hover, press or held
    // key.
    if (isCascade()) openSubmenu(false);
  };
  pointer.onPointerUp = [this, onPressed](const tk::PointerEvent& e) {
    const bool mine = pressedPointer_ == e.pointer;
    pressedPointer_.reset();
    // The toolkit's own answer to the release still sees the press.
    tk::Loop::current().scheduleMicrotask(life_.guard([this] { pointerDown_ = false; }));
    // Requires the release to come from the pointer that was pressed on this row, with no button
    // still down. Press with pointer 3 and release with pointer 4, and nothing is chosen.
    if (mine && e.buttons == 0 && enabled() && onPressed && !isCascade()) onPressed();
  };
  pointer.onPointerCancel = [this](const tk::PointerEvent&) {
    pressedPointer_.reset();
    pointerDown_ = false;
  };
  tk::MouseRegion::Callbacks hover;
  hover.onHover = [this](const tk::PointerEvent&) {
    // hovered_ is set before openSubmenu(false), which checks it. Focus then follows the pointer,
    // and gaining focus is what sends Arm through onFocusChange.
    if (!hovered_) setState([this] { hovered_ = true; });
    if (isCascade()) openSubmenu(false);
    if (!enabled() || focusNode_->hasFocus()) return;
    focusNode_->requestFocus();
  };
  hover.onEnter = hover.onHover;
  hover.onExit = [this](const tk::PointerEvent&) {
    if (hovered_) setState([this] { hovered_ = false; });
  };
  tk::FocusOptions focus;
  focus.debugLabel = focusNode_->debugLabel;
  focus.focusNode = focusNode_.get();
  focus.canRequestFocus = on;
  focus.onFocusChange = [this](bool has) { onFocusChange(has); };
  focus.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); };
  return tk::make<tk::Opacity>(
      on ? 1.0 : 0.5,
      tk::make<tk::Focus>(
          focus, tk::make<tk::Listener>(
                     pointer,
                     tk::make<tk::MouseRegion>(hover, tk::make<QuietAnimatedContainer>(kRowAnimation, container),
                                               std::nullopt, false),
                     tk::HitTestBehavior::opaque)));
}

// ---- activation ----

void MenuItemImpl::choose(tk::BuildContext& context) {
  if (!enabled()) return;
  const VMenuItem& item = state();
  const MenuChangeNotifier* notifier = MenuChangeNotifier::of(context);
  const std::optional<MenuChangeNotifier::Hooks> hooks =
      notifier != nullptr ? std::optional<MenuChangeNotifier::Hooks>(notifier->hooks) : std::nullopt;
  if ((item.style & menu_style::kCheck) != 0) {
    setState([this] { localSelection_ = !localSelection(); });
  } else if (isRadio_) {
    // The group is told first and this row marks itself afterwards, so it ends up selected
    // whatever the group's callbacks set. The item's address is the key, matching the one given in
    // registerRadioCallback.
    if (hooks && hooks->menuState) hooks->menuState->notifyRadioSelected(&item);
    setState([this] { localSelection_ = true; });
  }
  // The event may be sent after the menu has closed and this row is gone, so the callback holds
  // the model itself instead of this.
  const std::shared_ptr<VMenuItem> model = stateShared();
  // Must be queued before the close hook runs: sendHide asks hasPendingChange to tell a pick from
  // a plain dismissal.
  sendOnceClosed([model] { WidgetSwt::sendEvent(*model, channel::kSelectionSelection); }, true);
  if (hooks && hooks->close) hooks->close();
}

// Hands the send to the menu's hooks to be run later. Without a notifier or that hook there is
// nothing to wait for, so it is sent at once.
void MenuItemImpl::sendOnceClosed(std::function<void()> send, bool pick) {
  const MenuChangeNotifier* notifier = MenuChangeNotifier::of(context());
  if (notifier == nullptr || !notifier->hooks.registerPendingChange) {
    send();
    return;
  }
  notifier->hooks.registerPendingChange(std::move(send), pick);
}

void MenuItemImpl::sendArm() { WidgetSwt::sendEvent(state(), channel::kArmArm); }

// Lets the radio group set this row's mark. Registration waits until the frame is done, and the
// group is held weakly meanwhile, so a menu that closes in between is not kept alive. The callback
// changes the local mark and sends no event.
void MenuItemImpl::registerRadioCallback() {
  const MenuChangeNotifier* notifier = MenuChangeNotifier::of(context());
  if (notifier == nullptr || !notifier->hooks.menuState) return;
  std::weak_ptr<MenuState> menuState = notifier->hooks.menuState;
  tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this, menuState](tk::Micros) {
    const auto group = menuState.lock();
    if (!group || !mounted()) return;
    group->registerRadioCallback(&state(), life_.guard([this](bool selected) {
      if (mounted()) setState([this, selected] { localSelection_ = selected; });
    }));
  }));
}

void MenuItemImpl::onFocusChange(bool has) {
  if (has != focused_) setState([this, has] { focused_ = has; });
  // Arm is sent on gaining focus, not on losing it, and so covers both keyboard and hover.
  if (has) sendArm();
  if (isCascade()) closeSubmenuIfFocusLeft();
}

tk::KeyEventResult MenuItemImpl::onKey(const tk::KeyEvent& e) {
  // Recorded before any handling, because closeSubmenu consults it through isKeyDownHere during
  // the same event.
  if (e.type == tk::KeyEventType::down) lastKeyDown_ = e.logicalKey;
  if (isCascade()) {
    // Escape closes one level at a time: an open submenu first, and the menu holding this row on
    // the next press.
    if (e.type == tk::KeyEventType::down && e.logicalKey == tk::LogicalKeyboardKey::escape) {
      const bool open = submenu_ && submenu_->isOpen();
      MenuKeyTrace::log(
          [open] { return std::string("escape on a cascade item, its submenu ") + (open ? "open" : "closed"); });
      if (open) {
        closeSubmenu();
      } else {
        MenuMnemonics::closeMenuOf(context());
      }
      return tk::KeyEventResult::handled;
    }
    if (e.type == tk::KeyEventType::up) return tk::KeyEventResult::ignored;
    const bool open = submenu_ && submenu_->isOpen();
    // Only a fresh key down opens, so a repeat from a held key does not reopen a submenu.
    if (!open && e.type == tk::KeyEventType::down &&
        (isKey(e, kActivateKeys) || e.logicalKey == tk::LogicalKeyboardKey::arrowRight)) {
      openFromMnemonic();
      return tk::KeyEventResult::handled;
    }
    // A submenu opened by hover leaves focus on its row, so the arrows have to be carried into it
    // from here: Down goes to the first focusable row, Up to the last. Repeats count too, since
    // only key-up was filtered out above.
    if (open && hovered_ &&
        (e.logicalKey == tk::LogicalKeyboardKey::arrowDown || e.logicalKey == tk::LogicalKeyboardKey::arrowUp)) {
      const std::vector<tk::FocusNode*> rows = focusableRows(*submenuFocus_);
      if (rows.empty()) return tk::KeyEventResult::ignored;
      (e.logicalKey == tk::LogicalKeyboardKey::arrowDown ? rows.front() : rows.back())->requestFocus();
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  }
  // Key repeats are ignored, so holding Enter chooses the item once.
  if (e.type != tk::KeyEventType::down || !enabled()) return tk::KeyEventResult::ignored;
  if (isKey(e, kActivateKeys)) {
    choose(context());
    return tk::KeyEventResult::handled;
  }
  return tk::KeyEventResult::ignored;
}

// ---- cascade rows ----

bool MenuItemImpl::isKeyDownHere(bool activateKeysOnly) const {
  // True only while the last key pressed on this row is still physically down. Hold Enter and then
  // press Arrow Down, and the later key replaces it, so the answer becomes false.
  if (!lastKeyDown_ || !tk::HardwareKeyboard::instance().isLogicalKeyPressed(*lastKeyDown_)) return false;
  for (const auto k : kActivateKeys) {
    if (*lastKeyDown_ == k) return true;
  }
  return !activateKeysOnly &&
         (*lastKeyDown_ == tk::LogicalKeyboardKey::arrowRight || *lastKeyDown_ == tk::LogicalKeyboardKey::arrowLeft);
}

// Opens the submenu and reports whether it did. Unless forced, there must be a live reason on this
// row: hover, press, or a held activation or left/right arrow key. The submenu is offset by the
// row's width and raised by 4; the width is 0 if the row has no size yet.
bool MenuItemImpl::openSubmenu(bool force) {
  if (!submenu_ || submenu_->isOpen() || !mounted()) return false;
  if (!force && !(hovered_ || pointerDown_ || isKeyDownHere(false))) return false;
  double width = 0;
  if (const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject()); box && box->hasSize())
    width = box->size().width;
  if (!submenu_->open(
          context(), {width, -4}, [this](tk::BuildContext& c) { return buildSubmenu(c); }, false))
    return false;
  setState([this] { submenuOpen_ = true; });
  const std::shared_ptr<VMenu> menu = cascadeMenu_;
  // Show is sent once the current handler has finished, and only if the submenu is still open. The
  // menu is captured so the event goes to the one that was opened, even if an update has since
  // replaced cascadeMenu_.
  tk::Loop::current().scheduleMicrotask(life_.guard([this, menu] {
    if (mounted() && submenuOpen_ && menu) WidgetSwt::sendEvent(*menu, channel::kMenuShow);
  }));
  return true;
}

void MenuItemImpl::closeSubmenu() {
  if (!submenu_ || !submenu_->isOpen()) return;
  if (pointerDown_ || isKeyDownHere(true)) return;  // a click or a held Enter on the row keeps it open
  submenu_->close();
}

// Runs when the pop-up closes. Clearing submenuOpen_ before sending means one opening gives at
// most one Hide, and dropping the pending focus stops late items from pulling focus into a closed
// submenu.
void MenuItemImpl::sendHide() {
  focusFirstPending_ = false;
  if (!submenuOpen_) return;
  submenuOpen_ = false;
  const bool picked = rootHooks_ && rootHooks_->hasPendingChange && rootHooks_->hasPendingChange();
  if (cascadeMenu_) sendMenuHide(*cascadeMenu_, picked);
  // The empty setState rebuilds the row so it loses its open highlight.
  if (mounted()) setState([] {});
}

void MenuItemImpl::openFromMnemonic() {
  focusNode_->requestFocus();
  openSubmenu(true);
  // Stays set until a row has really taken focus. If the submenu opens empty, the frame callback
  // finds no rows and leaves the flag on; itemsArrived then schedules another try once the host
  // has delivered them.
  focusFirstPending_ = true;
  focusFirstItemNextFrame();
}

// Waits for the end of a frame because the submenu's focus nodes exist only after it has been
// built. The frame is requested explicitly, since a post-frame callback alone does not cause one.
void MenuItemImpl::focusFirstItemNextFrame() {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
    if (!mounted() || !focusFirstPending_ || !submenu_ || !submenu_->isOpen()) return;
    const std::vector<tk::FocusNode*> rows = focusableRows(*submenuFocus_);
    if (rows.empty()) return;
    focusFirstPending_ = false;
    rows.front()->requestFocus();
  }));
  binding.scheduleFrame();
}

// Called when focus changes on either the row or the submenu. Focus on either side counts as
// staying, so moving between the two does not close it.
void MenuItemImpl::closeSubmenuIfFocusLeft() {
  if (!submenu_ || !submenu_->isOpen()) return;
  if (focusNode_->hasFocus() || submenuFocus_->hasFocus()) return;
  closeSubmenu();
}

void MenuItemImpl::watchItems() {
  if (!cascadeMenu_) {
    itemsWatch_.reset();
    return;
  }
  // Keeps the current watch while the menu is the same, so ordinary rebuilds do not subscribe
  // again.
  if (itemsWatch_ && itemsWatch_->watches(*cascadeMenu_)) return;
  itemsWatch_ = std::make_unique<MenuItemsWatch>(
      *cascadeMenu_,
      life_.guard([this](std::vector<std::shared_ptr<VMenuItem>> items) { itemsArrived(std::move(items)); }));
}

void MenuItemImpl::itemsArrived(std::vector<std::shared_ptr<VMenuItem>> items) {
  if (!mounted()) return;
  children_ = std::move(items);
  // The rows live in the pop-up, so it is refreshed separately from this row's own setState. The
  // focus attempt comes last so that it sees the new rows.
  if (submenu_ && submenu_->isOpen()) submenu_->refresh();
  setState([] {});
  if (focusFirstPending_) focusFirstItemNextFrame();
}

// Builds the pop-up's content, and runs again on each refresh with the current children_. The
// theme is looked up from the pop-up's context, and without a menu record the panel is empty.
tk::WidgetPtr MenuItemImpl::buildSubmenu(tk::BuildContext& context) {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<MenuThemeExtension>() : nullptr;
  if (record == nullptr || !mounted()) return tk::make<tk::SizedBox>(0.0, 0.0);
  MenuMnemonics::Options mnemonics;
  mnemonics.focusNode = submenuFocus_.get();
  mnemonics.onEscape = life_.guard([this] {
    closeSubmenu();
    focusNode_->requestFocus();
  });
  mnemonics.onFocusChange = life_.guard([this](bool) { closeSubmenuIfFocusLeft(); });
  // This node takes no focus itself; it sits around the rows to receive keys they leave unhandled.
  // A cascade row ignores Arrow Left, so the key gets here and closes one level.
  tk::FocusOptions back;  // Arrow Left in the submenu goes back to its row
  back.canRequestFocus = false;
  back.skipTraversal = true;
  back.debugLabel = "Cascade.back";
  back.onKeyEvent = [this, watch = life_.watch()](tk::FocusNode&, const tk::KeyEvent& e) {
    if (!watch.alive() || e.type == tk::KeyEventType::up || e.logicalKey != tk::LogicalKeyboardKey::arrowLeft)
      return tk::KeyEventResult::ignored;
    // The row takes focus before the submenu closes, so focus is not left on a node that is going
    // away.
    focusNode_->requestFocus();
    closeSubmenu();
    return tk::KeyEventResult::handled;
  };
  tk::WidgetPtr content = tk::make<tk::Focus>(
      back, tk::make<MenuMnemonics>(mnemonics, menuPanel(*record, true, menuRows(children_), children_)));
  // Passes on the same hooks, so a choice made several levels down queues its event and closes the
  // menu just as one at the top level does.
  if (rootHooks_) content = tk::make<MenuChangeNotifier>(*rootHooks_, std::move(content));
  // Has no callbacks; its opaque hit test makes the whole panel, gaps included, catch the pointer
  // instead of what lies beneath.
  return tk::make<tk::Listener>(tk::Listener::Callbacks{}, std::move(content), tk::HitTestBehavior::opaque);
}

}  // namespace kestrel
