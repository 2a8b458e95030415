// The one entry for pointer input, real and synthetic alike:
// handlePointerEvent hit-tests the event (through the hook the view tree
// installs), sends it along the hit path innermost first with the same
// original event object, then to the pointer router, and drives the gesture
// arena (closed after a down, swept after an up) and the signal resolver.
// Mouse events then update the mouse tracker with what is under the pointer.
// One per engine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "toolkit/gestures/arena.h"
#include "toolkit/gestures/hit_test.h"
#include "toolkit/gestures/mouse_tracker.h"
#include "toolkit/gestures/pointer_router.h"
#include "toolkit/gestures/pointer_signal_resolver.h"

namespace tk {

class PointerDispatcher : public HitTestTarget {
 public:
  // Fills the result for a global position in a view.
  using HitTester = std::function<void(HitTestResult& result, Offset position, std::int64_t viewId)>;

  // The current engine's dispatcher.
  static PointerDispatcher& instance();

  void setHitTester(HitTester hitTester) { hitTester_ = std::move(hitTester); }

  void handlePointerEvent(const PointerEventPtr& event);

  PointerRouter& pointerRouter() { return router_; }
  GestureArenaManager& gestureArena() { return arena_; }
  PointerSignalResolver& pointerSignalResolver() { return signalResolver_; }
  MouseTracker& mouseTracker() { return mouseTracker_; }
  // Hit-tests every connected mouse again where it is (after a frame).
  void updateMouseDevices();

  // The last target of every hit path.
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;

 private:
  // The path hit-tested for this event where it is, if one was.
  std::optional<HitTestResult> route(const PointerEventPtr& original);
  void dispatchEvent(const PointerEventPtr& event, const HitTestResult* result);
  HitTestResult hitTest(const PointerEvent& event);

  HitTester hitTester_;
  PointerRouter router_;
  GestureArenaManager arena_;
  PointerSignalResolver signalResolver_;
  MouseTracker mouseTracker_;
  std::unordered_map<std::int64_t, HitTestResult> hitTests_;
};

}  // namespace tk
