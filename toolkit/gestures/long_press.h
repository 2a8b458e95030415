// Long-press recogniser: wins once the primary pointer stayed within the
// slop for kLongPressTimeout, then reports moves and the end.
#pragma once

#include <functional>

#include "toolkit/gestures/recognizer.h"

namespace tk {

struct LongPressDetails {
  Offset globalPosition;
  Offset localPosition;
};

class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(Micros duration = kLongPressTimeout,
                                      std::optional<std::set<PointerDeviceKind>> supportedDevices = std::nullopt);

  std::function<void(const LongPressDetails&)> onLongPressStart;
  std::function<void()> onLongPress;
  std::function<void(const LongPressDetails&)> onLongPressMoveUpdate;
  std::function<void(const LongPressDetails&)> onLongPressEnd;
  std::function<void()> onLongPressUp;
  std::function<void()> onLongPressCancel;

  bool isPointerAllowed(const PointerEvent& down) const override;
  // Winning the arena early (alone in it, or by a sweep) is no long press:
  // only the deadline makes one, so the timer keeps running.
  void acceptGesture(std::int64_t) override {}
  void rejectGesture(std::int64_t pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  bool accepted_ = false;
  bool pending_ = false;
  PointerEventPtr down_;
};

}  // namespace tk
