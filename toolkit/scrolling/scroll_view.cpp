#include "toolkit/scrolling/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

namespace {

// Lays its child out unbounded along the axis, shows the part at the
// position's offset and clips the rest. The offset moves by repaint alone.
class RenderScrollViewport final : public RenderBox {
 public:
  RenderScrollViewport(Axis axis, std::shared_ptr<ScrollPosition> position) : axis_(axis) { setPosition(position); }
  ~RenderScrollViewport() override { setPosition(nullptr); }
  std::size_t maxChildren() const override { return 1; }
  // A scroll repaints the view's own layer, not its surroundings.
  bool isRepaintBoundary() const override { return true; }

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
    const BoxConstraints inner = vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                                          : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight};
    ch->layout(inner, true);
    setSize(c.constrain(ch->size()));
    const double viewport = vertical ? size().height : size().width;
    maxExtent_ = std::max(0.0, (vertical ? ch->size().height : ch->size().width) - viewport);
    placeChild();
    // Listeners of the position may rebuild: tell them after this frame.
    std::weak_ptr<ScrollPosition> weak = position_;
    const double max = maxExtent_;
    WidgetsBinding::instance().addPostFrameCallback([weak, viewport, max](Micros) {
      if (const auto p = weak.lock()) p->applyMetrics(viewport, max);
    });
  }
  Size computeDryLayout(const BoxConstraints& c) override {
    RenderBox* ch = child();
    if (ch == nullptr) return c.constrain({0, 0});
    const bool vertical = axis_ == Axis::vertical;
    return c.constrain(ch->getDryLayout(vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                                                 : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight}));
  }

 private:
  double pixels() const { return position_ ? std::clamp(position_->pixels(), 0.0, maxExtent_) : 0; }
  void placeChild() {
    if (RenderBox* ch = child()) {
      const double p = pixels();
      ch->parentDataAs<BoxParentData>().offset = axis_ == Axis::vertical ? Offset{0, -p} : Offset{-p, 0};
    }
  }
  void setPosition(std::shared_ptr<ScrollPosition> position) {
    if (position == position_) return;
    if (position_) position_->removeListener(listener_);
    position_ = std::move(position);
    if (position_) {
      listener_ = position_->addListener([this] {
        placeChild();
        markNeedsPaint();
      });
    }
    markNeedsLayout();
  }

  Axis axis_;
  std::shared_ptr<ScrollPosition> position_;
  ListenerId listener_ = 0;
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
  void didChangeDependencies() override { attach(); }
  void didUpdateWidget(const StatefulWidget&) override { attach(); }
  void dispose() override {
    if (controller_) controller_->detach(position_);
    controller_.reset();
  }

  WidgetPtr build(BuildContext&) override {
    Listener::Callbacks callbacks;
    std::weak_ptr<ScrollPosition> weak = position_;
    const Axis axis = widget().axis;
    const auto scrollBy = [weak, axis](Offset delta) {
      const auto p = weak.lock();
      if (!p) return false;
      // A plain wheel scrolls a horizontal view too.
      const double d = axis == Axis::vertical ? delta.dy : (delta.dx != 0 ? delta.dx : delta.dy);
      return d != 0 && p->jumpTo(p->pixels() + d);
    };
    callbacks.onPointerSignal = [weak, scrollBy, axis](const PointerEvent& e) {
      const auto p = weak.lock();
      if (!p || p->maxScrollExtent() <= 0) return;
      const double d = axis == Axis::vertical ? e.scrollDelta.dy : e.scrollDelta.dx + e.scrollDelta.dy;
      if (d == 0) return;
      PointerDispatcher::instance().pointerSignalResolver().registerSignal(
          e, [scrollBy](const PointerEvent& signal) { scrollBy(signal.scrollDelta); });
    };
    callbacks.onPointerPanZoomUpdate = [scrollBy](const PointerEvent& e) {
      scrollBy(Offset{-e.panDelta.dx, -e.panDelta.dy});
    };
    // Views nested inside take no controller from outside this one.
    return make<Listener>(std::move(callbacks),
                          make<ScrollViewport>(axis, position_, make<PrimaryScrollController>(nullptr, widget().child)),
                          HitTestBehavior::opaque);
  }

 private:
  void attach() {
    auto wanted = widget().controller;
    if (!wanted && mounted()) wanted = PrimaryScrollController::maybeOf(context());
    if (wanted == controller_) return;
    if (controller_) controller_->detach(position_);
    controller_ = std::move(wanted);
    if (controller_) controller_->attach(position_);
  }

  std::shared_ptr<ScrollController> controller_;
};

}  // namespace

std::shared_ptr<ScrollController> PrimaryScrollController::maybeOf(BuildContext& context) {
  const auto* found = context.dependOnInheritedWidgetOfExactType<PrimaryScrollController>();
  return found == nullptr ? nullptr : found->controller;
}

std::unique_ptr<State> ScrollView::createState() const { return std::make_unique<ScrollViewStateImpl>(); }

RenderBox* ScrollViewState::viewportBox() const {
  if (!mounted()) return nullptr;
  auto* box = dynamic_cast<RenderBox*>(context().renderObject());
  return box != nullptr && box->hasSize() ? box : nullptr;
}

ScrollViewState* ScrollViewState::of(BuildContext& context) {
  return context.findAncestorStateOfType<ScrollViewState>();
}

}  // namespace tk
