#include "kestrel/src/controls/control_dnd.h"

#include <cmath>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/models/droptarget.h"
#include "kestrel/src/models/event.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

void DragDetectGate::reset() {
  travel_ = tk::Offset{};
  hasPassed_ = false;
}

bool DragDetectGate::passed(tk::Offset delta) {
  if (hasPassed_) return false;
  travel_ = tk::Offset{travel_.dx + delta.dx, travel_.dy + delta.dy};
  const double length = std::hypot(travel_.dx, travel_.dy);
  if (length >= kThreshold || std::isnan(length)) {
    hasPassed_ = true;
    return true;
  }
  return false;
}

DragStartVeto& DragStartVeto::instance() { return tk::EngineContext::current().get<DragStartVeto>(); }

void DragStartVeto::listenFor(std::int64_t wireType) {
  if (listening_[wireType]) return;
  listening_[wireType] = true;
  VintraCommService::onWidgetOp(wireType, kChannel, [](std::int64_t id, Bytes bytes, std::size_t start, std::size_t) {
    const TaggedValue body = TaggedValues::decodeAt(bytes, start);
    const TaggedValue* doit = body.find("doit");
    return OpResult(instance().verdict(id, doit != nullptr && doit->isBool() && doit->asBool()));
  });
}

bool DragStartVeto::verdict(std::int64_t controlId, bool doit) {
  const auto it = gates_.find(controlId);
  if (it == gates_.end()) return false;  // held until the control's gate exists
  Gate& gate = it->second;
  if (gate.pending.empty()) return true;
  const std::shared_ptr<Proposal> first = gate.pending.front();
  gate.pending.pop_front();
  if (first->timer) first->timer->cancel();
  first->answer(doit);
  return true;
}

void DragStartVeto::begin(std::int64_t wireType, std::int64_t controlId, std::function<void()> show,
                          std::function<void(bool doit)> answer) {
  cancelled_ = false;
  const std::int64_t g = ++generation_;
  listenFor(wireType);
  Gate& gate = gates_[controlId];
  auto proposal = std::make_shared<Proposal>();
  std::weak_ptr<Proposal> weak = proposal;
  proposal->answer = [this, g, weak, answer = std::move(answer)](bool doit) {
    const auto self = weak.lock();
    if (g != generation_) return;
    if (doit != true) {
      if (self && self->timedOut)
        cancel();
      else
        cancelled_ = true;
    }
    answer(doit);
  };
  proposal->timer = tk::Loop::current().startTimer(kTimeout, [this, g, weak, show = std::move(show)] {
    const auto self = weak.lock();
    if (!self) return;
    self->timedOut = true;
    self->timer.reset();
    if (g == generation_) show();
  });
  gate.pending.push_back(std::move(proposal));
  if (gate.pending.size() > kMaxPending) {
    if (gate.pending.front()->timer) gate.pending.front()->timer->cancel();
    gate.pending.pop_front();
  }
  VintraCommService::replayWidgetOps(controlId);
}

void DragStartVeto::beginLocal() {
  cancelled_ = false;
  ++generation_;
}

void DragStartVeto::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  cancels_.setValue(cancels_.value() + 1);
}

void DragStartVeto::forget(std::int64_t controlId) {
  const auto it = gates_.find(controlId);
  if (it == gates_.end()) return;
  for (const auto& p : it->second.pending) {
    if (p->timer) p->timer->cancel();
  }
  gates_.erase(it);
}

}  // namespace kestrel
