// Drag starts of controls that the host made drag sources.
//
// DragDetectGate: the 4 px drag threshold of a drag source, summed over the
// drag's deltas; it passes once until reset.
// DragStartVeto: the host's DragStart listeners may veto a drag. Each start
// is proposed to the control's start gate, which takes the host's answers
// on channel 27 "DragDetect/dragStartResult" (a tagged map whose "doit" is
// false when absent) first in, first out, and fails open after 400 ms: the
// drag shows then, and a later veto takes it back (cancels). Only the newest
// start may show or answer.
// DndDragPayload: the data of every drag inside the renderer.
// The drag itself and the drop targets are dnd_utils.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DragDetectGate {
 public:
  static constexpr double kThreshold = 4;
  void reset();
  // True the one time the summed travel reaches the threshold.
  bool passed(tk::Offset delta);
  bool hasPassed() const { return hasPassed_; }

 private:
  tk::Offset travel_;
  bool hasPassed_ = false;
};

class DragStartVeto {
 public:
  static constexpr std::int64_t kChannel = channel::kDragDetectDragStartResult;
  static constexpr tk::Micros kTimeout = 400'000;

  static DragStartVeto& instance();

  // A drag of a drag source fired: show runs on time-out, answer with the
  // host's verdict.
  void begin(std::int64_t wireType, std::int64_t controlId, std::function<void()> show,
             std::function<void(bool doit)> answer);
  // A drag without a DragSource starts: nothing may refuse it.
  void beginLocal();
  // A drag ended: a verdict that comes late is ignored.
  void advance() { ++generation_; }
  // A shown drag is taken back (once per start).
  void cancel();
  void forget(std::int64_t controlId);

  bool cancelled() const { return cancelled_; }
  std::int64_t generation() const { return generation_; }
  // Incremented each time a shown drag is called back.
  tk::ValueNotifier<std::int64_t>& cancels() { return cancels_; }

 private:
  struct Proposal {
    std::function<void(bool)> answer;
    tk::TimerHandle timer;
    bool timedOut = false;
  };
  struct Gate {
    std::deque<std::shared_ptr<Proposal>> pending;
  };
  // At most this many unanswered starts wait per control.
  static constexpr std::size_t kMaxPending = 16;

  void listenFor(std::int64_t wireType);
  bool verdict(std::int64_t controlId, bool doit);

  std::map<std::int64_t, Gate> gates_;
  std::map<std::int64_t, bool> listening_;
  tk::ValueNotifier<std::int64_t> cancels_{0};
  std::int64_t generation_ = 0;
  bool cancelled_ = false;
};

// The data of a drag inside the renderer: the id of the dragged control
// (0 for a drag of another window) and, for a tree row, the item's id.
struct DndDragPayload {
  std::int64_t sourceId = 0;
  std::optional<std::int64_t> itemId;
  bool operator==(const DndDragPayload&) const = default;
};

}  // namespace kestrel
