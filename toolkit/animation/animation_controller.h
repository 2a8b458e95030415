// A value that runs from 0 to 1 (or back) over a duration, stepped once per
// frame by the widgets binding; listeners hear every step. Curves shape the
// value that listeners read.
#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"

namespace tk {

using Curve = std::function<double(double)>;

namespace curves {
double linear(double t);
double easeInOut(double t);  // cubic ease in and out
double easeOut(double t);    // cubic: fast at first, settling at the end
}  // namespace curves

class AnimationController final : public ChangeNotifier {
 public:
  explicit AnimationController(Micros duration, Curve curve = curves::linear);
  ~AnimationController();
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;

  // The curved value, 0..1.
  double value() const;
  double rawValue() const { return raw_; }
  bool isAnimating() const { return callbackId_ != 0; }
  Micros duration() const { return duration_; }
  // For the next run; the running one keeps its own.
  void setDuration(Micros duration) { duration_ = duration < 0 ? 0 : duration; }
  void setCurve(Curve curve) { curve_ = curve ? std::move(curve) : Curve(curves::linear); }

  // Runs from the current value to the target over the part of the duration
  // that the distance takes; a duration of 0 jumps at once.
  void animateTo(double target);
  void forward() { animateTo(1); }
  void reverse() { animateTo(0); }
  // Jumps, stopping any run, and notifies when the value changes.
  void setValue(double raw);
  void stop();

 private:
  void scheduleTick();
  void tick(Micros timestamp);

  Micros duration_;
  Curve curve_;
  double raw_ = 0;
  double from_ = 0, to_ = 0;
  Micros runDuration_ = 0;
  Micros start_ = -1;  // the first tick's time stamp
  std::int64_t callbackId_ = 0;
  // A tick already taken out by a running frame is dropped once stopped.
  std::uint64_t run_ = 0;
  Lifetime life_;
};

// A linear blend of two doubles.
struct Tween {
  double begin = 0;
  double end = 0;
  double at(double t) const { return begin + (end - begin) * t; }
};

}  // namespace tk
