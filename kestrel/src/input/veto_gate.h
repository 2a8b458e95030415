// VetoGate: the renderer's side of an action that a host listener may veto
// (a key, a modification, a traversal, a context menu, a drag start). The
// renderer proposes the action, the host answers with a verdict on the
// gate's verdict channel; verdicts carry no number and are matched to the
// proposals first in, first out (the socket keeps their order). A proposal
// without a verdict within 400 ms fails open and stays queued, so the
// verdict the host still owes lands on it and not on a later proposal.
// The host arms an ordinary gate on its vetoable channel ("value": true)
// when it has a vetoing listener; an optimistic gate is armed from attach.
//
//   gate.attach(type::kDisplay, id);
//   if (gate.armed()) gate.propose([](bool doit) { if (doit) move(); });
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

class VetoGate {
 public:
  using Answer = std::function<void(bool doit)>;
  static constexpr tk::Micros kTimeout = 400'000;

  VetoGate(std::int64_t vetoableChannel, std::int64_t verdictChannel);
  // An optimistic gate has no vetoable channel (-1).
  VetoGate(std::int64_t vetoableChannel, std::int64_t verdictChannel, bool optimistic, bool absentDoit);
  ~VetoGate();
  VetoGate(const VetoGate&) = delete;
  VetoGate& operator=(const VetoGate&) = delete;

  static std::unique_ptr<VetoGate> key();
  static std::unique_ptr<VetoGate> modify();
  static std::unique_ptr<VetoGate> traverse();
  static std::unique_ptr<VetoGate> optimistic(std::int64_t verdictChannel, bool absentDoit = true);
  static std::unique_ptr<VetoGate> dragStart();

  void attach(std::int64_t type, std::int64_t id);
  void detach();
  void propose(Answer answer, std::function<void()> onTimeout = nullptr);
  // Runs the callback (in a microtask) once `settledCount` reaches count.
  void afterApplied(std::int64_t count, std::function<void()> callback);
  void cancelAll();

  bool armed() const { return armed_; }
  // Owners only ever disarm; that also drops what is pending.
  void setArmed(bool value);

  std::int64_t proposedCount() const { return proposedCount_; }
  std::int64_t settledCount() const { return settledCount_; }
  std::size_t pendingCount() const { return pending_.size(); }
  bool isOptimistic() const { return optimistic_; }
  const std::optional<std::int64_t>& attachedId() const { return attachedId_; }

  // A verdict that no pending proposal takes while disarmed or optimistic.
  std::function<void(bool doit)> onLateVerdict;

  // What the shared handlers of the comm call (also for tests).
  void vetoable(bool value);
  void resolve(bool doit);
  bool absentDoit() const { return absentDoit_; }

 private:
  struct Proposal {
    Answer answer;
    std::function<void()> onTimeout;
    tk::TimerHandle timer;
    bool timedOut = false;
  };
  void timeOut(const std::shared_ptr<Proposal>& proposal);
  void settle(std::int64_t n);
  void release();
  void enter(std::int64_t channel);
  void leave(std::int64_t channel);

  std::int64_t vetoableChannel_;
  std::int64_t verdictChannel_;
  bool optimistic_;
  bool absentDoit_;
  bool armed_;
  std::optional<bool> earlyVerdict_;
  std::deque<std::shared_ptr<Proposal>> pending_;
  std::int64_t proposedCount_ = 0;
  std::int64_t settledCount_ = 0;
  std::deque<std::pair<std::int64_t, std::function<void()>>> appliedWaiters_;
  bool releaseQueued_ = false;
  std::optional<std::int64_t> attachedId_;
  std::int64_t attachedType_ = -1;
  tk::Lifetime life_;
};

}  // namespace kestrel
