// Timing and distance thresholds of the recognisers (logical pixels,
// microseconds, pixels per second).
#pragma once

#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/pointer_event.h"

namespace tk {

inline constexpr Micros kPressTimeout = 100'000;
inline constexpr Micros kDoubleTapTimeout = 300'000;
inline constexpr Micros kDoubleTapMinTime = 40'000;
inline constexpr Micros kLongPressTimeout = 500'000;
inline constexpr double kTouchSlop = 18;
inline constexpr double kPanSlop = kTouchSlop * 2;
inline constexpr double kPrecisePointerHitSlop = 1;
inline constexpr double kPrecisePointerPanSlop = kPrecisePointerHitSlop * 2;
inline constexpr double kDoubleTapSlop = 100;
inline constexpr double kDoubleTapTouchSlop = kTouchSlop;
inline constexpr double kMinFlingDistance = kTouchSlop;
inline constexpr double kMinFlingVelocity = 50;
inline constexpr double kMaxFlingVelocity = 8000;

// A mouse is precise, so it starts drags after a short movement.
inline double computeHitSlop(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::mouse ? kPrecisePointerHitSlop : kTouchSlop;
}
inline double computePanSlop(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::mouse ? kPrecisePointerPanSlop : kPanSlop;
}

}  // namespace tk
