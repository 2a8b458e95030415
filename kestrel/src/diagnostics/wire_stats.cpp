/*
 * Gathers counters about received messages, the frames that follow them and remote renders, in one
 * state object per engine context. start() zeroes the counters and installs a receive timer,
 * through which the comm reports each message to received(). That adds up sizes and times, then
 * arranges for the next scheduled frame to be timed. stop() removes the timer and answers the
 * totals.
 */
#include "kestrel/src/diagnostics/wire_stats.h"

#include <memory>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/diagnostics/stopwatch.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

// The comm's receive timer while the statistics run.
class WireStatsTimer final : public ReceiveTimer {
 public:
  // Message times must come from the same clock as startedAt, because received() compares the two.
  std::int64_t now() override { return WireStats::now(); }
  void received(const std::string& name, std::size_t bytes, std::int64_t start, std::int64_t decoded,
                std::int64_t end) override {
    WireStats::received(name, bytes, start, decoded, end);
  }
};

struct WireStatsState {
  std::int64_t frames = 0, bytes = 0, decodeMicros = 0, applyMicros = 0;
  std::int64_t builtFrames = 0, buildMicros = 0, rendersRasterised = 0, rendersReused = 0;
  std::int64_t startedAt = 0;
  bool running = false;
  bool frameTimingPending = false;
  Stopwatch clock;
  std::shared_ptr<WireStatsTimer> timer = std::make_shared<WireStatsTimer>();

  static WireStatsState& current() { return tk::EngineContext::current().get<WireStatsState>(); }
};

// Times the frame that the binding has scheduled: from its start to its end.
void timeNextFrame(WireStatsState& s) {
  auto* binding = tk::EngineContext::current().find<tk::WidgetsBinding>();
  // One timing is outstanding at a time, so three messages applied before the same frame count as
  // one built frame, not three.
  if (s.frameTimingPending || binding == nullptr || !binding->hasScheduledFrame()) return;
  s.frameTimingPending = true;
  binding->scheduleFrameCallback([](tk::Micros) {
    const std::int64_t t0 = WireStats::now();
    tk::WidgetsBinding::instance().addPostFrameCallback([t0](tk::Micros) {
      WireStatsState& state = WireStatsState::current();
      // Cleared before the running check: if a stop came in between and the flag stayed set, no
      // later run could time a frame.
      state.frameTimingPending = false;
      if (!state.running) return;
      ++state.builtFrames;
      state.buildMicros += WireStats::now() - t0;
    });
  });
}

}  // namespace

std::int64_t WireStats::now() { return WireStatsState::current().clock.micros(); }

void WireStats::start() {
  WireStatsState& s = WireStatsState::current();
  s.frames = s.bytes = s.decodeMicros = s.applyMicros = 0;
  s.builtFrames = s.buildMicros = s.rendersRasterised = s.rendersReused = 0;
  // Taken before the timer is installed, so messages measured from here on are not older than the
  // start.
  s.startedAt = now();
  s.running = true;
  VintraCommBase::setReceiveTimer(s.timer);
}

TaggedMap WireStats::stop() {
  WireStatsState& s = WireStatsState::current();
  s.running = false;
  VintraCommBase::setReceiveTimer({});
  return TaggedMap{{"phases", TaggedMap{}},
                   {"frames", s.frames},
                   {"bytes", s.bytes},
                   {"decodeMicros", s.decodeMicros},
                   {"applyMicros", s.applyMicros},
                   {"builtFrames", s.builtFrames},
                   {"buildMicros", s.buildMicros},
                   {"rendersRasterised", s.rendersRasterised},
                   {"rendersReused", s.rendersReused}};
}

bool WireStats::isRunning() { return WireStatsState::current().running; }

void WireStats::received(const std::string& name, std::size_t bytes, std::int64_t start, std::int64_t decoded,
                         std::int64_t end) {
  WireStatsState& s = WireStatsState::current();
  // A message whose receiving began before the start is left out, even if it ends later: with
  // startedAt at 1000, one begun at 900 and finished at 1100 adds nothing.
  if (!s.running || start < s.startedAt || name.starts_with("tessel.test.")) return;
  ++s.frames;
  s.bytes += static_cast<std::int64_t>(bytes);
  s.decodeMicros += decoded - start;
  // The span from start to decoded is decoding and the rest is applying: times 100, 130 and 200
  // add 30 and 70.
  s.applyMicros += end - decoded;
  timeNextFrame(s);
}

void WireStats::renderRasterised() {
  WireStatsState& s = WireStatsState::current();
  if (s.running) ++s.rendersRasterised;
}

void WireStats::renderReused() {
  WireStatsState& s = WireStatsState::current();
  if (s.running) ++s.rendersReused;
}

}  // namespace kestrel
