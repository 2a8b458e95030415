/*
 * Each run is a chain of one-shot frame callbacks: animateTo fixes the start, target and length,
 * then tick moves the raw value in a straight line and books the next frame until the target is
 * reached. The curve is applied only when value() is read, so raw_ stays linear. Stopping also
 * raises run_, which turns callbacks of earlier runs into no-ops.
 */
#include "toolkit/animation/animation_controller.h"

#include <algorithm>
#include <cmath>

#include "toolkit/widgets/binding.h"

namespace tk {

namespace curves {
double linear(double t) { return t; }
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
double easeOut(double t) {
  const double rest = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - rest * rest * rest;
}
}  // namespace curves

AnimationController::AnimationController(Micros duration, Curve curve)
    : duration_(std::max<Micros>(0, duration)), curve_(curve ? std::move(curve) : Curve(curves::linear)) {}

AnimationController::~AnimationController() { stop(); }

double AnimationController::value() const { return curve_(raw_); }

void AnimationController::stop() {
  ++run_;
  if (callbackId_ == 0) return;
  WidgetsBinding::instance().cancelFrameCallback(callbackId_);
  callbackId_ = 0;
}

void AnimationController::setValue(double raw) {
  stop();
  raw = std::clamp(raw, 0.0, 1.0);
  if (raw == raw_) return;
  raw_ = raw;
  notifyListeners();
}

void AnimationController::animateTo(double target) {
  target = std::clamp(target, 0.0, 1.0);
  stop();
  const double distance = std::abs(target - raw_);
  // Time scales with distance: with a duration of 300000 and raw_ at 0.75, animateTo(1) runs for
  // 75000.
  runDuration_ = static_cast<Micros>(std::llround(static_cast<double>(duration_) * distance));
  if (runDuration_ <= 0) {
    setValue(target);
    return;
  }
  from_ = raw_;
  to_ = target;
  start_ = -1;
  scheduleTick();
}

void AnimationController::scheduleTick() {
  callbackId_ = WidgetsBinding::instance().scheduleFrameCallback(life_.guard([this, run = run_](Micros timestamp) {
    if (run == run_) tick(timestamp);
  }));
}

void AnimationController::tick(Micros timestamp) {
  callbackId_ = 0;
  if (start_ < 0) start_ = timestamp;
  const double t = std::clamp(static_cast<double>(timestamp - start_) / static_cast<double>(runDuration_), 0.0, 1.0);
  raw_ = from_ + (to_ - from_) * t;
  // Booked before listeners are told, so a stop() made by a listener cancels this next frame.
  if (t < 1) scheduleTick();
  notifyListeners();
}

}  // namespace tk
