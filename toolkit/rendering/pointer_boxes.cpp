#include "toolkit/rendering/pointer_boxes.h"

namespace tk {

bool RenderProxyBoxWithHitTestBehavior::hitTest(HitTestResult& result, Offset position) {
  if (!paintBounds().contains(position)) return false;
  const bool hit = hitTestChildren(result, position) || hitTestSelf(position);
  if (hit || behavior_ == HitTestBehavior::translucent) addToPath(result);
  return hit;
}

void RenderPointerListener::handleEvent(const PointerEvent& event, const HitTestEntry& entry) {
  listener_.handleEvent(event, entry);
}

void RenderMouseRegion::dispose() {
  // A region being torn down is no longer under any pointer.
  annotation_.validForMouseTracker = false;
  RenderProxyBoxWithHitTestBehavior::dispose();
}

}  // namespace tk
