// Mouse regions and the tracker that tells them when a mouse enters and
// leaves. A region (MouseTrackerAnnotation) is a hit-test target; after
// each mouse event the dispatcher hands the tracker the regions under the
// pointer (from the hit path, innermost first), and the tracker calls
// onExit for regions left (innermost first) and onEnter for regions entered
// (outermost first), then picks the cursor: the innermost region's that
// does not defer, else the arrow. Hover reaches regions along the hit path.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "toolkit/gestures/hit_test.h"
#include "toolkit/services/mouse_cursor.h"

namespace tk {

class MouseTrackerAnnotation : public HitTestTarget {
 public:
  MouseTrackerAnnotation() : HitTestTarget(HitTestTargetKind::mouseRegion) {}

  std::function<void(const PointerEvent&)> onEnter;
  std::function<void(const PointerEvent&)> onExit;
  std::function<void(const PointerEvent&)> onHover;
  // Absent: the region defers to the regions below.
  std::optional<SystemMouseCursor> cursor;
  bool validForMouseTracker = true;

  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
};

class MouseTracker {
 public:
  using CursorSetter = std::function<void(std::int64_t device, SystemMouseCursor cursor)>;

  void setCursorSetter(CursorSetter setter) { cursorSetter_ = std::move(setter); }

  // After a mouse event went along its path; result holds what is under
  // the pointer now (ignored for a removed event).
  void updateWithEvent(const PointerEvent& event, const HitTestResult& result);

  // After a frame: the regions under each connected mouse may have moved
  // while the mouse did not; its last event is hit-tested again.
  void updateAllDevices(const std::function<HitTestResult(const PointerEvent&)>& hitTest);

  // Shows a cursor now, whatever the regions say (a drag whose pointer left
  // the window); the next update of the device decides again.
  void showCursor(std::int64_t device, SystemMouseCursor cursor) {
    if (cursorSetter_) cursorSetter_(device, cursor);
  }

  bool mouseIsConnected() const { return !devices_.empty(); }
  std::optional<SystemMouseCursor> cursorOf(std::int64_t device) const;

 private:
  struct Device {
    std::vector<HitTestEntry> annotations;  // innermost first
    SystemMouseCursor cursor = SystemMouseCursor::arrow;
    bool announced = false;
    PointerEventPtr lastEvent;
  };

  static std::vector<HitTestEntry> annotationsIn(const HitTestResult& result);
  void update(Device& device, const PointerEvent& event, const HitTestResult& result);

  std::map<std::int64_t, Device> devices_;
  CursorSetter cursorSetter_;
};

}  // namespace tk
