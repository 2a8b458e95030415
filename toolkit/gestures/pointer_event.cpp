#include "toolkit/gestures/pointer_event.h"

namespace tk {

Offset PointerEvent::localDelta() const {
  if (!transform_) return delta;
  // Through two positions, so a translation does not move the delta.
  return transform_->mapPoint(position) - transform_->mapPoint(position - delta);
}

PointerEventPtr PointerEvent::transformed(const std::optional<Matrix>& transform) const {
  if (!transform) return originalPtr();
  auto copy = std::make_shared<PointerEvent>(static_cast<const PointerEventData&>(original()));
  copy->transform_ = transform;
  copy->original_ = originalPtr();
  return copy;
}

}  // namespace tk
