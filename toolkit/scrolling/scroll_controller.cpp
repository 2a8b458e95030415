/*
 * Holds a view's scroll offset with its extents and passes changes on to listeners. Jumps,
 * animation steps and applyMetrics notify at once, while correctBy and the two apply...Dimension
 * calls change the values silently and leave notifying to the caller. In a layout the viewport
 * dimension goes first and the content second, because the content call ends a pending correction.
 * A controller listens to each attached position and repeats its notices as its own.
 */
#include "toolkit/scrolling/scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace tk {

ScrollPosition::ScrollPosition() = default;

// The animation's listener captures this position, so it is removed before the position goes.
ScrollPosition::~ScrollPosition() { stopAnimation(); }

void ScrollPosition::stopAnimation() {
  if (!animation_) return;
  animation_->stop();
  animation_->removeListener(animationListener_);
  animation_.reset();
}

bool ScrollPosition::jumpTo(double pixels) {
  stopAnimation();
  if (!std::isfinite(pixels)) return false;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  const double clamped = std::clamp(pixels, minExtent_, std::max(minExtent_, maxExtent_));
  if (clamped == pixels_) return false;
  pixels_ = clamped;
  notifyListeners();
  return true;
}

void ScrollPosition::applyMetrics(double viewportDimension, double maxScrollExtent) {
  const double max = std::isfinite(maxScrollExtent) ? std::max(0.0, maxScrollExtent) : 0.0;
  const double clamped = std::clamp(pixels_, 0.0, max);
  if (laidOut_ && viewportDimension == viewport_ && max == maxExtent_ && clamped == pixels_) return;
  laidOut_ = true;
  hasViewport_ = true;
  viewport_ = viewportDimension;
  maxExtent_ = max;
  pixels_ = clamped;
  notifyListeners();
}

void ScrollPosition::correctBy(double delta) {
  if (!std::isfinite(delta) || delta == 0) return;
  pixels_ += delta;
  // Stays set until applyContentDimensions, so both dimension calls refuse once after a
  // correction.
  corrected_ = true;
}

bool ScrollPosition::applyViewportDimension(double dimension) {
  const double d = std::isfinite(dimension) ? std::max(0.0, dimension) : 0.0;
  const bool same = hasViewport_ && d == viewport_;
  hasViewport_ = true;
  viewport_ = d;
  return same && !corrected_;
}

bool ScrollPosition::applyContentDimensions(double minScrollExtent, double maxScrollExtent) {
  const double lo = std::isfinite(minScrollExtent) ? minScrollExtent : 0.0;
  const double hi = std::isfinite(maxScrollExtent) ? std::max(lo, maxScrollExtent) : lo;
  const bool same = laidOut_ && lo == minExtent_ && hi == maxExtent_;
  laidOut_ = true;
  minExtent_ = lo;
  maxExtent_ = hi;
  // An animation runs on to its target; only a resting offset is clamped.
  const double clamped = isAnimating() ? pixels_ : std::clamp(pixels_, lo, hi);
  const bool moved = clamped != pixels_;
  pixels_ = clamped;
  // If the maximum shrinks from 600 to 300 at an offset of 500, the offset becomes 300 and the
  // answer is false; the same call again answers true.
  const bool accepted = same && !moved && !corrected_;
  corrected_ = false;
  return accepted;
}

void ScrollPosition::animateTo(double to, Micros duration, Curve curve) {
  stopAnimation();
  // A target that is not finite still stops the running animation but starts none.
  if (!std::isfinite(to)) return;
  if (duration <= 0) {
    jumpTo(to);
    return;
  }
  animateFrom_ = pixels_;
  animateTo_ = to;
  animation_ = std::make_unique<AnimationController>(duration, std::move(curve));
  animationListener_ = animation_->addListener([this] {
    const bool done = !animation_->isAnimating();
    // From 100 to 300, a curve value of 0.25 gives 150.
    double next = animateFrom_ + (animateTo_ - animateFrom_) * animation_->value();
    // Before the first layout the extents are both 0 and would pin the offset there, so until then
    // only the last step is clamped.
    if (done || laidOut_) next = std::clamp(next, minExtent_, std::max(minExtent_, maxExtent_));
    if (next != pixels_) {
      pixels_ = next;
      notifyListeners();
    }
  });
  animation_->forward();
}

ScrollController::~ScrollController() {
  // Positions are shared and may outlive the controller, whose listeners capture it.
  for (size_t i = 0; i < positions_.size(); ++i) positions_[i]->removeListener(listeners_[i]);
}

void ScrollController::jumpTo(double pixels) {
  for (const auto& p : positions_) p->jumpTo(pixels);
}

void ScrollController::attach(std::shared_ptr<ScrollPosition> position) {
  if (!position || std::find(positions_.begin(), positions_.end(), position) != positions_.end()) return;
  // listeners_ and positions_ run in parallel: the same index belongs to the same position in
  // both, and detach relies on it.
  listeners_.push_back(position->addListener([this] { notifyListeners(); }));
  positions_.push_back(std::move(position));
  notifyListeners();
}

void ScrollController::detach(const std::shared_ptr<ScrollPosition>& position) {
  const auto it = std::find(positions_.begin(), positions_.end(), position);
  if (it == positions_.end()) return;
  const auto i = static_cast<size_t>(it - positions_.begin());
  // Done before the erase, since the argument may refer to the very entry in positions_ that is
  // removed.
  position->removeListener(listeners_[i]);
  listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
  positions_.erase(it);
  notifyListeners();
}

}  // namespace tk
