// Frame-paced reports of window resizes: the first change is reported at
// once and opens a window of time; changes inside the window are folded
// into one report at its end, which opens the next window. A window lasts
// three times the spread of the frame times measured while windows are
// open (slowest - fastest), at least 50 ms, so a renderer whose frames
// grow irregular while the host lays out reports less often. Frames are
// forced and measured only while a window is open; the measurements are
// forgotten when the resize settles.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

class ResizeReports : public std::enable_shared_from_this<ResizeReports> {
 public:
  static constexpr tk::Micros kMinWindow = 50'000;

  // A reporter whose frames are measured by the widgets binding.
  static std::shared_ptr<ResizeReports> pacedByFrames(std::function<void()> report);

  // measureNextFrame asks for the next frame to be measured (none: never).
  explicit ResizeReports(std::function<void()> report, std::function<void()> measureNextFrame = nullptr);

  // The window metrics changed.
  void changed();
  // One measured frame; counts only while a window is open.
  void frameTook(tk::Micros duration);
  // The length the next window gets.
  tk::Micros pacingWindow() const;
  bool windowOpen() const { return window_ != nullptr; }

  // True while a window is open: expensive work may wait for the resize to settle.
  static tk::ValueNotifier<bool>& windowDraggedNotifier();
  static bool windowDragged() { return windowDraggedNotifier().value(); }

 private:
  void windowEnded();

  std::function<void()> report_;
  std::function<void()> measureNextFrame_;
  tk::TimerHandle window_;
  bool pending_ = false;
  tk::Micros slowestFrame_ = 0;
  std::optional<tk::Micros> fastestFrame_;
};

}  // namespace kestrel
