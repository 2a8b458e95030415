// Lets exactly one of several targets under a pointer signal (a scroll)
// handle it: the first to register during the signal's dispatch wins.
#pragma once

#include <functional>

#include "toolkit/gestures/pointer_event.h"

namespace tk {

class PointerSignalResolver {
 public:
  using Callback = std::function<void(const PointerEvent&)>;

  // The event is the one the registering target received (possibly
  // transformed); later registrations for the same signal are ignored.
  void registerSignal(const PointerEvent& event, Callback callback);
  // Called once the signal went along the whole hit path.
  void resolve(const PointerEvent& event);

 private:
  PointerEventPtr first_;
  Callback callback_;
};

}  // namespace tk
