// Wheel and trackpad scrolling as SWT MouseWheel events. One line is 40
// logical pixels of travel; a wheel notch is always 3 lines (count -3 down
// or right, 3 up or left), trackpad travel is turned into whole lines per
// axis and control. Shift alone turns a vertical wheel into a horizontal one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/gestures/pointer_event.h"

namespace kestrel {

inline constexpr std::int64_t kMouseVerticalWheel = 37;
inline constexpr std::int64_t kMouseHorizontalWheel = 38;

class WheelTravel {
 public:
  // Whole lines of this report; a reset (a notch), a first report or one
  // after more than 100 ms starts afresh.
  std::int64_t report(tk::Micros timeStamp, bool reset, double travel);

 private:
  double remainder_ = 0;
  std::optional<tk::Micros> lastTime_;
};

struct WheelGesture {
  WheelTravel vertical;
  WheelTravel horizontal;
};

namespace wheel_input {

// The scroll delta, with Shift (without Control) making dy horizontal.
tk::Offset wheelDelta(const tk::PointerEvent& event);
// travel / 40 rounded, at least one line either way.
std::int64_t wheelLines(double travel);
// The vertical event first (when any), then the horizontal one.
std::vector<VEvent> wheelEvents(const tk::PointerEvent& event, WheelGesture* gesture, std::int64_t stateMask);
// One trackpad pan update as a scroll of the opposite delta, handed to the
// callback (a pan up scrolls down); nothing for a zero delta.
void panAsScroll(const tk::PointerEvent& update, const std::function<void(const tk::PointerEvent&)>& callback);

}  // namespace wheel_input

}  // namespace kestrel
