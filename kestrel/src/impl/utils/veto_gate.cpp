#include "kestrel/src/impl/utils/veto_gate.h"

#include <map>
#include <set>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

// The gates of the engine by (wire type << 12) + channel and widget id. A
// widget operation is registered once per wire type and channel; it finds
// the gate of the id, or holds the operation until one attaches.
struct GateTable {
  std::map<int64_t, std::map<int64_t, VetoGate*>> gates;
  std::set<int64_t> registered;
};
GateTable& table() { return tk::EngineContext::current().get<GateTable>(); }

int64_t slotOf(int64_t type, int64_t channel) { return (type << 12) + channel; }

std::optional<bool> boolAt(Bytes bytes, size_t start, size_t end, const char* key) {
  if (start >= end || end > bytes.size()) return std::nullopt;
  const TaggedValue value = TaggedValues::decode(bytes.subspan(start, end - start));
  if (!value.isMap()) return std::nullopt;
  const TaggedValue* found = value.asMap().find(key);
  if (found == nullptr || !found->isBool()) return std::nullopt;
  return found->asBool();
}

void listen(int64_t type, int64_t channel, bool verdict) {
  GateTable& t = table();
  if (!t.registered.insert(slotOf(type, channel)).second) return;
  VintraCommService::onWidgetOp(
      type, channel, [type, channel, verdict](int64_t id, Bytes bytes, size_t start, size_t end) {
        auto& slot = table().gates[slotOf(type, channel)];
        const auto it = slot.find(id);
        if (it == slot.end()) return OpResult(false);
        VetoGate* gate = it->second;
        const std::optional<bool> value = boolAt(bytes, start, end, verdict ? "doit" : "value");
        if (verdict)
          gate->onVerdict(value);
        else
          gate->onVetoable(value.value_or(false));
        return OpResult(true);
      });
}

}  // namespace

VetoGate::VetoGate(int64_t vetoableChannel, int64_t verdictChannel, bool defaultDoit)
    : vetoable_(vetoableChannel), verdict_(verdictChannel), defaultDoit_(defaultDoit) {}

VetoGate::~VetoGate() { detach(); }

void VetoGate::attach(int64_t wireType, int64_t id) {
  detach();
  attached_ = {wireType, id};
  GateTable& t = table();
  t.gates[slotOf(wireType, vetoable_)][id] = this;
  t.gates[slotOf(wireType, verdict_)][id] = this;
  listen(wireType, vetoable_, false);
  listen(wireType, verdict_, true);
  VintraCommService::replayWidgetOps(id);
}

void VetoGate::detach() {
  cancelAll();
  if (!attached_) return;
  if (auto* context = tk::EngineContext::currentOrNull()) {
    GateTable& t = context->get<GateTable>();
    for (const int64_t channel : {vetoable_, verdict_}) {
      auto& slot = t.gates[slotOf(attached_->first, channel)];
      if (const auto it = slot.find(attached_->second); it != slot.end() && it->second == this) slot.erase(it);
    }
  }
  attached_.reset();
}

void VetoGate::propose(Answer answer) {
  if (armed_ && early_) {
    const bool doit = *early_;
    early_.reset();
    answer(doit);
    return;
  }
  auto proposal = std::make_shared<Proposal>();
  proposal->answer = std::move(answer);
  std::weak_ptr<Proposal> weak = proposal;
  proposal->timer = tk::Loop::current().startTimer(kTimeout, life_.guard([this, weak] {
    const auto p = weak.lock();
    if (!p) return;
    p->timedOut = true;
    armed_ = false;
    early_.reset();
    p->answer(true);
  }));
  pending_.push_back(std::move(proposal));
}

void VetoGate::setArmed(bool armed) {
  armed_ = armed;
  cancelAll();
}

void VetoGate::onVetoable(bool value) { armed_ = value; }

void VetoGate::onVerdict(std::optional<bool> doit) {
  const bool verdict = doit.value_or(defaultDoit_);
  if (!pending_.empty()) {
    const auto p = pending_.front();
    pending_.pop_front();
    if (p->timer) p->timer->cancel();
    if (!p->timedOut) p->answer(verdict);  // a timed-out one already had its answer
    return;
  }
  if (armed_)
    early_ = verdict;
  else if (onUnmatchedVerdict)
    onUnmatchedVerdict(verdict);
}

void VetoGate::cancelAll() {
  for (const auto& p : pending_)
    if (p->timer) p->timer->cancel();
  pending_.clear();
  early_.reset();
}

}  // namespace kestrel
