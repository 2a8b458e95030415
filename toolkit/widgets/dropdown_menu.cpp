/*
 * Builds a text field with an arrow and a menu that floats in the overlay. Taps and keys only act
 * on the DropdownMenuController; its notification reaches menuChanged(), which shows or hides the
 * portal and resets highlight and scroll. The menu follows the field through a shared LayerLink,
 * which also supplies its width. buildMenu() settles the visible height in shown_, which the key
 * and wheel scrolling then depend on. Tap, pointer and key handlers are tied to life_, which ends
 * in dispose().
 */
#include "toolkit/widgets/dropdown_menu.h"

#include <algorithm>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/tap_region.h"

namespace tk {

namespace {

// Shared by the clip and the decoration, so that the rows are cut along the same corners as the
// background.
constexpr double kMenuRadius = 4;

// Every filter in turn, each on what the one before left.
TextInputFilter chained(std::vector<TextInputFilter> filters) {
  if (filters.empty()) return nullptr;
  return [filters = std::move(filters)](const TextEditingValue& before, const TextEditingValue& proposed) {
    // Each filter gets the same `before`, the value prior to the edit, while `value` carries the
    // result along: for a proposed "ab1", one that drops digits gives "ab" and an upper-casing one
    // after it "AB". Empty filters are skipped.
    TextEditingValue value = proposed;
    for (const TextInputFilter& filter : filters)
      if (filter) value = filter(before, value);
    return value;
  };
}

// Lays its child out exactly as wide as the link's leader (its own
// constraints' width without a leader). The leader lies in the overlay's
// content, which the overlay lays out before its entries.
class RenderLeaderWidth final : public RenderProxyBox {
 public:
  explicit RenderLeaderWidth(LayerLinkPtr link) : link_(std::move(link)) {}
  void setLink(LayerLinkPtr link) {
    link_ = std::move(link);
    markNeedsLayout();
  }

 protected:
  void performLayout() override {
    const BoxConstraints c = constraints();
    const std::optional<Size> leader = link_->leaderSize();
    // The leader's width still yields to the constraints: with 0 to 800 allowed, a leader of 200
    // gives 200 and one of 900 gives 800.
    const double width = std::clamp(leader ? leader->width : c.maxWidth, c.minWidth, c.maxWidth);
    if (RenderBox* ch = child()) {
      ch->layout(BoxConstraints{width, width, c.minHeight, c.maxHeight}, true);
      setSize(ch->size());
    } else {
      setSize(c.constrain({width, 0}));
    }
  }

 private:
  LayerLinkPtr link_;
};

class LeaderWidth final : public SingleChildRenderObjectWidget {
 public:
  LeaderWidth(LayerLinkPtr link, WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), link_(std::move(link)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderLeaderWidth>(link_);
  }
  // Each new configuration measures again: the field may have a new width.
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderLeaderWidth&>(renderObject).setLink(link_);
  }

 private:
  LayerLinkPtr link_;
};

class DropdownMenuState final : public StateOf<DropdownMenu> {
 public:
  void initState() override {
    listenTo(widget().options().menuController);
    // A controller that is already open sends no notification for it, so the portal is brought in
    // line here.
    if (menu()->isOpen()) portal_->show();
  }

  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    const auto& before = static_cast<const DropdownMenu&>(oldWidget).options().menuController;
    if (before != widget().options().menuController) {
      // Removal comes first, as listenTo() overwrites listener_ with the id for the new
      // controller. menuChanged() then matches the portal to a controller that may differ in being
      // open.
      if (before) before->removeListener(listener_);
      listenTo(widget().options().menuController);
      menuChanged();
    }
    // The new list may be shorter: a highlight at 4 is dropped when only 3 entries remain.
    if (highlight_ && *highlight_ >= entries().size()) highlight_.reset();
  }

  void dispose() override {
    if (listened_) listened_->removeListener(listener_);
    listened_.reset();
    life_.end();
  }

  WidgetPtr build(BuildContext&) override {
    WidgetPtr row = make<Row>(std::vector<WidgetPtr>{make<Expanded>(field()), arrow()});
    // The menu's own TapRegion carries the same group, so a press in the menu does not count as
    // outside although it lies elsewhere in the tree.
    row = make<TapRegion>(
        TapRegion::Options{.group = menu().get(), .onTapOutside = life_.guard([this](const PointerEvent&) {
                             if (menu()->isOpen()) menu()->close();
                           })},
        std::move(row));
    return make<OverlayPortal>(
        portal_, [this](BuildContext&) { return buildMenu(); }, make<CompositedTransformTarget>(link_, row));
  }

 private:
  const std::shared_ptr<DropdownMenuController>& menu() const { return widget().options().menuController; }
  const std::vector<DropdownMenuEntry>& entries() const { return widget().options().entries; }
  // The tap group of the field, the arrow and the menu.
  const void* group() const { return static_cast<const DropdownMenuController*>(menu().get()); }

  void listenTo(const std::shared_ptr<DropdownMenuController>& controller) {
    listened_ = controller;
    listener_ = controller->addListener(life_.guard([this] { menuChanged(); }));
  }

  void menuChanged() {
    const bool open = menu()->isOpen();
    // The portal's state is the reference, so a call without a real change, such as after a swap
    // of controllers that are both closed, keeps highlight and scroll.
    if (open == portal_->isShowing()) return;
    // Each opening starts at the top, with nothing highlighted.
    highlight_.reset();
    scroll_ = 0;
    open ? portal_->show() : portal_->hide();
    if (mounted()) setState();
  }

  void toggle() {
    if (!widget().options().enabled) return;
    // The portal is not touched here: open() is virtual and may refuse, and a real change comes
    // back through menuChanged().
    const std::shared_ptr<DropdownMenuController> controller = menu();
    controller->isOpen() ? controller->close() : controller->open();
  }

  // ---- the field and the arrow

  WidgetPtr field() {
    const DropdownMenuOptions& o = widget().options();
    TextField::Options f;
    f.controller = o.controller;
    f.focusNode = o.focusNode;
    f.style = o.textStyle;
    f.textAlign = o.textAlign;
    f.maxLines = 1;
    f.readOnly = !o.requestFocusOnTap;
    f.enabled = o.enabled;
    f.decoration = o.decorationBuilder ? o.decorationBuilder() : std::nullopt;
    f.cursorColor = o.cursorColor;
    f.inputFilter = chained(o.inputFormatters);
    // The result of navigate() is dropped here; only the arrow's handler reports whether the menu
    // used the key.
    f.onKeyEvent = life_.guard([this](const KeyEvent& event) { navigate(event); });
    WidgetPtr child = make<TextField>(std::move(f));
    // A field that may not take the focus sits in a node whose descendants may not.
    if (!o.requestFocusOnTap)
      child = make<Focus>(FocusOptions{.debugLabel = "DropdownMenu field",
                                       .canRequestFocus = false,
                                       .skipTraversal = true,
                                       .descendantsAreFocusable = false,
                                       .descendantsAreTraversable = false},
                          std::move(child));
    if (!o.enabled) return child;
    return make<GestureDetector>(GestureDetector::Callbacks{.onTap = life_.guard([this] { toggle(); })},
                                 std::move(child));
  }

  WidgetPtr arrow() {
    const DropdownMenuOptions& o = widget().options();
    WidgetPtr box = make<SizedBox>(o.trailingIconWidth, o.trailingIconHeight, make<Center>(o.trailingIcon));
    // The opaque hit test makes the whole box respond, not just the icon. A disabled arrow is
    // still drawn but takes no taps.
    if (o.enabled)
      box = make<GestureDetector>(GestureDetector::Callbacks{.onTap = life_.guard([this] { toggle(); })},
                                  std::move(box), HitTestBehavior::opaque);
    FocusOptions focus;
    focus.debugLabel = "DropdownMenu arrow";
    focus.focusNode = o.arrowFocusNode;
    focus.canRequestFocus = o.enabled;
    focus.skipTraversal = o.arrowSkipsTraversal;
    // The menu sees the key first, and the owner's handler only what navigate() declined. A watch
    // is used because a result must be returned. It is asked again after navigate(), which may
    // have run onSelected and with it the end of this state.
    focus.onKeyEvent = [this, watch = life_.watch()](FocusNode& node, const KeyEvent& event) {
      if (watch.alive() && navigate(event)) return KeyEventResult::handled;
      // The handler of the configuration now in force.
      if (!watch.alive() || !widget().options().arrowKeyHandler) return KeyEventResult::ignored;
      // Copied, as the call may bring a new configuration that replaces the stored handler while
      // it runs.
      const FocusNode::KeyHandler handler = widget().options().arrowKeyHandler;
      return handler(node, event);
    };
    return make<Focus>(std::move(focus), std::move(box));
  }

  // ---- keys

  // Arrow Down and Up move the highlight over the enabled entries, round
  // the ends; Enter chooses the highlighted one. Only while open.
  bool navigate(const KeyEvent& event) {
    if (!mounted() || !menu()->isOpen() || event.type == KeyEventType::up) return false;
    const LogicalKeyboardKey key = event.logicalKey;
    if (key == LogicalKeyboardKey::enter || key == LogicalKeyboardKey::numpadEnter) {
      // With nothing highlighted, Enter is left to other handlers.
      if (!highlight_) return false;
      choose(*highlight_);
      return true;
    }
    const bool down = key == LogicalKeyboardKey::arrowDown;
    if (!down && key != LogicalKeyboardKey::arrowUp) return false;
    const std::optional<std::size_t> next = nextEnabled(down);
    // Without an enabled entry the key still counts as used, and the highlight stays as it is.
    if (!next) return true;
    setState([&] {
      highlight_ = next;
      scrollIntoView(*next);
    });
    return true;
  }

  // Tries up to n positions, starting next to the highlight and wrapping: with 4 entries, down
  // from 3 tries (3 + 1) % 4 = 0, and up from 0 tries (0 + 4 - 1) % 4 = 3. Adding n first keeps
  // the unsigned sum from falling below zero. Without a highlight, down begins at the first entry
  // and up at the last. The final step returns to the highlighted entry itself, so a sole enabled
  // entry keeps the highlight. An empty list skips the loop and its modulo.
  std::optional<std::size_t> nextEnabled(bool down) const {
    const std::vector<DropdownMenuEntry>& all = entries();
    const std::size_t n = all.size();
    for (std::size_t step = 1; step <= n; ++step) {
      std::size_t i = 0;
      if (down) {
        i = highlight_ ? (*highlight_ + step) % n : step - 1;
      } else {
        i = highlight_ ? (*highlight_ + n - step % n) % n : n - step;
      }
      if (all[i].enabled) return i;
    }
    return std::nullopt;
  }

  // ---- choosing

  void choose(std::size_t index) {
    // A tap handler carries the index from its build, and the entries may have changed or been
    // disabled since.
    if (index >= entries().size() || !entries()[index].enabled) return;
    // Entry, controller and callback are copied because setValue() and onSelected run the owner's
    // code, which may replace the options they come from or remove this state.
    const DropdownMenuEntry entry = entries()[index];
    const std::shared_ptr<DropdownMenuController> controller = menu();
    // The caret goes behind the label, counted in UTF-16 units: a label of 5 units gives a
    // collapsed selection at 5.
    const auto length = static_cast<std::int64_t>(entry.label.size());
    widget().options().controller->setValue({entry.label, TextSelection::collapsed(length), {}});
    const std::function<void(const std::u16string&)> onSelected = widget().options().onSelected;
    // At this point the field already holds the label and the menu is still open. Nothing after
    // the call uses a member, only the local controller.
    if (onSelected) onSelected(entry.value);
    controller->close();
  }

  // ---- the menu

  double contentHeight() const {
    double total = 0;
    // The sum matches the laid-out column because entryWidget() forces each row to exactly its
    // style's height.
    for (const DropdownMenuEntry& e : entries()) total += e.style.height;
    return total;
  }

  // The room below the field in the overlay, as the last frame laid them out.
  double roomBelow() const {
    OverlayState* overlay = Overlay::of(context());
    auto* field = dynamic_cast<RenderBox*>(context().renderObject());
    auto* ground = overlay != nullptr ? dynamic_cast<RenderBox*>(overlay->context().renderObject()) : nullptr;
    if (field == nullptr || ground == nullptr || !field->hasSize() || !ground->hasSize() || !field->attached())
      return kInfinity;
    // Maps the field's bottom edge into the overlay's coordinates: in an overlay 600 high, a
    // bottom edge at 560 and a menuOffset of 4 leave 36. The result is negative when the field
    // ends below the overlay.
    const Offset bottom = field->getTransformTo(ground).mapPoint({0, field->size().height});
    return ground->size().height - bottom.dy - widget().options().menuOffset;
  }

  // Moves the scroll only as far as the row and its padding need. With rows of 32, a padding of 20
  // and 96 shown, index 3 spans 96 to 128, so from scroll 0 the second check gives 128 + 20 - 96 =
  // 52. Going back to index 0 gives -20, which clampScroll() turns into 0.
  void scrollIntoView(std::size_t index) {
    const std::vector<DropdownMenuEntry>& all = entries();
    double top = 0;
    for (std::size_t i = 0; i < index; ++i) top += all[i].style.height;
    const double bottom = top + all[index].style.height;
    const EdgeInsets& pad = widget().options().scrollPadding;
    if (top - pad.top < scroll_) scroll_ = top - pad.top;
    if (bottom + pad.bottom > scroll_ + shown_) scroll_ = bottom + pad.bottom - shown_;
    clampScroll();
  }

  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  void clampScroll() { scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentHeight() - shown_)); }

  void wheel(const PointerEvent& signal) {
    // When everything fits or the wheel moves only sideways, the signal is not registered, so the
    // menu makes no claim to it. Otherwise the scrolling happens in the callback given to the
    // resolver, not here.
    if (contentHeight() <= shown_ || signal.scrollDelta.dy == 0) return;
    PointerDispatcher::instance().pointerSignalResolver().registerSignal(signal,
                                                                         life_.guard([this](const PointerEvent& e) {
                                                                           if (!mounted()) return;
                                                                           setState([&] {
                                                                             scroll_ += e.scrollDelta.dy;
                                                                             clampScroll();
                                                                           });
                                                                         }));
  }

  WidgetPtr entryWidget(std::size_t index) {
    const DropdownMenuEntry& e = entries()[index];
    // An empty highlight_ compares unequal to every index.
    const bool highlighted = highlight_ == index;
    WidgetPtr label = e.labelWidget;
    if (!label) label = make<Align>(Alignment::centerLeft(), make<Text>(e.label, widget().options().textStyle));
    WidgetPtr box = make<ConstrainedBox>(BoxConstraints{e.style.minWidth, kInfinity, e.style.height, e.style.height},
                                         make<Padding>(e.style.padding, std::move(label)));
    if (e.style.background) box = make<ColoredBox>(e.style.background(highlighted), std::move(box));
    // A disabled row gets no tap handler, but it lies within the menu's tap group, so pressing it
    // does not close the menu.
    if (!e.enabled) return box;
    return make<GestureDetector>(GestureDetector::Callbacks{.onTap = life_.guard([this, index] { choose(index); })},
                                 std::move(box), HitTestBehavior::opaque);
  }

  WidgetPtr buildMenu() {
    const DropdownMenuOptions& o = widget().options();
    const double total = contentHeight();
    // Starting from the total rather than infinity gives 0 for an empty list.
    double smallest = total;
    for (const DropdownMenuEntry& e : entries()) smallest = std::min(smallest, e.style.height);
    // As high as the room allows, but at least the smallest row and at most all rows. Five rows of
    // 32 make 160: room for 100 shows 100, room for 10 shows 32, and infinite room, when nothing
    // is laid out yet, shows 160.
    shown_ = std::min(total, std::max(roomBelow(), smallest));
    // The height or the entries may have changed since scroll_ was set, so it is fitted again
    // before the list is shifted by it.
    clampScroll();
    std::vector<WidgetPtr> rows;
    rows.reserve(entries().size());
    for (std::size_t i = 0; i < entries().size(); ++i) rows.push_back(entryWidget(i));
    RenderFlex::Config column;
    column.mainAxisSize = MainAxisSize::min;
    column.crossAxisAlignment = CrossAxisAlignment::stretch;
    WidgetPtr list = make<Transform>(Matrix::translation(0, -scroll_), make<Column>(std::move(rows), column));
    // Lets the column keep its full height inside a box only shown_ high; the clip around it cuts
    // off what sticks out.
    list = make<OverflowBox>(RenderConstrainedOverflowBox::Limits{.minHeight = 0.0, .maxHeight = kInfinity},
                             std::move(list), Alignment::topLeft());
    list = make<ClipRRect>(BorderRadius::circular(kMenuRadius), std::move(list), Clip::hardEdge);
    list = make<SizedBox>(std::nullopt, shown_, std::move(list));
    // Opaque, so that the wheel works over disabled rows as well.
    list =
        make<Listener>(Listener::Callbacks{.onPointerSignal = life_.guard([this](const PointerEvent& e) { wheel(e); })},
                       std::move(list), HitTestBehavior::opaque);
    BoxDecoration look;
    look.color = o.menuBackground;
    look.borderRadius = BorderRadius::circular(kMenuRadius);
    look.boxShadow = {BoxShadow{0x33000000, {0, 2}, 6, 0}};
    list = make<DecoratedBox>(std::move(look), std::move(list));
    list = make<TapRegion>(TapRegion::Options{.group = group()}, std::move(list));
    // One link serves twice: the follower hangs the menu from the field's bottom left corner, and
    // LeaderWidth reads the field's width from it.
    return make<CompositedTransformFollower>(
        link_, make<LeaderWidth>(link_, std::move(list)),
        CompositedTransformFollower::Config{.offset = {0, o.menuOffset}, .targetAnchor = Alignment::bottomLeft()});
  }

  std::shared_ptr<OverlayPortalController> portal_ = std::make_shared<OverlayPortalController>();
  LayerLinkPtr link_ = std::make_shared<LayerLink>();
  // The controller that listener_ belongs to, kept so that dispose() removes it from the right
  // one.
  std::shared_ptr<DropdownMenuController> listened_;
  ListenerId listener_ = 0;
  // An index into entries(), or empty. Its entry may be disabled after it was highlighted, which
  // is why choose() checks again.
  std::optional<std::size_t> highlight_;
  // The distance the rows are shifted up, from 0 to the content height less shown_.
  double scroll_ = 0;
  double shown_ = 0;  // the menu's height, as last built
  Lifetime life_;
};

}  // namespace

std::unique_ptr<State> DropdownMenu::createState() const { return std::make_unique<DropdownMenuState>(); }

}  // namespace tk
