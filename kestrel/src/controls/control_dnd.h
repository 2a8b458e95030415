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
// DragSession: the least drag service of an engine. A drag of a drag source
// is armed when it fires and shown once its start gate lets it; a shown
// drag follows its pointer over the drop targets and drops on release.
// DropTarget: the least drop-target chrome. It tells the host's DropTarget
// of a drag over it ("Drop/dragEnter", "Drop/dragOver", "Drop/dragLeave")
// and hands the drop of an accepted drag to its owner, with the position
// relative to the target; a vetoed drag is neither entered nor dropped.
// The host's answers to these reports, the drop cursor and drags across
// windows come with the drag and drop family.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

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

// The data of a drag inside the renderer: the id of the dragged control.
struct DndDragPayload {
  std::int64_t sourceId = 0;
  bool operator==(const DndDragPayload&) const = default;
};

class DropTargetState;

class DragSession {
 public:
  static DragSession& instance();

  // A drag of `pointer` fired at a position (window coordinates of a view).
  void arm(const DndDragPayload& payload, std::int64_t pointer, std::int64_t viewId, tk::Offset position);
  // Shows the armed drag of the pointer; it then looks for a drop target.
  void show(std::int64_t pointer);
  void moveTo(std::int64_t pointer, tk::Offset position);
  // Drops a shown drag on the target under it; an armed drag just ends.
  void release(std::int64_t pointer, tk::Offset position);
  // Ends the drag without a drop (a late veto, a cancelled pointer).
  void takeBack();

  // The payload of the shown drag, none while no drag shows.
  std::optional<DndDragPayload> shown() const;
  // How many drags were shown so far.
  std::int64_t showCount() const { return showCount_; }

 private:
  struct Drag {
    DndDragPayload payload;
    std::int64_t pointer = 0;
    std::int64_t viewId = 0;
    tk::Offset position;
    bool shown = false;
  };
  void retarget();
  std::shared_ptr<DropTargetState> targetAt(tk::Offset position) const;

  std::optional<Drag> drag_;
  std::weak_ptr<DropTargetState> over_;
  std::int64_t showCount_ = 0;
  bool listensForCancels_ = false;
};

class DropTarget final : public tk::StatefulWidget {
 public:
  using OnDrop = std::function<void(const DndDragPayload&, tk::Offset local)>;
  // Builds what the target shows around its child; `highlighted` while a
  // drag it accepts is over it.
  using Builder = std::function<tk::WidgetPtr(tk::BuildContext&, tk::WidgetPtr child, bool highlighted)>;
  DropTarget(std::optional<std::int64_t> targetId, OnDrop onDrop, Builder builder, tk::WidgetPtr child)
      : targetId(targetId), onDrop(std::move(onDrop)), builder(std::move(builder)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::optional<std::int64_t> targetId;  // the host's DropTarget
  const OnDrop onDrop;
  const Builder builder;
  const tk::WidgetPtr child;
};

class DropTargetState final : public tk::StateOf<DropTarget> {
 public:
  bool accepts(const DndDragPayload& payload) const;
  void dragEntered();
  void draggedOver(tk::Offset global);
  void dragLeft();
  void dropped(const DndDragPayload& payload, tk::Offset global);
  bool highlighted() const { return highlighted_; }

  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  void enter(tk::Offset global);
  void send(std::int64_t channel, std::optional<tk::Offset> global);
  tk::Offset localOf(tk::Offset global) const;
  void setHighlighted(bool on);

  bool entered_ = false;
  bool highlighted_ = false;
  tk::ListenerId cancelsListener_ = 0;
};

// The drop border of a control: 2 logical pixels of the standard blue over
// the child while shown, in a layer of its own that the pointer ignores.
tk::WidgetPtr withDropBorder(tk::WidgetPtr child, bool shown);

}  // namespace kestrel
