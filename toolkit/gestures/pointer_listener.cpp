/*
 * Maps each pointer event type to one optional callback and calls it with the event exactly as it
 * was received.
 */
#include "toolkit/gestures/pointer_listener.h"

namespace tk {

void PointerListener::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  // Points at the chosen member, so no std::function is copied per event.
  const Callback* callback = nullptr;
  switch (event.type) {
    case PointerEventType::down: callback = &onPointerDown; break;
    case PointerEventType::move: callback = &onPointerMove; break;
    case PointerEventType::up: callback = &onPointerUp; break;
    case PointerEventType::cancel: callback = &onPointerCancel; break;
    case PointerEventType::hover: callback = &onPointerHover; break;
    case PointerEventType::scroll: callback = &onPointerSignal; break;
    case PointerEventType::panZoomStart: callback = &onPointerPanZoomStart; break;
    case PointerEventType::panZoomUpdate: callback = &onPointerPanZoomUpdate; break;
    case PointerEventType::panZoomEnd: callback = &onPointerPanZoomEnd; break;
    // These two have no callback, so the pointer stays null.
    case PointerEventType::added:
    case PointerEventType::removed: break;
  }
  // Two checks: no callback for this type, or one that was left unset.
  if (callback != nullptr && *callback) (*callback)(event);
}

}  // namespace tk
