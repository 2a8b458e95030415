// Drag recognisers: horizontal, vertical and pan (any direction). A drag
// wins once the pointer moved past the slop along its axis (a mouse needs
// far less than a finger), then reports start, updates and the end with the
// release velocity (zero unless it is a fling).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "toolkit/gestures/recognizer.h"
#include "toolkit/gestures/velocity_tracker.h"

namespace tk {

// Where a drag says it started: where the pointer went down, or where it
// had moved far enough to win.
enum class DragStartBehavior { down, start };

struct DragDownDetails {
  Offset globalPosition;
  Offset localPosition;
};

struct DragStartDetails {
  Micros sourceTimeStamp = 0;
  Offset globalPosition;
  Offset localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};

struct DragUpdateDetails {
  Micros sourceTimeStamp = 0;
  Offset delta;  // along the axis for horizontal and vertical drags
  std::optional<double> primaryDelta;
  Offset globalPosition;
  Offset localPosition;
};

struct DragEndDetails {
  Offset velocity;
  std::optional<double> primaryVelocity;
};

enum class DragAxis { horizontal, vertical, free };

class DragGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  DragGestureRecognizer(DragAxis axis, std::optional<std::set<PointerDeviceKind>> supportedDevices);
  ~DragGestureRecognizer() override;

  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  std::function<void(const DragDownDetails&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(std::int64_t pointer) override;
  void rejectGesture(std::int64_t pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(std::int64_t pointer) override;

 private:
  enum class State { ready, possible, accepted };

  Offset alongAxis(Offset offset) const;
  std::optional<double> primaryValue(Offset offset) const;
  bool hasSufficientDistance(PointerDeviceKind kind) const;
  void giveUpPointer(std::int64_t pointer);
  void checkEnd(std::int64_t pointer);

  DragAxis axis_;
  State state_ = State::ready;
  Offset initialGlobal_;
  Offset initialLocal_;
  Offset lastGlobal_;
  Offset lastLocal_;
  Offset pendingGlobal_;
  Offset pendingLocal_;
  Micros lastPendingTime_ = 0;
  PointerDeviceKind pendingKind_ = PointerDeviceKind::mouse;
  std::int64_t initialButtons_ = 0;
  std::map<std::int64_t, VelocityTracker> velocityTrackers_;
};

struct HorizontalDragGestureRecognizer : DragGestureRecognizer {
  explicit HorizontalDragGestureRecognizer(std::optional<std::set<PointerDeviceKind>> devices = std::nullopt)
      : DragGestureRecognizer(DragAxis::horizontal, std::move(devices)) {}
};
struct VerticalDragGestureRecognizer : DragGestureRecognizer {
  explicit VerticalDragGestureRecognizer(std::optional<std::set<PointerDeviceKind>> devices = std::nullopt)
      : DragGestureRecognizer(DragAxis::vertical, std::move(devices)) {}
};
struct PanGestureRecognizer : DragGestureRecognizer {
  explicit PanGestureRecognizer(std::optional<std::set<PointerDeviceKind>> devices = std::nullopt)
      : DragGestureRecognizer(DragAxis::free, std::move(devices)) {}
};

}  // namespace tk
