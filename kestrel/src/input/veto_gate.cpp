/*
 * Connects host messages to the gate attached to a widget and takes each proposal from its queue
 * to its answer. The comm gets one handler per widget type and channel, which finds the gate by
 * widget id in a registry kept per engine, so attaching fills the registry before held messages
 * are replayed. Verdicts, timeouts and cancellation all work on one queue, and each queued
 * proposal is settled once, by whichever comes first. Waiters for a settled count run later, from
 * a microtask.
 */
#include "kestrel/src/input/veto_gate.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

// The engine's gates by (type << 12) + channel, then by widget id, and the
// keys whose shared handler the comm already has.
struct VetoGates {
  std::map<std::int64_t, std::unordered_map<std::int64_t, VetoGate*>> gates;
  std::set<std::int64_t> handlers;
};

VetoGates& registry() { return tk::EngineContext::current().get<VetoGates>(); }

// The channel takes the low 12 bits, so keys stay distinct for channels from 0 to 4095: type 3
// with channel 5 gives 3 * 4096 + 5 = 12293.
std::int64_t keyOf(std::int64_t type, std::int64_t channel) { return (type << 12) + channel; }

VetoGate* gateAt(std::int64_t key, std::int64_t id) {
  auto& gates = registry().gates;
  const auto byKey = gates.find(key);
  if (byKey == gates.end()) return nullptr;
  const auto it = byKey->second.find(id);
  return it == byKey->second.end() ? nullptr : it->second;
}

void ensureHandler(std::int64_t type, std::int64_t channel, bool isVerdict) {
  const std::int64_t key = keyOf(type, channel);
  // Handlers stay registered after their gates detach, so a second gate of the same type must not
  // register again.
  if (!registry().handlers.insert(key).second) return;
  VintraCommService::onWidgetOp(
      type, channel,
      [key, isVerdict](std::int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) -> OpResult {
        VetoGate* gate = gateAt(key, id);
        if (gate == nullptr) return false;  // held by the comm until a gate attaches
        if (isVerdict) {
          static const std::int64_t doitKey = TaggedValues::keyNumber("doit");
          // A verdict without the field takes the gate's own default, which is false for a drag
          // start and true for a key gate.
          gate->resolve(TaggedValues::boolField(bytes, start, doitKey).value_or(gate->absentDoit()));
        } else {
          static const std::int64_t valueKey = TaggedValues::keyNumber("value");
          gate->vetoable(TaggedValues::boolField(bytes, start, valueKey).value_or(false));
        }
        return true;
      });
}

}  // namespace

VetoGate::VetoGate(std::int64_t vetoableChannel, std::int64_t verdictChannel)
    : VetoGate(vetoableChannel, verdictChannel, false, true) {}

VetoGate::VetoGate(std::int64_t vetoableChannel, std::int64_t verdictChannel, bool optimistic, bool absentDoit)
    : vetoableChannel_(vetoableChannel),
      verdictChannel_(verdictChannel),
      optimistic_(optimistic),
      absentDoit_(absentDoit),
      armed_(optimistic) {}

VetoGate::~VetoGate() {
  // The timer and microtask callbacks capture this, so the lifetime that guards them ends before
  // anything else is torn down.
  life_.end();
  if (tk::EngineContext::currentOrNull() != nullptr) detach();
}

std::unique_ptr<VetoGate> VetoGate::key() {
  return std::make_unique<VetoGate>(channel::kKeyVetoable, channel::kKeyVerdict);
}
std::unique_ptr<VetoGate> VetoGate::modify() {
  return std::make_unique<VetoGate>(channel::kModifyVetoable, channel::kModifyVerdict);
}
std::unique_ptr<VetoGate> VetoGate::traverse() {
  return std::make_unique<VetoGate>(channel::kTraverseVetoable, channel::kTraverseVerdict);
}
std::unique_ptr<VetoGate> VetoGate::optimistic(std::int64_t verdictChannel, bool absentDoit) {
  return std::make_unique<VetoGate>(-1, verdictChannel, true, absentDoit);
}
std::unique_ptr<VetoGate> VetoGate::dragStart() {
  return optimistic(channel::kDragDetectDragStartResult, /*absentDoit=*/false);
}

// The last gate to attach for a type, channel and id takes the place of an earlier one.
void VetoGate::enter(std::int64_t channel) { registry().gates[keyOf(attachedType_, channel)][*attachedId_] = this; }

void VetoGate::leave(std::int64_t channel) {
  auto& gates = registry().gates;
  const auto byKey = gates.find(keyOf(attachedType_, channel));
  if (byKey == gates.end()) return;
  const auto it = byKey->second.find(*attachedId_);
  // Another gate may have taken this place since, and its entry must survive.
  if (it != byKey->second.end() && it->second == this) byKey->second.erase(it);
}

void VetoGate::attach(std::int64_t type, std::int64_t id) {
  detach();
  attachedType_ = type;
  attachedId_ = id;
  if (optimistic_) {
    // Each attach arms an optimistic gate again, even after setArmed(false).
    armed_ = true;
  } else {
    ensureHandler(type, vetoableChannel_, false);
    enter(vetoableChannel_);
  }
  ensureHandler(type, verdictChannel_, true);
  enter(verdictChannel_);
  // A verdict or an arming that came before the widget mounted applies now.
  VintraCommService::replayWidgetOps(id);
}

void VetoGate::detach() {
  if (attachedId_) {
    // The entries are found through attachedId_ and attachedType_, so both leave calls come before
    // the reset.
    if (!optimistic_) leave(vetoableChannel_);
    leave(verdictChannel_);
    attachedId_.reset();
    attachedType_ = -1;
  }
  cancelAll();
}

void VetoGate::setArmed(bool value) {
  armed_ = value;
  if (!value) cancelAll();
}

// Unlike setArmed(false), a disarming by the host keeps the queue, so verdicts still on their way
// find their proposals.
void VetoGate::vetoable(bool value) { armed_ = value; }

void VetoGate::propose(Answer answer, std::function<void()> onTimeout) {
  // An early verdict answers before propose returns and changes neither count. It is cleared
  // first, so a proposal made inside the answer cannot use it again.
  if (earlyVerdict_) {
    const bool doit = *earlyVerdict_;
    earlyVerdict_.reset();
    answer(doit);
    return;
  }
  auto proposal = std::make_shared<Proposal>();
  proposal->answer = std::move(answer);
  proposal->onTimeout = std::move(onTimeout);
  pending_.push_back(proposal);
  ++proposedCount_;
  // The proposal owns its timer, so a strong reference in the timer's callback could keep both
  // alive in a cycle.
  std::weak_ptr<Proposal> weak = proposal;
  proposal->timer = tk::Loop::current().startTimer(kTimeout, life_.guard([this, weak] {
    if (auto p = weak.lock()) timeOut(p);
  }));
}

void VetoGate::timeOut(const std::shared_ptr<Proposal>& proposal) {
  proposal->timer = nullptr;
  if (proposal->timedOut || std::find(pending_.begin(), pending_.end(), proposal) == pending_.end()) return;
  proposal->timedOut = true;
  // An ordinary gate stops asking after a timeout until the host arms it again.
  if (!optimistic_) armed_ = false;
  if (proposal->onTimeout) {
    proposal->onTimeout();
  } else {
    proposal->answer(true);
  }
  // The proposal counts as settled but stays in pending_. If A times out while B waits, the next
  // verdict removes A and the one after it answers B.
  settle(1);
}

void VetoGate::resolve(bool doit) {
  if (!pending_.empty()) {
    const std::shared_ptr<Proposal> oldest = pending_.front();
    // Removed before its answer runs, because the answer may propose again or cancel the queue.
    pending_.pop_front();
    if (oldest->timer) oldest->timer->cancel();
    oldest->timer = nullptr;
    if (!oldest->timedOut) {
      oldest->answer(doit);
      settle(1);
    } else if (oldest->onTimeout) {
      oldest->answer(doit);  // late; it was settled when it timed out
    }
    return;
  }
  // An armed ordinary gate keeps a verdict that outran its proposal for the next propose; a second
  // one overwrites it.
  if (armed_ && !optimistic_) {
    earlyVerdict_ = doit;
    return;
  }
  if (onLateVerdict) onLateVerdict(doit);
}

void VetoGate::settle(std::int64_t n) {
  settledCount_ += n;
  release();
}

void VetoGate::release() {
  // Only the front waiter is tested, so a waiter for 5 holds back one for 3 queued behind it.
  // Callers add counts in rising order for each to run when due.
  if (appliedWaiters_.empty() || appliedWaiters_.front().first > settledCount_ || releaseQueued_) return;
  releaseQueued_ = true;
  tk::Loop::current().scheduleMicrotask(life_.guard([this] {
    // Cleared before the callbacks run, so that one of them can queue the next release. They run
    // from a separate list because they may add waiters.
    releaseQueued_ = false;
    std::vector<std::function<void()>> due;
    while (!appliedWaiters_.empty() && appliedWaiters_.front().first <= settledCount_) {
      due.push_back(std::move(appliedWaiters_.front().second));
      appliedWaiters_.pop_front();
    }
    for (auto& callback : due) callback();
  }));
}

void VetoGate::cancelAll() {
  std::int64_t n = 0;
  for (const auto& p : pending_) {
    if (p->timer) p->timer->cancel();
    p->timer = nullptr;
    // A timed-out proposal was counted when it timed out: with three pending and one of them timed
    // out, n is 2. The answers of cancelled proposals do not run.
    if (!p->timedOut) ++n;
  }
  pending_.clear();
  earlyVerdict_.reset();
  settle(n);
}

void VetoGate::afterApplied(std::int64_t count, std::function<void()> callback) {
  appliedWaiters_.emplace_back(count, std::move(callback));
  // A count already reached still goes through the microtask, so the callback does not run inside
  // this call.
  release();
}

}  // namespace kestrel
