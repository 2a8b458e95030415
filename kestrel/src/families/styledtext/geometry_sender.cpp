/*
 * Sends the line geometry of a styled text to the host, but only when the line tops or the
 * scrolled band have changed since the last table was computed. A push starts from a paint, from
 * an owed callback or from a resend, and all three end in beforePaintOf, which computes the table,
 * turns it to document offsets and writes it against the chain of what was sent before. State sits
 * behind a shared pointer so that callbacks can hold it weakly. When a sender is disposed, its
 * last sent table is parked per engine under its model, where a later sender for the same model
 * can adopt it.
 */
#include "kestrel/src/families/styledtext/geometry_sender.h"

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

constexpr double kBandLines = 20;
constexpr double kFallbackLineHeight = 16;

// The tables the host still holds for models whose state was disposed,
// keyed weakly by model object.
struct GeometryHeldByJava {
  struct Held {
    std::weak_ptr<const void> model;
    GeometryTablePtr sent;
    int64_t seq = 0;
  };
  std::unordered_map<const void*, Held> held;

  static GeometryHeldByJava& current() { return tk::EngineContext::current().get<GeometryHeldByJava>(); }
  void prune() {
    std::erase_if(held, [](const auto& e) { return e.second.model.expired(); });
  }
};

}  // namespace

GeometrySender::GeometrySender(int64_t type, int64_t id, ViewSource view, Send send)
    : state_(std::make_shared<State>()) {
  state_->type = type;
  state_->id = id;
  state_->view = std::move(view);
  state_->send = send ? std::move(send) : Send([](const WidgetWireWriter& w) { VintraCommService::sendWritten(w); });
  std::weak_ptr<State> weak = state_;
  // Held weakly, so an owed push that outlives the sender does nothing.
  state_->owed = sharedCallback([weak] {
    if (const std::shared_ptr<State> s = weak.lock()) pushOwedOf(*s);
  });
}

GeometrySender::~GeometrySender() {
  state_->disposed = true;
  if (state_->owedTimer) state_->owedTimer->cancel();
}

void GeometrySender::adopt(const std::shared_ptr<const void>& model) {
  if (!model) return;
  GeometryHeldByJava& table = GeometryHeldByJava::current();
  const auto it = table.held.find(model.get());
  if (it == table.held.end()) return;
  // The key is a bare address, which a new object may reuse after the old model dies; only the
  // weak pointer proves it is the same model. The entry is dropped either way.
  if (it->second.model.lock() == model) {
    state_->chain.sent = std::move(it->second.sent);
    state_->chain.seq = it->second.seq;
    state_->chain.wholeOwed = false;
  }
  table.held.erase(it);
}

// Repeated calls replace the pending timer, so at most one is waiting. The view is read when the
// push runs, not here.
void GeometrySender::owe() {
  VintraCommBase::owe(state_->owed);
  if (state_->owedTimer) state_->owedTimer->cancel();
  std::weak_ptr<State> weak = state_;
  state_->owedTimer = tk::Loop::current().startTimer(0, [weak] {
    const std::shared_ptr<State> s = weak.lock();
    if (!s) return;
    s->owedTimer.reset();
    VintraCommBase::payOwed();
  });
}

void GeometrySender::pushOwed() { pushOwedOf(*state_); }

void GeometrySender::pushOwedOf(State& state) {
  if (state.disposed || !state.view) return;
  const View view = state.view();
  if (view.mounted) beforePaintOf(state, view);
}

bool GeometrySender::beforePaint(const View& view) { return beforePaintOf(*state_, view); }

// The band is snapped outwards to whole units with one spare unit on each side, so small scrolls
// keep it equal. With line height 16 the unit is 320: scrollY 500 and height 400 give 0 to 1280,
// as does every scrollY from 320 to 560.
std::pair<double, double> GeometrySender::bandOf(const TextShape& shape, double scrollY) {
  const double hostLineHeight = shape.config().hostLineHeight;
  const double unit = kBandLines * (hostLineHeight > 0 ? hostLineHeight : kFallbackLineHeight);
  const double top = (std::floor(scrollY / unit) - 1) * unit;
  const double bottom = (std::ceil((scrollY + shape.config().size.height) / unit) + 1) * unit;
  return {top, bottom};
}

bool GeometrySender::beforePaintOf(State& state, const View& view) {
  if (state.disposed || !view.shape) return false;
  const TextShapePtr& shape = view.shape;
  const auto [top, bottom] = bandOf(*shape, view.scrollY);
  // Shared tops and the same band: the rows cannot have changed.
  if (state.sentLineTops && shape->lineTopsSlot() == state.sentLineTops && state.sentBandTop == top &&
      state.sentBandBottom == bottom)
    return false;
  StyledTextCounters& counters = StyledTextCounters::current();
  const auto started = std::chrono::steady_clock::now();
  auto table = std::make_shared<GeometryTable>(perfMarkValue("StyledText.geometryTable", [&] {
    return bandsGeometry(*shape) ? computeBandTable(shape, top, bottom) : computeGeometryTable(shape, top, bottom);
  }));
  counters.geometryMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  ++counters.geometryCalls;
  // Noted before writing, so that when no message results the same rows are not computed again.
  state.sentLineTops = shape->lineTopsSlot();
  state.sentBandTop = top;
  state.sentBandBottom = bottom;
  geometryToDocument(view.delimiters, *table);
  WidgetWireWriter& writer = WidgetWireWriter::shared();
  if (!writeGeometryMessage(writer, state.type, state.id, state.chain, std::move(table))) return false;
  state.send(writer);
  return true;
}

void GeometrySender::resend() {
  State& state = *state_;
  if (state.disposed || !state.view) return;
  const View view = state.view();
  if (!view.mounted) return;
  state.chain.wholeOwed = true;
  state.chain.sent.reset();
  // Without this reset the unchanged tops and band would end beforePaintOf early and nothing would
  // be sent.
  state.sentLineTops.reset();
  beforePaintOf(state, view);
}

void GeometrySender::dispose(const std::shared_ptr<const void>& model) {
  State& state = *state_;
  if (state.disposed) return;
  state.disposed = true;
  if (state.owedTimer) state.owedTimer->cancel();
  state.owedTimer.reset();
  // A table is parked only if one was sent and no whole resend is outstanding.
  if (!model || !state.chain.sent || state.chain.wholeOwed) return;
  GeometryHeldByJava& table = GeometryHeldByJava::current();
  table.prune();
  table.held[model.get()] = {model, state.chain.sent, state.chain.seq};
}

}  // namespace kestrel
