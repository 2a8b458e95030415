// The one entry for pointer input, real and synthetic alike:
// handlePointerEvent hit-tests the event (through the hook the view tree
// installs), sends it along the hit path innermost first with the same
// original event object, then to the pointer router, and drives the gesture
// arena (closed after a down, swept after an up) and the signal resolver.
// Mouse events then update the mouse tracker with what is under the pointer;
// a release where its press was takes the press's path again while that
// path still holds (nothing it rests on changed), instead of a new hit test.
// One per engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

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

  void setHitTester(HitTester hitTester) {
    hitTester_ = std::move(hitTester);
    ++hitTesterGeneration_;
  }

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
  // The path of a pointer that is down, and where it was hit-tested.
  // Shared, so that a target ending the sequence while the path is being
  // walked cannot take the path away, and a move takes no copy.
  struct Press {
    std::shared_ptr<const HitTestResult> result;
    Offset position;
    std::int64_t viewId = 0;
    std::uint64_t hitTesterGeneration = 0;
  };
  // The path that holds for this event where it is, if one is known.
  std::shared_ptr<const HitTestResult> route(const PointerEventPtr& original);
  void dispatchEvent(const PointerEventPtr& event, const HitTestResult* result);
  HitTestResult hitTest(const PointerEvent& event);
  // The event as a target with this transform sees it.
  PointerEventPtr localised(const PointerEventPtr& event, const Matrix& transform);

  HitTester hitTester_;
  // Moves on with each new hit tester: a path found by another serves no more.
  std::uint64_t hitTesterGeneration_ = 0;
  PointerRouter router_;
  GestureArenaManager arena_;
  PointerSignalResolver signalResolver_;
  MouseTracker mouseTracker_;
  std::unordered_map<std::int64_t, Press> hitTests_;
  // Transformed events handed out before; one that only this list holds
  // is taken again for the next target, so that a path of many transforms
  // allocates none.
  std::vector<std::shared_ptr<PointerEvent>> spares_;
};

}  // namespace tk
