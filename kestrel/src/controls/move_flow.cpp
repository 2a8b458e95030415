/*
 * Paces mouse moves by the host's answers and measures how fast frames come. The sender asks
 * waitMicros before a move and calls sent when it leaves; answered then ends the wait and flushes
 * the held move. FrameInterval is fed by a persistent frame callback that the first micros() or
 * ensureTracking() call installs.
 */
#include "kestrel/src/controls/move_flow.h"

#include <algorithm>
#include <exception>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

MoveFlow& MoveFlow::instance() { return tk::EngineContext::current().get<MoveFlow>(); }

void MoveFlow::ask() {
  asked = true;
  try {
    VintraCommService::on(0, 0, kChannel, [](const TaggedValue&) { answered(); });
    VintraCommService::sendOn(kChannel, TaggedMap{});
  } catch (const std::exception&) {
    // No connection yet: flow is simply not in force until an answer comes.
  }
}

tk::Micros MoveFlow::waitMicros(tk::Micros now) {
  MoveFlow& flow = instance();
  if (!flow.asked) flow.ask();
  if (!flow.supported || !flow.awaiting) return 0;
  // Sent at 1,000,000 and asked at 1,030,000, this gives 70,000; from 1,100,000 on it gives 0
  // although awaiting is still set.
  return std::max<tk::Micros>(0, flow.sentAtMicros + kMaxWait - now);
}

void MoveFlow::answered() {
  perfCount("Move.answered");
  MoveFlow& flow = instance();
  flow.supported = true;
  flow.awaiting = false;
  // Comes after the flags, so that a move flushed here no longer finds a wait.
  PendingMove::flush();
}

void MoveFlow::sent(tk::Micros now) {
  MoveFlow& flow = instance();
  flow.awaiting = true;
  flow.sentAtMicros = now;
}

FrameInterval& FrameInterval::instance() { return tk::EngineContext::current().get<FrameInterval>(); }

void FrameInterval::ensureTracking() {
  FrameInterval& self = instance();
  if (self.tracking_) return;
  self.tracking_ = true;
  tk::WidgetsBinding::instance().addPersistentFrameCallback([&self](tk::Micros stamp) { self.frame(stamp); });
}

void FrameInterval::frame(tk::Micros timeStamp) {
  const std::optional<tk::Micros> previous = lastFrame_;
  lastFrame_ = timeStamp;
  if (!previous) return;
  const tk::Micros gap = timeStamp - *previous;
  // A dropped gap has still moved lastFrame_, so after an idle 300 ms the next gap is measured
  // from the newest frame.
  if (gap < 2'000 || gap > 50'000) return;
  recent_[position_] = static_cast<std::int32_t>(gap);
  position_ = (position_ + 1) % recent_.size();
}

tk::Micros FrameInterval::micros() {
  ensureTracking();
  const FrameInterval& self = instance();
  tk::Micros best = 0;
  for (const std::int32_t gap : self.recent_) {
    // Zero marks a slot not filled yet; gaps of 16,600 and 8,300 give 8,300.
    if (gap >= 1 && (best == 0 || gap < best)) best = gap;
  }
  return best == 0 ? kDefault : best;
}

}  // namespace kestrel
