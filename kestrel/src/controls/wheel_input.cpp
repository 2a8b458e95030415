/*
 * Turns one pointer scroll into at most one event per axis. wheelEvents takes its delta from
 * wheelDelta and asks that axis's WheelTravel for whole lines, which carries the unused travel to
 * the next report. Without a gesture each report is rounded alone by wheelLines.
 */
#include "kestrel/src/controls/wheel_input.h"

#include <cmath>

#include "kestrel/src/config/swt_round.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

namespace {
constexpr double kLine = 40;
}

std::int64_t WheelTravel::report(tk::Micros timeStamp, bool reset, double travel) {
  const std::optional<tk::Micros> previous = lastTime_;
  lastTime_ = timeStamp;
  if (reset || !previous || timeStamp - *previous > 100'000) {
    remainder_ = 0;
    return wheel_input::wheelLines(travel);
  }
  // A change of direction drops the carry, so old travel does not hold back the new.
  if (remainder_ != 0 && (remainder_ > 0) != (travel > 0)) remainder_ = 0;
  const double total = remainder_ + travel;
  // Truncation keeps the remainder's sign. With nothing carried, a travel of 30 gives 0 lines and
  // leaves 30; another 30 makes 60, giving 1 line and leaving 20.
  const double lines = std::trunc(total / kLine);
  remainder_ = total - lines * kLine;
  return swtRound(lines);
}

namespace wheel_input {

tk::Offset wheelDelta(const tk::PointerEvent& event) {
  const tk::Offset d = event.scrollDelta;
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  if (d.dx == 0 && keyboard.isShiftPressed() && !keyboard.isControlPressed()) return tk::Offset{d.dy, 0};
  return d;
}

std::int64_t wheelLines(double travel) {
  const std::int64_t lines = swtRound(travel / kLine);
  if (lines != 0) return lines;
  return travel > 0 ? 1 : -1;
}

std::vector<VEvent> wheelEvents(const tk::PointerEvent& event, WheelGesture* gesture, std::int64_t stateMask) {
  const bool trackpad = event.kind == tk::PointerDeviceKind::trackpad;
  const tk::Offset d = wheelDelta(event);
  const tk::Offset local = event.localPosition();
  std::vector<VEvent> out;
  const auto add = [&](double v, WheelTravel* travel, std::int64_t type) {
    if (v == 0 || !std::isfinite(v)) return;
    // Large wheel deltas start afresh and so give at least one line; smaller ones add up and may
    // yield no event yet.
    const bool reset = !trackpad && std::abs(v) >= 4;
    const std::int64_t lines = travel ? travel->report(event.timeStamp, reset, v) : wheelLines(v);
    if (lines == 0) return;
    VEvent& e = out.emplace_back();
    e.type = type;
    e.x = swtRound(local.dx);
    e.y = swtRound(local.dy);
    // For a wheel the line count only decides whether an event is sent. A fresh trackpad travel of
    // 80 gives -2.
    e.count = trackpad ? -lines : (v > 0 ? -3 : 3);
    e.stateMask = stateMask;
  };
  add(d.dy, gesture ? &gesture->vertical : nullptr, kMouseVerticalWheel);
  add(d.dx, gesture ? &gesture->horizontal : nullptr, kMouseHorizontalWheel);
  return out;
}

}  // namespace wheel_input

}  // namespace kestrel
