/*
 * Limits how often a callback runs while changes keep arriving. changed() runs it and starts a
 * timer; changes before the timer ends only set a flag, and windowEnded() then either ends the
 * drag or goes through changed() again. Recent frame times set the timer's length, and the drag
 * flag is shared by the reporters of one engine context.
 */
#include "kestrel/resize_reports.h"

#include <algorithm>
#include <utility>

#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

struct DragState {
  bool windowDragged = false;
};

DragState& dragState() { return tk::EngineContext::current().get<DragState>(); }

}  // namespace

std::shared_ptr<ResizeReports> ResizeReports::pacedByFrames(std::function<void()> callback) {
  auto reports = std::make_shared<ResizeReports>(std::move(callback));
  // The binding keeps this callback, so a strong pointer here would keep the reports alive as long
  // as the binding.
  std::weak_ptr<ResizeReports> weak = reports;
  tk::WidgetsBinding::instance().addTimingsCallback([weak](const std::vector<tk::FrameTiming>& timings) {
    const auto self = weak.lock();
    if (!self) return;
    // Build, layout, paint and compositing: the frame up to its post-frame work.
    for (const auto& t : timings) {
      self->frameMeasured(t.buildDuration + t.layoutDuration + t.paintDuration + t.rasterDuration);
    }
  });
  return reports;
}

ResizeReports::ResizeReports(std::function<void()> callback) : callback_(std::move(callback)) {}

bool ResizeReports::windowDragged() { return dragState().windowDragged; }

void ResizeReports::frameMeasured(tk::Micros duration) {
  frameTimes_.push_back(duration);
  if (frameTimes_.size() > kFramesMeasured) frameTimes_.pop_front();
}

tk::Micros ResizeReports::pacingWindow() const {
  if (frameTimes_.empty()) return kMinWindow;
  const auto [shortest, longest] = std::minmax_element(frameTimes_.begin(), frameTimes_.end());
  // Frame times from 10 to 40 ms give 3 x 30 = 90 ms; a spread of 16 ms gives 48, so the 50 ms
  // minimum holds.
  return std::max(kMinWindow, 3 * (*longest - *shortest));
}

void ResizeReports::changed() {
  dragState().windowDragged = true;
  if (window_ && window_->isActive()) {
    folded_ = true;
    return;
  }
  callback_();
  std::weak_ptr<ResizeReports> weak = weak_from_this();
  window_ = tk::Loop::current().startTimer(pacingWindow(), [weak] {
    if (const auto self = weak.lock()) self->windowEnded();
  });
}

void ResizeReports::windowEnded() {
  // Cleared first, so that the changed() call below finds no active window and reports instead of
  // folding again.
  window_.reset();
  if (!folded_) {
    dragState().windowDragged = false;
    return;
  }
  // The folded report opens the next window, so a long drag reports once a window.
  folded_ = false;
  changed();
}

}  // namespace kestrel
