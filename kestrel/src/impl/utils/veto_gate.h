// The proposal-and-verdict exchange with the host for one vetoable
// listener of a control. The host arms the gate on its vetoable channel
// ({value: true}); while armed, a change the user makes is proposed and
// waits for the verdict on the verdict channel ({doit}), or for 400 ms, when
// the gate fails open (answers true) and disarms. A verdict that finds no
// proposal is kept as the early verdict while armed, else handed to the
// handler of unmatched verdicts.
//
//   VetoGate keys(channel::kKeyVetoable, channel::kKeyVerdict);
//   keys.attach(model.wireType(), model.id);
//   keys.propose([](bool doit) { if (doit) apply(); });
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

class VetoGate {
 public:
  static constexpr tk::Micros kTimeout = 400'000;
  using Answer = std::function<void(bool doit)>;

  VetoGate(int64_t vetoableChannel, int64_t verdictChannel, bool defaultDoit = true);
  ~VetoGate();
  VetoGate(const VetoGate&) = delete;
  VetoGate& operator=(const VetoGate&) = delete;

  // Registers the gate's two operations for the widget and replays what
  // the host sent for it before; detaches first.
  void attach(int64_t wireType, int64_t id);
  void detach();

  void propose(Answer answer);
  bool armed() const { return armed_; }
  // Disarms (callers pass false) and cancels every proposal unanswered.
  void setArmed(bool armed);
  void onVetoable(bool value);
  void onVerdict(std::optional<bool> doit);

  // Gets verdicts that found no proposal while the gate was not armed.
  std::function<void(bool doit)> onUnmatchedVerdict;

 private:
  struct Proposal {
    Answer answer;
    tk::TimerHandle timer;
    bool timedOut = false;
  };
  void cancelAll();

  int64_t vetoable_, verdict_;
  bool defaultDoit_;
  bool armed_ = false;
  std::optional<bool> early_;
  std::deque<std::shared_ptr<Proposal>> pending_;
  std::optional<std::pair<int64_t, int64_t>> attached_;  // wire type, id
  tk::Lifetime life_;
};

}  // namespace kestrel
