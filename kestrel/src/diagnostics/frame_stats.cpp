/*
 * Collects build and raster durations between two vsync marks and reduces them to distributions. A
 * start clears the old samples and lets the next frame callback set the lower mark; a stop forces
 * frames, the first of which sets the upper mark. The timings callback compares each frame with
 * both marks, stores the samples and ends the run. State is kept per engine context, and the
 * samples stay readable after the stop until the next start.
 */
#include "kestrel/src/diagnostics/frame_stats.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "kestrel/src/diagnostics/frame_phases.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

struct FrameStatsState {
  bool listening = false;
  bool running = false;
  std::optional<std::int64_t> startVsync;
  std::optional<std::int64_t> stopVsync;
  std::int64_t lastVsync = 0;
  std::optional<tk::Completer<void>> stopCompletion;
  tk::TimerHandle stopLimit;
  std::vector<std::int64_t> build;
  std::vector<std::int64_t> raster;

  static FrameStatsState& current() { return tk::EngineContext::current().get<FrameStatsState>(); }
};

// Reached from the timings callback or from the time limit, whichever comes first; the completion
// test keeps the future from being completed twice.
void finish(FrameStatsState& s) {
  s.running = false;
  if (s.stopLimit) s.stopLimit->cancel();
  if (s.stopCompletion && !s.stopCompletion->isCompleted()) s.stopCompletion->complete();
}

void onTimings(const std::vector<tk::FrameTiming>& timings) {
  FrameStatsState& s = FrameStatsState::current();
  if (!s.running) return;
  for (const tk::FrameTiming& timing : timings) {
    const std::int64_t v = timing.vsyncStart;
    // The start's own frame and earlier ones do not count.
    if (!s.startVsync || v <= *s.startVsync) continue;
    if (s.stopVsync && v >= *s.stopVsync) {
      finish(s);
      return;
    }
    s.lastVsync = std::max(s.lastVsync, v);
    const FramePhases p = FramePhases::of(timing);
    s.build.push_back(p.build());
    s.raster.push_back(p.raster());
  }
}

// Forces frames until the stop completes, noting the first one's vsync.
void chainStopFrames(tk::Completer<void> completion) {
  tk::WidgetsBinding::instance().scheduleFrameCallback([completion](tk::Micros stamp) {
    if (completion.isCompleted()) return;
    FrameStatsState& s = FrameStatsState::current();
    // Only the first forced frame sets the upper mark; later ones just keep frames coming until
    // its timing is reported.
    if (!s.stopVsync) s.stopVsync = stamp;
    chainStopFrames(completion);
  });
}

}  // namespace

void FrameStats::start() {
  FrameStatsState& s = FrameStatsState::current();
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  if (!s.listening) {
    s.listening = true;
    binding.addTimingsCallback(onTimings);
  }
  // A stop still waiting from the previous run is released here. Its frame chain sees the
  // completed completer and ends without touching the new run's marks.
  if (s.stopCompletion && !s.stopCompletion->isCompleted()) s.stopCompletion->complete();
  if (s.stopLimit) s.stopLimit->cancel();
  s.build.clear();
  s.raster.clear();
  s.startVsync.reset();
  s.stopVsync.reset();
  s.stopCompletion.reset();
  s.lastVsync = 0;
  binding.scheduleFrameCallback([](tk::Micros stamp) {
    FrameStatsState& state = FrameStatsState::current();
    state.startVsync = stamp;
    state.lastVsync = stamp;
  });
  s.running = true;
}

tk::Future<void> FrameStats::stop() {
  FrameStatsState& s = FrameStatsState::current();
  if (!s.running) return tk::Future<void>::ready();
  // A second stop during the wait shares the pending completion instead of starting another chain
  // and timer.
  if (!s.stopCompletion || s.stopCompletion->isCompleted()) {
    const tk::Completer<void> completion;
    s.stopCompletion = completion;
    chainStopFrames(completion);
    s.stopLimit = tk::Loop::current().startTimer(kStopLimitMicros, [completion] {
      // A start meanwhile has completed this stop and begun afresh.
      if (!completion.isCompleted()) finish(FrameStatsState::current());
    });
  }
  tk::WidgetsBinding::instance().scheduleFrame();
  return s.stopCompletion->future();
}

TaggedMap FrameStats::snapshot() {
  const FrameStatsState& s = FrameStatsState::current();
  return TaggedMap{{"frames", static_cast<std::int64_t>(s.build.size())},
                   {"elapsedMicros", s.startVsync ? s.lastVsync - *s.startVsync : 0},
                   {"build", distribution(s.build)},
                   {"raster", distribution(s.raster)}};
}

TaggedMap FrameStats::distribution(const std::vector<std::int64_t>& values) {
  const auto n = static_cast<std::int64_t>(values.size());
  if (n == 0) return TaggedMap{{"mean", 0}, {"p50", 0}, {"p95", 0}, {"max", 0}};
  std::vector<std::int64_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::int64_t sum = std::accumulate(sorted.begin(), sorted.end(), std::int64_t{0});
  const auto at = [&](std::int64_t i) { return sorted[static_cast<std::size_t>(i)]; };
  // The mean drops its fraction, and percentiles are picked by index without interpolation. For 20
  // values p50 is index 10 and p95 is index 19; for a single value both are index 0.
  return TaggedMap{
      {"mean", sum / n}, {"p50", at(n / 2)}, {"p95", at(std::min(n * 95 / 100, n - 1))}, {"max", at(n - 1)}};
}

}  // namespace kestrel
