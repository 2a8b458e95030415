/*
 * Holds the behaviour shared by scrollables: finding and attaching a controller, turning wheel and
 * pan input into jumps of the position, and keeping a render box subscribed to that position. The
 * state owns the position and attaches it to at most one controller at a time. Input closures hold
 * the position weakly, so they do nothing once it is gone.
 */
#include "toolkit/scrolling/scrollable.h"

#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

std::shared_ptr<ScrollController> PrimaryScrollController::maybeOf(BuildContext& context) {
  const auto* found = context.dependOnInheritedWidgetOfExactType<PrimaryScrollController>();
  return found == nullptr ? nullptr : found->controller;
}

RenderBox* ScrollableState::viewportBox() const {
  if (!mounted()) return nullptr;
  auto* box = dynamic_cast<RenderBox*>(context().renderObject());
  return box != nullptr && box->hasSize() ? box : nullptr;
}

ScrollableState* ScrollableState::of(BuildContext& context) {
  return context.findAncestorStateOfType<ScrollableState>();
}

void ScrollableState::dispose() {
  if (controller_) controller_->detach(position_);
  controller_.reset();
}

// The widget's own controller wins over the inherited one. Runs again on dependency and widget
// changes, so an unchanged controller must return early and a changed one is detached before the
// next is attached.
void ScrollableState::attachController() {
  auto wanted = widgetController();
  if (!wanted && mounted()) wanted = PrimaryScrollController::maybeOf(context());
  if (wanted == controller_) return;
  if (controller_) controller_->detach(position_);
  controller_ = std::move(wanted);
  if (controller_) controller_->attach(position_);
}

RenderScrollableBox::~RenderScrollableBox() {
  // The listener captures this, and the shared position may outlive the box.
  if (position_) position_->removeListener(listener_);
}

void RenderScrollableBox::setPosition(std::shared_ptr<ScrollPosition> position) {
  if (position == position_) return;
  if (position_) position_->removeListener(listener_);
  position_ = std::move(position);
  if (position_) listener_ = position_->addListener([this] { positionChanged(); });
  // A new position has no metrics from this box yet; layout supplies them.
  markNeedsLayout();
}

WidgetPtr ScrollableState::scrollable(WidgetPtr viewport, bool wheel) const {
  Listener::Callbacks callbacks;
  std::weak_ptr<ScrollPosition> weak = position_;
  const Axis axis = this->axis();
  const auto scrollBy = [weak, axis](Offset delta) {
    const auto p = weak.lock();
    if (!p) return false;
    // A plain wheel scrolls a horizontal scrollable too.
    const double d = axis == Axis::vertical ? delta.dy : (delta.dx != 0 ? delta.dx : delta.dy);
    return d != 0 && p->jumpTo(p->pixels() + d);
  };
  callbacks.onPointerSignal = [weak, scrollBy, axis](const PointerEvent& e) {
    const auto p = weak.lock();
    // With nothing to scroll the signal is not claimed, which leaves it to an enclosing
    // scrollable.
    if (!p || p->maxScrollExtent() <= 0) return;
    const double d = axis == Axis::vertical ? e.scrollDelta.dy : e.scrollDelta.dx + e.scrollDelta.dy;
    if (d == 0) return;
    PointerDispatcher::instance().pointerSignalResolver().registerSignal(
        e, [scrollBy](const PointerEvent& signal) { scrollBy(signal.scrollDelta); });
  };
  // Only the wheel handler is dropped; pans still move the position.
  if (!wheel) callbacks.onPointerSignal = nullptr;
  callbacks.onPointerPanZoomUpdate = [scrollBy](const PointerEvent& e) {
    // The content follows the fingers: a pan of 10 down scrolls by -10.
    scrollBy(Offset{-e.panDelta.dx, -e.panDelta.dy});
  };
  // The null controller stops maybeOf lookups from inside at this point.
  return make<Listener>(std::move(callbacks), make<PrimaryScrollController>(nullptr, std::move(viewport)),
                        HitTestBehavior::opaque);
}

}  // namespace tk
