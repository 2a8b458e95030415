#include "toolkit/scrolling/scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace tk {

bool ScrollPosition::jumpTo(double pixels) {
  if (!std::isfinite(pixels)) return false;
  const double clamped = std::clamp(pixels, 0.0, maxExtent_);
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
  viewport_ = viewportDimension;
  maxExtent_ = max;
  pixels_ = clamped;
  notifyListeners();
}

ScrollController::~ScrollController() {
  for (size_t i = 0; i < positions_.size(); ++i) positions_[i]->removeListener(listeners_[i]);
}

void ScrollController::jumpTo(double pixels) {
  for (const auto& p : positions_) p->jumpTo(pixels);
}

void ScrollController::attach(std::shared_ptr<ScrollPosition> position) {
  if (!position || std::find(positions_.begin(), positions_.end(), position) != positions_.end()) return;
  listeners_.push_back(position->addListener([this] { notifyListeners(); }));
  positions_.push_back(std::move(position));
  notifyListeners();
}

void ScrollController::detach(const std::shared_ptr<ScrollPosition>& position) {
  const auto it = std::find(positions_.begin(), positions_.end(), position);
  if (it == positions_.end()) return;
  const auto i = static_cast<size_t>(it - positions_.begin());
  position->removeListener(listeners_[i]);
  listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
  positions_.erase(it);
  notifyListeners();
}

}  // namespace tk
