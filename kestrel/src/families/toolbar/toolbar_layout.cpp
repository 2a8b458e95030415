/*
 * Lays out and paints the parts of a bar: separator lines, the flex that stretches them,
 * boundaries around items, limits on unbounded space, shrinking content, press ink and the hover
 * zoom. Widgets here carry configuration into render objects whose setters ask for layout or paint
 * only when a value really changed. The flex recognises separators by a note in their parent data
 * and corrects them after the ordinary flex layout. The hover zoom instead works across frames: a
 * change of its active flag is applied after the frame, when the child has a size to measure, and
 * an animation that ends at zero gives the child back its place.
 */
#include "kestrel/src/families/toolbar/toolbar_layout.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/scrolling/viewport_clip.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/paint.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// The ratio of the view a render object is attached to; 1 outside views.
double ratioOfView(const tk::RenderObject& object) {
  for (tk::View* view : tk::WidgetsBinding::instance().views()) {
    if (&view->pipelineOwner() == object.owner()) return view->devicePixelRatio();
  }
  return 1;
}

// A ratio published above the widget wins over the view's (0: none).
double publishedRatio(tk::BuildContext& context) {
  // The 0 returned without a usable published ratio travels on to the render object, which then
  // looks up its view's ratio when it computes the line.
  const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
  return media && media->devicePixelRatio > 0 ? media->devicePixelRatio : 0;
}

}  // namespace

// ---- the separator ----

void RenderToolBarSeparator::setAxis(tk::Axis axis) {
  if (axis == axis_) return;
  axis_ = axis;
  markNeedsLayout();
}

void RenderToolBarSeparator::setColor(tk::Color color) {
  if (color == color_) return;
  color_ = color;
  markNeedsPaint();
}

void RenderToolBarSeparator::setDevicePixelRatio(double ratio) {
  if (ratio == devicePixelRatio_) return;
  devicePixelRatio_ = ratio;
  // The ratio only moves and thickens the line inside the box; the box's own size does not depend
  // on it, so paint is enough.
  markNeedsPaint();
}

// Across the bar the intrinsic size is 0, so a separator never makes a bar thicker than its items
// do.
double RenderToolBarSeparator::computeMinIntrinsicWidth(double) { return axis_ == tk::Axis::horizontal ? kExtent : 0; }
double RenderToolBarSeparator::computeMaxIntrinsicWidth(double) { return axis_ == tk::Axis::horizontal ? kExtent : 0; }
double RenderToolBarSeparator::computeMinIntrinsicHeight(double) { return axis_ == tk::Axis::vertical ? kExtent : 0; }
double RenderToolBarSeparator::computeMaxIntrinsicHeight(double) { return axis_ == tk::Axis::vertical ? kExtent : 0; }

tk::Size RenderToolBarSeparator::sizeFor(const tk::BoxConstraints& constraints) const {
  // An unbounded side counts 0 until a parent gives it a bound.
  const auto bounded = [](double max) { return std::isfinite(max) ? max : 0.0; };
  // On a horizontal bar with a maximum height of 40 this gives 16 x 40. With no height bound it
  // gives 16 x 0, raised to the minimum height if there is one, and RenderItemFlex stretches it
  // later.
  const tk::Size ideal = axis_ == tk::Axis::horizontal ? tk::Size(kExtent, bounded(constraints.maxHeight))
                                                       : tk::Size(bounded(constraints.maxWidth), kExtent);
  return constraints.constrain(ideal);
}

tk::Size RenderToolBarSeparator::computeDryLayout(const tk::BoxConstraints& constraints) {
  return sizeFor(constraints);
}

void RenderToolBarSeparator::performLayout() { setSize(sizeFor(constraints())); }

// Centres a one-unit line in the extent, then moves it to physical pixel edges. With an extent of
// 16, a ratio of 1.5 and no translation, the start 7.5 becomes 11.25 physical, rounded to 11, and
// the thickness 1.5 rounds to 2; back in local units that is a start of 7.33 and a thickness of
// 1.33.
tk::Rect RenderToolBarSeparator::lineRect() const {
  const tk::Size s = size();
  const bool alongX = axis_ == tk::Axis::horizontal;
  const double side = alongX ? s.width : s.height;
  const double other = alongX ? s.height : s.width;
  double start = (side - 1) / 2;
  double thickness = kThickness;
  // Snap the line to whole physical pixels where it is drawn.
  const double ratio = devicePixelRatio_ > 0 ? devicePixelRatio_ : (attached() ? ratioOfView(*this) : 1);
  const tk::Matrix toRoot = attached() ? getTransformTo(nullptr) : tk::Matrix::identity();
  // Physical pixels per local unit along the bar. The translation below is in the root's logical
  // units, so it is multiplied by the ratio alone and not by this factor.
  const double g = (alongX ? toRoot.a : toRoot.d) * ratio;
  const double d = alongX ? toRoot.tx : toRoot.ty;
  // A zero or negative scale, as under a quarter turn or a mirroring, leaves the centred line
  // unsnapped; this also keeps the divisions below from dividing by zero.
  if (g > 0) {
    const double physicalStart = std::round(start * g + d * ratio);
    // At least one physical pixel, so that a bar scaled far down keeps its lines: a factor of 0.4
    // would otherwise round to 0.
    const double physicalThickness = std::max(1.0, std::round(g));
    start = (physicalStart - d * ratio) / g;
    thickness = physicalThickness / g;
  }
  // The line covers the middle 60 percent across the bar: from 8 to 32 when the bar is 40 thick.
  const double acrossStart = other * 0.2;
  const double acrossLength = other * 0.6;
  return alongX ? tk::Rect::fromLTWH(start, acrossStart, thickness, acrossLength)
                : tk::Rect::fromLTWH(acrossStart, start, acrossLength, thickness);
}

void RenderToolBarSeparator::paint(tk::PaintingContext& context, tk::Offset offset) {
  if (tk::colorAlpha(color_) == 0) return;
  tk::Paint paint;
  paint.color = color_;
  context.canvas().drawRect(lineRect().shift(offset), paint);
}

std::unique_ptr<tk::RenderObject> ToolBarSeparator::createRenderObject(tk::BuildContext& context) const {
  return std::make_unique<RenderToolBarSeparator>(axis, color, publishedRatio(context));
}

void ToolBarSeparator::updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const {
  auto& separator = static_cast<RenderToolBarSeparator&>(renderObject);
  separator.setAxis(axis);
  separator.setColor(color);
  separator.setDevicePixelRatio(publishedRatio(context));
}

// ---- the item row or column ----

namespace {
// Extends the flex's own parent data, so the base layout finds its fields in the same object.
struct ItemFlexParentData final : tk::FlexParentData {
  bool separator = false;
};
}  // namespace

void RenderItemFlex::setupParentData(tk::RenderObject& child) {
  ensureParentData<ItemFlexParentData>(child);
  // Only a direct child is recognised. A separator wrapped in another render object counts as an
  // ordinary item and is not stretched.
  child.parentDataAs<ItemFlexParentData>().separator = dynamic_cast<RenderToolBarSeparator*>(&child) != nullptr;
}

void RenderItemFlex::performLayout() {
  // The base layout must come first: it settles the cross extent that the separators are stretched
  // to. Their main-axis extent is kept in the second layout, so the positions of the other
  // children stay right.
  RenderFlex::performLayout();
  const bool row = config().direction == tk::Axis::horizontal;
  const tk::Size flex = size();
  for (std::size_t i = 0; i < childCount(); ++i) {
    if (!child(i)->parentDataAs<ItemFlexParentData>().separator) continue;
    // The cast rests on the note from setupParentData, which is set for RenderToolBarSeparator
    // children alone.
    auto* separator = static_cast<RenderToolBarSeparator*>(child(i));
    const tk::Size own = separator->size();
    separator->layout(
        tk::BoxConstraints::tight(row ? tk::Size(own.width, flex.height) : tk::Size(flex.width, own.height)), true);
    // The base aligned the separator by its earlier cross size, for instance centred. At full
    // extent it has to start at 0; the main-axis position stays.
    tk::Offset& at = separator->parentDataAs<tk::FlexParentData>().offset;
    at = row ? tk::Offset(at.dx, 0) : tk::Offset(0, at.dy);
  }
}

std::unique_ptr<tk::RenderObject> ItemFlex::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderItemFlex>(config);
}

void ItemFlex::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderItemFlex&>(renderObject).set(config);
}

// ---- one item's own layout and paint ----

namespace {

// Lays its child out as a relayout boundary and takes the child's size; the
// child tells it when a layout of the child's own gives another size.
class RenderSizeHolder final : public tk::RenderProxyBox {
 public:
  std::string typeName() const override { return "RenderSizeHolder"; }

 protected:
  void performLayout() override {
    tk::RenderBox* c = child();
    if (c == nullptr) return setSize(constraints().smallest());
    // Passing false tells the toolkit that this layout does not depend on the child's size, which
    // keeps a change inside the item from dirtying the row. The size is read all the same on the
    // next line, so RenderSizeTeller has to report when it changes.
    c->layout(constraints(), false);
    setSize(constraints().constrain(c->size()));
  }
};

// Below a RenderSizeHolder: a layout of its own (not one its holder asked
// for) that ends at another size lays the holder out again.
class RenderSizeTeller final : public tk::RenderProxyBox {
 public:
  std::string typeName() const override { return "RenderSizeTeller"; }

 protected:
  void performLayout() override {
    // On the first layout there is no earlier size, and nothing is reported: the holder is then
    // laying out itself and reads the size afterwards.
    const std::optional<tk::Size> before = hasSize() ? std::optional<tk::Size>(size()) : std::nullopt;
    RenderProxyBox::performLayout();
    tk::RenderObject* holder = parent();
    // A holder that already needs layout will read the new size anyway. Otherwise an item that
    // grows from 24 to 40 wide marks the holder here, and through it the row.
    if (before && *before != size() && holder != nullptr && !holder->needsLayout()) holder->markNeedsLayout();
  }
};

// Creates a render object without configuration, so there is nothing to update when the widget is
// rebuilt.
template <class R>
class ProxyOf final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit ProxyOf(tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<R>();
  }
};

}  // namespace

tk::WidgetPtr ItemBoundary::build(tk::BuildContext&) const {
  // The teller must sit directly below the holder, because it marks its immediate parent for
  // layout.
  return tk::make<tk::RepaintBoundary>(tk::make<ProxyOf<RenderSizeHolder>>(tk::make<ProxyOf<RenderSizeTeller>>(child)));
}

// ---- the cap on unbounded space ----

void RenderCapUnbounded::setCap(std::optional<tk::BoxConstraints> cap) {
  if (cap == cap_) return;
  cap_ = cap;
  markNeedsLayout();
}

// Each axis is treated by itself. With a cap of 600 x 100, an unbounded width becomes at most 600
// while a bounded height of 48 stays 48; an incoming minimum width of 700 would raise the 600 to
// 700.
tk::BoxConstraints RenderCapUnbounded::childConstraints(const tk::BoxConstraints& constraints) const {
  if (!cap_) return constraints;
  tk::BoxConstraints capped = constraints;
  if (!constraints.hasBoundedWidth()) capped.maxWidth = std::max(constraints.minWidth, cap_->maxWidth);
  if (!constraints.hasBoundedHeight()) capped.maxHeight = std::max(constraints.minHeight, cap_->maxHeight);
  return capped;
}

tk::Size RenderCapUnbounded::computeDryLayout(const tk::BoxConstraints& constraints) {
  tk::RenderBox* c = child();
  if (c == nullptr) return constraints.smallest();
  return c->getDryLayout(childConstraints(constraints));
}

void RenderCapUnbounded::performLayout() {
  tk::RenderBox* c = child();
  if (c == nullptr) {
    setSize(constraints().smallest());
    return;
  }
  c->layout(childConstraints(constraints()), true);
  // The child's size can be taken over unchanged, since the capped constraints never allow more
  // than the incoming ones do.
  setSize(c->size());
}

std::unique_ptr<tk::RenderObject> CapUnbounded::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderCapUnbounded>(cap);
}

void CapUnbounded::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderCapUnbounded&>(renderObject).setCap(cap);
}

// ---- scaled down to fit ----

namespace {

// The factor that fits one side, at most 1: a natural 200 in a room of 100 gives 0.5. An unbounded
// room or an empty child gives 1, so no division by zero occurs.
double shrinkRatio(double room, double natural) { return natural > room && natural > 0 ? room / natural : 1; }

// The natural size shrunk uniformly into the maximum, then constrained.
tk::Size fitted(const tk::BoxConstraints& constraints, tk::Size natural) {
  // The smaller factor serves both sides and keeps the proportions: 200 x 40 within at most 100 x
  // 40 becomes 100 x 20. A minimum height of 30 then makes the box 100 x 30.
  const double s =
      std::min(shrinkRatio(constraints.maxWidth, natural.width), shrinkRatio(constraints.maxHeight, natural.height));
  return constraints.constrain({natural.width * s, natural.height * s});
}

}  // namespace

void RenderScaleDown::setAlignment(tk::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  markNeedsLayout();
}

void RenderScaleDown::performLayout() {
  tk::RenderBox* c = child();
  if (c == nullptr) return setSize(constraints().smallest());
  c->layout(tk::BoxConstraints{}, true);
  const tk::Size natural = c->size();
  setSize(fitted(constraints(), natural));
  // Computed again from the final size, which the constraints may have changed. For 200 x 40 in a
  // 100 x 30 box the factors are 0.5 and 0.75, so the child is drawn at 0.5, as 100 x 20, and
  // centre-left alignment puts it 5 down.
  scale_ = std::min({1.0, shrinkRatio(size().width, natural.width), shrinkRatio(size().height, natural.height)});
  c->parentDataAs<tk::BoxParentData>().offset =
      alignment_.alongOffset(size(), {natural.width * scale_, natural.height * scale_});
}

tk::Size RenderScaleDown::computeDryLayout(const tk::BoxConstraints& constraints) {
  const tk::Size natural = child() ? child()->getDryLayout(tk::BoxConstraints{}) : tk::Size{};
  return fitted(constraints, natural);
}

std::unique_ptr<tk::RenderObject> ScaleDown::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderScaleDown>(alignment);
}

void ScaleDown::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderScaleDown&>(renderObject).setAlignment(alignment);
}

// ---- the press surface ----

namespace {

class PressSurfaceState final : public tk::StateOf<PressSurface> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const PressSurface::Options& o = widget().options;
    const bool active = static_cast<bool>(o.onTap);
    // A tap withdrawn during a press also removes the gesture detector, so no cancel may arrive to
    // clear the ink. No setState is needed, as this build reads the value just below.
    if (!active) pressed_ = false;
    tk::WidgetPtr body = widget().child;
    // A press wins over focus; the two inks are not added. The strength multiplies the ink's own
    // opacity, so a half-transparent ink at 0.3 is painted at 0.15.
    const double strength = pressed_ ? o.splashOpacity : focused_ ? o.highlightOpacity : 0.0;
    if (strength > 0) {
      tk::BoxDecoration ink;
      ink.color = tk::colorWithOpacity(o.ink, tk::colorOpacity(o.ink) * strength);
      ink.borderRadius = o.radius;
      body = tk::make<tk::DecoratedBox>(ink, std::move(body), o.inkPosition);
    }
    if (active) {
      tk::GestureDetector::Callbacks taps;
      taps.onTapDown = [this](const tk::TapDownDetails&) { setPressed(true); };
      taps.onTapCancel = [this] { setPressed(false); };
      taps.onTap = [this] {
        // Cleared before the callback runs, since the callback may change or remove this surface.
        // The callback is looked up in the current widget, not kept from the build that made the
        // detector.
        setPressed(false);
        if (widget().options.onTap) widget().options.onTap();
      };
      body = tk::make<tk::GestureDetector>(std::move(taps), std::move(body), tk::HitTestBehavior::opaque);
    }
    if (o.cursor) body = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(body), o.cursor, false);
    tk::Focus::Options focus;
    // The node is required, although its option defaults to null. Only a raw pointer is held, so
    // the node's owner has to keep it alive while the surface uses it.
    focus.debugLabel = o.node->debugLabel;
    focus.focusNode = o.node;
    focus.canRequestFocus = active;
    // The bar decides which item is a Tab stop: keep what it set.
    focus.skipTraversal = o.node->skipTraversal();
    focus.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& event) {
      if (event.logicalKey != tk::LogicalKeyboardKey::space || !widget().options.onTap)
        return tk::KeyEventResult::ignored;
      // Only the key going down taps. Other space events are consumed without a tap, so holding
      // the key does not repeat it.
      if (event.type == tk::KeyEventType::down) widget().options.onTap();
      return tk::KeyEventResult::handled;
    };
    focus.onFocusChange = [this](bool has) {
      if (has != focused_ && mounted()) setState([&] { focused_ = has; });
    };
    return tk::make<tk::Focus>(std::move(focus), std::move(body));
  }

 private:
  void setPressed(bool pressed) {
    if (pressed != pressed_ && mounted()) setState([&] { pressed_ = pressed; });
  }

  bool pressed_ = false;
  bool focused_ = false;
};

}  // namespace

std::unique_ptr<tk::State> PressSurface::createState() const { return std::make_unique<PressSurfaceState>(); }

// ---- the hover zoom ----

std::unique_ptr<tk::State> HoverZoom::createState() const { return std::make_unique<HoverZoomState>(); }

// Made on first use, so an item that is never zoomed has no controller. The listener captures this
// directly, which is why dispose has to remove it.
tk::AnimationController& HoverZoomState::controller() {
  if (!controller_) {
    controller_ = std::make_shared<tk::AnimationController>(widget().duration, tk::curves::easeOut);
    controllerListener_ = controller_->addListener([this] {
      if (controller_->rawValue() == 0 && !controller_->isAnimating()) onStatus();
    });
  }
  return *controller_;
}

double HoverZoomState::currentScale() const {
  const double t = controller_ ? controller_->value() : 0;
  // With a scale of 1.5 and an eased value of 0.5 this is 1.25; before any zoom it is 1.
  return 1 + (widget().scale - 1) * t;
}

void HoverZoomState::initState() {
  if (widget().active) syncAfterFrame();
}

void HoverZoomState::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  if (controller_) controller_->setDuration(widget().duration);
  if (static_cast<const HoverZoom&>(oldWidget).active != widget().active) syncAfterFrame();
}

void HoverZoomState::dispose() {
  if (!controller_) return;
  // The listener goes first, so that stopping the animation cannot call back into a state being
  // disposed.
  controller_->removeListener(controllerListener_);
  controller_->stop();
  controller_.reset();
}

void HoverZoomState::syncAfterFrame() {
  // The callback may outlive this state, so it holds only a weak reference. It reads the active
  // flag when it runs, so several callbacks queued in one frame all apply the latest value.
  std::weak_ptr<tk::State> self = weak_from_this();
  tk::WidgetsBinding::instance().addPostFrameCallback([self](tk::Micros) {
    if (const auto state = std::static_pointer_cast<HoverZoomState>(self.lock())) state->sync();
  });
}

void HoverZoomState::sync() {
  if (!mounted()) return;
  if (!widget().active) {
    controller().reverse();
    // Already at the start: nothing runs, so nothing would report it.
    if (!controller().isAnimating()) onStatus();
    return;
  }
  // If the pointer returns during the zoom out, the overlay is still showing: the measured size is
  // kept and the animation simply turns round.
  if (!overlay_->isShowing()) {
    const auto* box = dynamic_cast<const tk::RenderBox*>(childKey_->currentRenderObject());
    // Without a laid-out box there is no size to hold in place, so the zoom does not start.
    if (box == nullptr || !box->hasSize()) return;
    const tk::Size size = box->size();
    // The size has to be known when the overlay's builder runs, because buildZoomed returns
    // nothing without it.
    setState([&] {
      placeholder_ = size;
      visible_ = viewport_clip::visibleViewportRect(context(), *box);
    });
    overlay_->show();
  }
  controller().forward();
}

void HoverZoomState::onStatus() {
  // Both callers have created the controller before they get here. The value check lets the child
  // return only once it is fully zoomed out, so it does not jump in size.
  if (!mounted() || !overlay_->isShowing() || controller_->rawValue() != 0) return;
  setState([&] { placeholder_.reset(); });
  overlay_->hide();
}

tk::WidgetPtr HoverZoomState::build(tk::BuildContext&) {
  // While zoomed the child stays laid out in place but is not painted there,
  // so that zooming neither lays out nor rebuilds the bar around it.
  tk::WidgetPtr inPlace =
      tk::make<HoverAnchor>(link_, placeholder_.has_value(), tk::make<tk::KeyedSubtree>(widget().child, childKey_));
  std::weak_ptr<tk::State> self = weak_from_this();
  return tk::make<tk::OverlayPortal>(
      overlay_,
      [self](tk::BuildContext& context) -> tk::WidgetPtr {
        const auto state = std::static_pointer_cast<HoverZoomState>(self.lock());
        if (!state || !state->mounted()) return nullptr;
        return state->buildZoomed(context);
      },
      std::move(inPlace));
}

tk::WidgetPtr HoverZoomState::buildZoomed(tk::BuildContext&) {
  if (!placeholder_ || !controller_) return nullptr;
  const tk::Size size = *placeholder_;
  // The follower's box holds the whole enlarged child: what a layer draws
  // left of or above its origin is lost.
  const double grow = std::max(0.0, widget().scale - 1) / 2;
  // The extra room on each side, rounded up so that the box is never too small. A 24 x 20 child at
  // scale 1.5 grows by 6 and 5 on each side, which gives a 36 x 30 box.
  const tk::Offset margin(std::ceil(size.width * grow), std::ceil(size.height * grow));
  std::weak_ptr<tk::State> self = weak_from_this();
  tk::WidgetPtr zoomed = tk::make<tk::ListenableBuilder>(controller_, [self](tk::BuildContext&) -> tk::WidgetPtr {
    const auto state = std::static_pointer_cast<HoverZoomState>(self.lock());
    if (!state || !state->mounted()) return nullptr;
    const double factor = state->currentScale();
    // The same child widget is in the tree twice while zoomed, here and unpainted in its place, so
    // it must bear being built twice.
    return tk::make<tk::Transform>(tk::Matrix::scaling(factor, factor), state->widget().child, tk::Alignment::center());
  });
  zoomed = tk::make<tk::Padding>(tk::EdgeInsets{margin.dx, margin.dy, margin.dx, margin.dy},
                                 tk::make<tk::SizedBox>(size.width, size.height, std::move(zoomed)));
  // Measured again on each build, as scrolling may have moved the item since the zoom began; if
  // the box cannot be measured, the last rectangle stays in use.
  const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
  if (box != nullptr && box->attached() && box->hasSize())
    visible_ = viewport_clip::visibleViewportRect(context(), *box);
  // The rectangle is relative to the in-place box, while the clip's origin lies one margin further
  // left and up; the shift makes up for that.
  if (visible_) zoomed = tk::make<FixedRectClip>(visible_->shift(margin), std::move(zoomed));
  // Each step of the zoom repaints the zoomed child alone.
  zoomed = tk::make<tk::RepaintBoundary>(tk::make<tk::IgnorePointer>(std::move(zoomed)));
  // The negative offset cancels the margin, so the child's unscaled box lies exactly over the
  // place it left.
  return tk::make<tk::CompositedTransformFollower>(
      link_, tk::make<tk::SizedBox>(size.width + 2 * margin.dx, size.height + 2 * margin.dy, std::move(zoomed)),
      tk::CompositedTransformFollower::Config{.offset = tk::Offset(-margin.dx, -margin.dy)});
}

}  // namespace kestrel
