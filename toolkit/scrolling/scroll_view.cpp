/*
 * Builds a single-child scroll view from three layers: the state wraps a viewport widget in wheel
 * and pan handling, the widget hands axis and position to a render box, and the box lays out and
 * clips the child. The ScrollPosition is the shared link: input moves it, the box listens to it
 * and repaints. Extents flow the other way, from layout back to the position once the frame is
 * done.
 */
#include "toolkit/scrolling/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/binding.h"

namespace tk {

namespace {

// Lays its child out unbounded along the axis, shows the part at the
// position's offset and clips the rest. The offset moves by repaint alone.
class RenderScrollViewport final : public RenderScrollableBox {
 public:
  RenderScrollViewport(Axis axis, std::shared_ptr<ScrollPosition> position) : axis_(axis) {
    setPosition(std::move(position));
  }
  std::size_t maxChildren() const override { return 1; }

  // Runs on each widget update. Only a changed axis or a different position asks for layout, so an
  // ordinary rebuild costs none here.
  void set(Axis axis, std::shared_ptr<ScrollPosition> position) {
    if (axis != axis_) {
      axis_ = axis;
      markNeedsLayout();
    }
    setPosition(std::move(position));
  }

  void paint(PaintingContext& context, Offset offset) override {
    RenderBox* c = child();
    if (c == nullptr) return;
    placeChild();
    context.pushClipRect(needsCompositing(), offset, paintBounds(),
                         [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); });
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    RenderBox* ch = child();
    if (ch == nullptr) {
      setSize(c.constrain({0, 0}));
      return;
    }
    const bool vertical = axis_ == Axis::vertical;
    // The cross axis keeps the parent's limits and the scroll axis runs from 0 to infinity, so the
    // child takes its natural length.
    const BoxConstraints inner = vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                                          : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight};
    ch->layout(inner, true);
    setSize(c.constrain(ch->size()));
    const double viewport = vertical ? size().height : size().width;
    // A child 1000 high under a maximum of 400 gives a viewport of 400 and an extent of 600. A
    // child shorter than the viewport gives 0, never a negative extent.
    maxExtent_ = std::max(0.0, (vertical ? ch->size().height : ch->size().width) - viewport);
    // Must follow the new maxExtent_, which pixels() clamps against.
    placeChild();
    // Listeners of the position may rebuild: tell them after this frame.
    std::weak_ptr<ScrollPosition> weak = position();
    const double max = maxExtent_;
    WidgetsBinding::instance().addPostFrameCallback([weak, viewport, max](Micros) {
      if (const auto p = weak.lock()) p->applyMetrics(viewport, max);
    });
  }
  // Uses the same child constraints as performLayout; the two must change together or the dry size
  // would differ from the real one.
  Size computeDryLayout(const BoxConstraints& c) override {
    RenderBox* ch = child();
    if (ch == nullptr) return c.constrain({0, 0});
    const bool vertical = axis_ == Axis::vertical;
    return c.constrain(ch->getDryLayout(vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                                                 : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight}));
  }

 private:
  // The position learns new extents only after the frame, so it can briefly lie past the end: at
  // 700 with an extent now 600, the child is drawn at 600.
  double pixels() const { return position() ? std::clamp(position()->pixels(), 0.0, maxExtent_) : 0; }
  void placeChild() {
    if (RenderBox* ch = child()) {
      const double p = pixels();
      ch->parentDataAs<BoxParentData>().offset = axis_ == Axis::vertical ? Offset{0, -p} : Offset{-p, 0};
    }
  }
  // A scroll repaints the view's own layer alone.
  void positionChanged() override {
    placeChild();
    markNeedsPaint();
  }

  Axis axis_;
  double maxExtent_ = 0;
};

class ScrollViewport final : public SingleChildRenderObjectWidget {
 public:
  ScrollViewport(Axis axis, std::shared_ptr<ScrollPosition> position, WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), axis_(axis), position_(std::move(position)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderScrollViewport>(axis_, position_);
  }
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderScrollViewport&>(renderObject).set(axis_, position_);
  }

 private:
  Axis axis_;
  std::shared_ptr<ScrollPosition> position_;
};

class ScrollViewStateImpl final : public ScrollViewState {
 public:
  WidgetPtr build(BuildContext&) override {
    // position_ belongs to the state, so the offset survives a replaced widget.
    return scrollable(make<ScrollViewport>(widget().axis, position_, widget().child),
                      widget().wheel == ScrollView::Wheel::scrolls);
  }

 protected:
  std::shared_ptr<ScrollController> widgetController() const override { return widget().controller; }
};

}  // namespace

std::unique_ptr<State> ScrollView::createState() const { return std::make_unique<ScrollViewStateImpl>(); }

}  // namespace tk
