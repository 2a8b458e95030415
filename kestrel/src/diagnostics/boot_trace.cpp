/*
 * Times an engine's first frames and joins native and engine start-up records into one list. The
 * timings callback turns the reported phases into wall-clock records and hands them to BootMarks,
 * which holds the other engine records as well. A snapshot first asks the native side over the
 * window channel, then appends what BootMarks holds. The frame count lives in the engine context,
 * so each engine counts its own frames.
 */
#include "kestrel/src/diagnostics/boot_trace.h"

#include <algorithm>

#include "kestrel/src/diagnostics/frame_phases.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

struct BootTraceState {
  bool recorderInstalled = false;
  int framesRecorded = 0;

  static BootTraceState& current() { return tk::EngineContext::current().get<BootTraceState>(); }
};

tk::StandardMap recordOf(const BootStep& s) {
  return {{"name", s.name}, {"depth", s.depth}, {"startUs", s.startUs}, {"endUs", s.endUs}};
}

void recordFrames(BootTraceState& state, const std::vector<tk::FrameTiming>& timings) {
  if (timings.empty()) return;
  // Engine-clock times move onto the wall clock through the last raster end.
  const std::int64_t now = BootTrace::nowMicros();
  // The newest raster end is treated as happening now, and other times keep their distance from
  // it. With now at 5,000,000 and an anchor of 120,000, a phase at 100,000 lands on 4,980,000.
  const std::int64_t anchor = FramePhases::of(timings.back()).rasterFinish;
  const auto wall = [&](std::int64_t t) { return now + t - anchor; };
  for (const tk::FrameTiming& timing : timings) {
    // One batch can hold more timings than are still wanted, so the limit is tested per frame too.
    if (state.framesRecorded >= BootTrace::kFirstFrames) break;
    const FramePhases p = FramePhases::of(timing);
    const std::string frame = "frame " + std::to_string(++state.framesRecorded);
    BootMarks::add({frame + " vsync to build start", 1, wall(p.vsyncStart), wall(p.buildStart)});
    BootMarks::add({frame + " build", 1, wall(p.buildStart), wall(p.buildFinish)});
    BootMarks::add({frame + " raster", 1, wall(p.rasterStart), wall(p.rasterFinish)});
  }
}

}  // namespace

void BootTrace::recordFirstFrames() {
  BootTraceState& state = BootTraceState::current();
  // A second callback would count the same frames again.
  if (state.recorderInstalled) return;
  state.recorderInstalled = true;
  // The binding keeps its callbacks; once four frames are in, this one
  // does nothing more.
  tk::WidgetsBinding::instance().addTimingsCallback([](const std::vector<tk::FrameTiming>& timings) {
    BootTraceState& s = BootTraceState::current();
    if (s.framesRecorded < kFirstFrames) recordFrames(s, timings);
  });
}

tk::Future<tk::StandardList> BootTrace::snapshot() {
  tk::StandardList out = co_await nativeSteps();
  // Read after the wait: records added meanwhile belong to the snapshot.
  for (const BootStep& s : BootMarks::steps()) out.emplace_back(recordOf(s));
  co_return out;
}

tk::Future<tk::StandardList> BootTrace::nativeSteps() {
  tk::StandardValue answer;
  try {
    tk::MethodChannel channel(kWindowChannel, tk::EngineMessengers::instance().renderer);
    answer = co_await channel.invokeMethod("bootTrace");
  } catch (...) {
    co_return tk::StandardList{};  // no native handler, or it failed
  }
  if (answer.isNull()) co_return tk::StandardList{};
  if (!answer.is<tk::StandardList>()) co_return tk::StandardList{};
  tk::StandardList out;
  for (const tk::StandardValue& element : answer.as<tk::StandardList>()) {
    // One element of the wrong shape discards the whole native answer, so a partly read list never
    // comes out.
    if (!element.is<tk::StandardMap>()) co_return tk::StandardList{};
    tk::StandardMap record;
    for (const auto& [key, value] : element.as<tk::StandardMap>()) {
      if (!key.is<std::string>()) co_return tk::StandardList{};
      // A source sent by the native side is dropped, so the entry appended below is the only one
      // with that key.
      if (key.as<std::string>() != "source") record.emplace_back(key, value);
    }
    record.emplace_back("source", "native");
    out.emplace_back(std::move(record));
  }
  co_return out;
}

}  // namespace kestrel
