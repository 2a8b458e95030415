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

// ---- the drag session ----

namespace {

// Marks a drop target on the hit path over its whole area (translucent).
class RenderDropTargetMarker final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderDropTargetMarker(std::weak_ptr<tk::State> state)
      : RenderProxyBoxWithHitTestBehavior(tk::HitTestBehavior::translucent), state_(std::move(state)) {}
  void setState(std::weak_ptr<tk::State> state) { state_ = std::move(state); }
  std::shared_ptr<DropTargetState> state() const { return std::static_pointer_cast<DropTargetState>(state_.lock()); }

 private:
  std::weak_ptr<tk::State> state_;
};

class DropTargetMarker final : public tk::SingleChildRenderObjectWidget {
 public:
  DropTargetMarker(std::weak_ptr<tk::State> state, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), state_(std::move(state)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderDropTargetMarker>(state_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderDropTargetMarker&>(renderObject).setState(state_);
  }

 private:
  std::weak_ptr<tk::State> state_;
};

class DropBorderPainter final : public tk::CustomPainter {
 public:
  static constexpr tk::Color kColor = 0xFF2196F3;
  static constexpr double kWidth = 2;
  explicit DropBorderPainter(bool shown) : shown_(shown) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    if (!shown_) return;
    const double half = kWidth / 2;
    canvas.drawRect(tk::Rect::fromLTRB(half, half, size.width - half, size.height - half),
                    tk::Paint::stroke(kColor, kWidth));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const DropBorderPainter&>(old).shown_ != shown_;
  }
  bool hitTest(tk::Offset) const override { return false; }

 private:
  bool shown_;
};

}  // namespace

DragSession& DragSession::instance() { return tk::EngineContext::current().get<DragSession>(); }

void DragSession::arm(const DndDragPayload& payload, std::int64_t pointer, std::int64_t viewId, tk::Offset position) {
  takeBack();
  drag_ = Drag{payload, pointer, viewId, position, false};
  if (!listensForCancels_) {
    listensForCancels_ = true;
    // Looked up when called: the session and the gate end with the engine.
    DragStartVeto::instance().cancels().addListener([] { instance().takeBack(); });
  }
}

void DragSession::show(std::int64_t pointer) {
  if (!drag_ || drag_->pointer != pointer || drag_->shown) return;
  drag_->shown = true;
  ++showCount_;
  retarget();
}

void DragSession::moveTo(std::int64_t pointer, tk::Offset position) {
  if (!drag_ || drag_->pointer != pointer) return;
  drag_->position = position;
  if (drag_->shown) retarget();
}

void DragSession::release(std::int64_t pointer, tk::Offset position) {
  if (!drag_ || drag_->pointer != pointer) return;
  const bool moved = drag_->position != position;
  drag_->position = position;
  const Drag drag = *drag_;
  if (drag.shown && moved) retarget();
  const std::shared_ptr<DropTargetState> target = over_.lock();
  drag_.reset();
  over_.reset();
  if (drag.shown && target) target->dropped(drag.payload, position);
}

void DragSession::takeBack() {
  const std::shared_ptr<DropTargetState> target = over_.lock();
  drag_.reset();
  over_.reset();
  if (target) target->dragLeft();
}

std::optional<DndDragPayload> DragSession::shown() const {
  if (!drag_ || !drag_->shown) return std::nullopt;
  return drag_->payload;
}

std::shared_ptr<DropTargetState> DragSession::targetAt(tk::Offset position) const {
  tk::View* view = tk::WidgetsBinding::instance().viewById(drag_->viewId);
  if (view == nullptr) return nullptr;
  const tk::HitTestResult hits = view->hitTest(position);
  // Innermost first: the first target that takes the drag is the one it is over.
  for (const tk::HitTestEntry& entry : hits.path()) {
    const auto* marker = dynamic_cast<const RenderDropTargetMarker*>(entry.target());
    if (marker == nullptr) continue;
    const std::shared_ptr<DropTargetState> state = marker->state();
    if (state && state->mounted() && state->accepts(drag_->payload)) return state;
  }
  return nullptr;
}

void DragSession::retarget() {
  const tk::Offset position = drag_->position;
  const std::shared_ptr<DropTargetState> found = targetAt(position);
  const std::shared_ptr<DropTargetState> current = over_.lock();
  if (found != current) {
    over_ = found;
    if (current) current->dragLeft();
    if (found) found->dragEntered();
  }
  if (found) found->draggedOver(position);
}

// ---- the drop target ----

std::unique_ptr<tk::State> DropTarget::createState() const { return std::make_unique<DropTargetState>(); }

bool DropTargetState::accepts(const DndDragPayload&) const { return widget().targetId.has_value(); }

void DropTargetState::initState() {
  cancelsListener_ = DragStartVeto::instance().cancels().addListener([weak = weak_from_this()] {
    const auto self = std::static_pointer_cast<DropTargetState>(weak.lock());
    if (self && self->mounted() && self->entered_) self->dragLeft();
  });
}

void DropTargetState::dispose() {
  DragStartVeto::instance().cancels().removeListener(cancelsListener_);
  tk::State::dispose();
}

tk::WidgetPtr DropTargetState::build(tk::BuildContext& context) {
  const DropTarget& w = widget();
  tk::WidgetPtr shown = w.builder ? w.builder(context, w.child, highlighted_) : w.child;
  return tk::make<DropTargetMarker>(weak_from_this(), std::move(shown));
}

void DropTargetState::setHighlighted(bool on) {
  if (on == highlighted_ || !mounted()) return;
  setState([&] { highlighted_ = on; });
}

void DropTargetState::dragEntered() {
  entered_ = false;
  setHighlighted(true);
}

void DropTargetState::enter(tk::Offset global) {
  if (entered_ || !widget().targetId || DragStartVeto::instance().cancelled()) return;
  entered_ = true;
  send(channel::kDropDragEnter, global);
}

void DropTargetState::draggedOver(tk::Offset global) {
  if (DragStartVeto::instance().cancelled()) return;
  enter(global);
  send(channel::kDropDragOver, global);
}

void DropTargetState::dragLeft() {
  setHighlighted(false);
  if (!entered_) return;
  entered_ = false;
  send(channel::kDropDragLeave, std::nullopt);
}

void DropTargetState::dropped(const DndDragPayload& payload, tk::Offset global) {
  setHighlighted(false);
  entered_ = false;
  if (!accepts(payload) || DragStartVeto::instance().cancelled()) return;
  if (widget().onDrop) widget().onDrop(payload, localOf(global));
}

tk::Offset DropTargetState::localOf(tk::Offset global) const {
  const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
  if (box == nullptr || !box->attached()) return {};
  const std::optional<tk::Matrix> inverse = box->getTransformTo(nullptr).invert();
  return inverse ? inverse->mapPoint(global) : tk::Offset{};
}

void DropTargetState::send(std::int64_t channelNumber, std::optional<tk::Offset> global) {
  const std::optional<std::int64_t>& id = widget().targetId;
  if (!id) return;
  VDropTarget target;
  target.id = *id;
  VEvent event;
  if (global) {
    const tk::Offset local = localOf(*global);
    event.x = swtRound(local.dx);
    event.y = swtRound(local.dy);
  }
  WidgetSwt::sendEvent(target, channelNumber, &event);
}

tk::WidgetPtr withDropBorder(tk::WidgetPtr child, bool shown) {
  tk::WidgetPtr border = tk::make<tk::IgnorePointer>(tk::make<tk::RepaintBoundary>(
      tk::make<tk::CustomPaint>(nullptr, nullptr, std::make_shared<DropBorderPainter>(shown))));
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(child), tk::Positioned::fill(std::move(border))});
}

}  // namespace kestrel
