#include "kestrel/src/diagnostics/round_trip_timing.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

namespace {

struct RoundTripState {
  std::int64_t seq = 0;
  std::deque<std::pair<std::int64_t, double>> sent;  // (seq, send time); seqs only grow
  bool handlersInstalled = false;
  // The ping, kept from one send to the next: each send sets both of its
  // fields, so nothing of an earlier ping goes out again.
  TaggedValue ping = TaggedMap{{"seq", std::int64_t{0}}, {"t0", 0.0}};
  TaggedValue& pingSeq = *ping.asMap().find("seq");
  TaggedValue& pingT0 = *ping.asMap().find("t0");

  RoundTripState() = default;
  // The field references point into this state's own ping.
  RoundTripState(const RoundTripState&) = delete;
  RoundTripState& operator=(const RoundTripState&) = delete;

  static RoundTripState& current() { return tk::EngineContext::current().get<RoundTripState>(); }
};

// A number under the key; nullopt when the payload is no map or lacks it.
// A value that is there but not a number is the host's error.
std::optional<double> numberAt(const TaggedValue& payload, std::string_view key) {
  const TaggedValue* v = payload.find(key);
  if (v == nullptr) return std::nullopt;
  if (v->isInt()) return static_cast<double>(v->asInt());
  if (v->isDouble()) return v->asDouble();
  throw tk::FormatError("round-trip answer: \"" + std::string(key) + "\" is not a number");
}

// The pending ping of a seq; answers mostly come for the oldest one.
std::deque<std::pair<std::int64_t, double>>::iterator sentAt(std::deque<std::pair<std::int64_t, double>>& sent,
                                                             std::int64_t seq) {
  return std::find_if(sent.begin(), sent.end(), [seq](const auto& entry) { return entry.first == seq; });
}

std::optional<std::int64_t> seqOf(const TaggedValue& payload) {
  const auto seq = numberAt(payload, "seq");
  if (!seq || !std::isfinite(*seq) || std::abs(*seq) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(*seq);
}

}  // namespace

void RoundTripTiming::trace() {
  if (!perfEnabled()) return;
  RoundTripState& state = RoundTripState::current();
  if (!state.handlersInstalled) {
    state.handlersInstalled = true;
    auto& traced = VintraCommBase::queueTracedActions();
    traced.insert(kPongChannel);
    traced.insert(kBareChannel);
    VintraCommService::on(0, 0, kBareChannel, [](const TaggedValue& v) { onBare(v); });
    VintraCommService::on(0, 0, kPongChannel, [](const TaggedValue& v) { onPong(v); });
  }
  const std::int64_t seq = state.seq++;
  const double t0 = perfNow();
  state.sent.emplace_back(seq, t0);
  if (state.sent.size() > kMaxPending) state.sent.pop_front();
  state.pingSeq = seq;
  state.pingT0 = t0;
  VintraCommService::sendOn(kPingChannel, WirePayload::viewOf(state.ping));
}

void RoundTripTiming::onPong(const TaggedValue& payload) {
  if (!payload.isMap()) return;
  const auto seq = seqOf(payload);
  const auto javaMs = numberAt(payload, "javaMs");
  if (!seq || !javaMs) return;
  auto& sent = RoundTripState::current().sent;
  const auto it = sentAt(sent, *seq);
  if (it == sent.end()) return;
  const double t0 = it->second;
  sent.erase(it);
  const double now = perfNow();
  perfSpan("RoundTrip.total", t0, now);
  perfSpan("RoundTrip.java", now - *javaMs, now);
  perfSpan("RoundTrip.transport", t0, now - *javaMs);
}

void RoundTripTiming::onBare(const TaggedValue& payload) {
  if (!payload.isMap()) return;
  const auto seq = seqOf(payload);
  if (!seq) return;
  auto& sent = RoundTripState::current().sent;
  const auto it = sentAt(sent, *seq);
  if (it != sent.end()) perfSpan("RoundTrip.bare", it->second, perfNow());
}

std::size_t RoundTripTiming::pendingCount() { return RoundTripState::current().sent.size(); }

}  // namespace kestrel
