#include "kestrel/src/app/resize_reports.h"

#include <algorithm>
#include <utility>

#include "kestrel/src/config/window_drag.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

// The loop's monotonic clock: real time in an app, the test's fake time in tests.
tk::Micros stopwatchMicros() { return tk::Loop::current().nowMicros(); }

// The start of the frame being measured (-1 when none).
struct FrameMeasure {
  tk::Micros start = -1;
};

}  // namespace

tk::ValueNotifier<bool>& ResizeReports::windowDraggedNotifier() { return kestrel::windowDraggedNotifier(); }

std::shared_ptr<ResizeReports> ResizeReports::pacedByFrames(std::function<void()> report) {
  auto measure = std::make_shared<FrameMeasure>();
  auto holder = std::make_shared<std::weak_ptr<ResizeReports>>();
  // Starts a frame's stopwatch at its beginning and reads it after its
  // paint; while a window is open the next frame is asked for and measured.
  auto measureNextFrame = [measure, holder] {
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.scheduleFrameCallback([measure, holder](tk::Micros) {
      measure->start = stopwatchMicros();
      tk::WidgetsBinding::instance().addPostFrameCallback([measure, holder](tk::Micros) {
        const auto self = holder->lock();
        if (!self || measure->start < 0) return;
        self->frameTook(stopwatchMicros() - measure->start);
        measure->start = -1;
        if (self->windowOpen()) self->measureNextFrame_();
      });
    });
    binding.scheduleFrame();
  };
  auto reports = std::make_shared<ResizeReports>(std::move(report), std::move(measureNextFrame));
  *holder = reports;
  return reports;
}

ResizeReports::ResizeReports(std::function<void()> report, std::function<void()> measureNextFrame)
    : report_(std::move(report)), measureNextFrame_(std::move(measureNextFrame)) {}

tk::Micros ResizeReports::pacingWindow() const {
  const tk::Micros spread = 3 * (slowestFrame_ - fastestFrame_.value_or(slowestFrame_));
  return std::max(kMinWindow, spread);
}

void ResizeReports::frameTook(tk::Micros duration) {
  if (!windowOpen()) return;
  slowestFrame_ = std::max(slowestFrame_, duration);
  fastestFrame_ = fastestFrame_ ? std::min(*fastestFrame_, duration) : duration;
}

void ResizeReports::changed() {
  if (windowOpen()) {
    pending_ = true;
    return;
  }
  report_();
  windowDraggedNotifier().setValue(true);
  std::weak_ptr<ResizeReports> weak = weak_from_this();
  window_ = tk::Loop::current().startTimer(pacingWindow(), [weak] {
    if (const auto self = weak.lock()) self->windowEnded();
  });
  if (measureNextFrame_) measureNextFrame_();
}

void ResizeReports::windowEnded() {
  window_.reset();
  if (pending_) {
    // The latest size at once, and a new window measured with the frames so far.
    pending_ = false;
    changed();
    return;
  }
  slowestFrame_ = 0;
  fastestFrame_.reset();
  windowDraggedNotifier().setValue(false);
}

}  // namespace kestrel
