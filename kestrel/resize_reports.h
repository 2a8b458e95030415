// Frame-paced reports of window resizes: the first change is reported at
// once; changes during the pacing window that follows are folded into one
// report at its end. The window lasts max(50 ms, 3 x (longest - shortest
// recent frame time)), so a slow frame rate spreads the reports out.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "toolkit/foundation/loop.h"

namespace kestrel {

class ResizeReports : public std::enable_shared_from_this<ResizeReports> {
 public:
  static constexpr tk::Micros kMinWindow = 50'000;
  static constexpr std::size_t kFramesMeasured = 32;

  // Measures the binding's frames from now on.
  static std::shared_ptr<ResizeReports> pacedByFrames(std::function<void()> callback);

  explicit ResizeReports(std::function<void()> callback);
  void changed();
  tk::Micros pacingWindow() const;

  // True from a change until its pacing window closes with nothing folded.
  static bool windowDragged();

 private:
  void frameMeasured(tk::Micros duration);
  void windowEnded();

  std::function<void()> callback_;
  std::deque<tk::Micros> frameTimes_;
  tk::TimerHandle window_;
  bool folded_ = false;
};

}  // namespace kestrel
