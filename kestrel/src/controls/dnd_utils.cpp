/*
 * Runs drags within the window and reports them to the host. A draggable turns pointer events into
 * a drag of DragSession, which hit-tests for negotiators, enters, moves and leaves them, and gives
 * the drop to the innermost one that accepted. Negotiators send drag events under their target id
 * and take the answers from DndSession. A drag with a source is shown only after DragStartVeto has
 * called back, and RemoteDragReporter then sends the host its positions, picture and end. Serials
 * and run numbers keep late callbacks from touching a newer drag.
 */
#include "kestrel/src/controls/dnd_utils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "kestrel/src/codecs/image_decode.h"
#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/models/dragsource.h"
#include "kestrel/src/models/droptarget.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr double kThreshold = DragDetectGate::kThreshold;
constexpr double kFeedbackInset = 8;
constexpr double kDimmedOpacity = 77.0 / 255.0;
// In microseconds: 50 ms, so a resting drag repeats its over event about 20 times a second while
// the host asks for scroll or expand.
constexpr tk::Micros kRepeatPeriod = 50'000;
// The captured drag image is scaled down to fit this many logical pixels.
constexpr double kMaxImageSide = 512;

struct DndHooks {
  ShellConversionLookup shellConversion;
};
DndHooks& hooks() { return tk::EngineContext::current().get<DndHooks>(); }

// Carries the negotiator on the hit path over its whole area, so that a
// drag finds it under a point (translucent: what lies below is hit too).
class RenderNegotiatorMarker final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderNegotiatorMarker(std::weak_ptr<tk::State> state)
      : RenderProxyBoxWithHitTestBehavior(tk::HitTestBehavior::translucent), state_(std::move(state)) {}
  void setState(std::weak_ptr<tk::State> state) { state_ = std::move(state); }
  // Null once the state is gone. The static cast holds because markers are made in
  // DropTargetNegotiatorState::build, which passes its own state.
  std::shared_ptr<DropTargetNegotiatorState> state() const {
    return std::static_pointer_cast<DropTargetNegotiatorState>(state_.lock());
  }

 private:
  // Weak, so that a marker does not keep its state alive; whoever finds the marker in a hit path
  // must test the locked pointer.
  std::weak_ptr<tk::State> state_;
};

class NegotiatorMarker final : public tk::SingleChildRenderObjectWidget {
 public:
  NegotiatorMarker(std::weak_ptr<tk::State> state, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), state_(std::move(state)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderNegotiatorMarker>(state_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderNegotiatorMarker&>(renderObject).setState(state_);
  }

 private:
  std::weak_ptr<tk::State> state_;
};

// Maps a global point into the object's own coordinates by inverting its transform to the root. A
// null, detached or non-box object gives the origin, and so does a transform without an inverse,
// such as a scale of zero.
tk::Offset globalToLocal(const tk::RenderObject* object, tk::Offset global) {
  const auto* box = dynamic_cast<const tk::RenderBox*>(object);
  if (box == nullptr || !box->attached()) return {};
  const std::optional<tk::Matrix> inverse = box->getTransformTo(nullptr).invert();
  return inverse ? inverse->mapPoint(global) : tk::Offset{};
}

}  // namespace

void setShellConversionLookup(ShellConversionLookup lookup) { hooks().shellConversion = std::move(lookup); }

// ---- the negotiator ----

tk::WidgetPtr wrapDropTarget(tk::WidgetPtr child, DropHandler onDrop, const VControl& model,
                             DropTargetOptions options) {
  // The id is read from the model here, so a changed id reaches the negotiator through a rebuild,
  // where didUpdateWidget moves the subscription.
  return tk::make<DropTargetNegotiator>(model.dropTargetId, std::move(onDrop), std::move(options), std::move(child));
}

std::unique_ptr<tk::State> DropTargetNegotiator::createState() const {
  return std::make_unique<DropTargetNegotiatorState>();
}

void DropTargetNegotiatorState::initState() {
  subscribe();
  cancelsListener_ = DragStartVeto::instance().cancels().addListener(life_.guard([this] { cancelled(); }));
}

void DropTargetNegotiatorState::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  // Subscribing anew under the same id would lose the last answer, because DndSession erases an
  // entry when its last listener goes.
  if (static_cast<const DropTargetNegotiator&>(oldWidget).targetId == widget().targetId) return;
  unsubscribe();
  subscribe();
}

// A target out of the tree must not keep the cursor or a frame. The subscription stays until
// dispose, which repeats these three calls; each does nothing when there is nothing left to undo.
void DropTargetNegotiatorState::deactivate() {
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  DropBorders::instance().forget(this);
}

void DropTargetNegotiatorState::dispose() {
  DragStartVeto::instance().cancels().removeListener(cancelsListener_);
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  DropBorders::instance().forget(this);
  unsubscribe();
  life_.end();
  tk::State::dispose();
}

void DropTargetNegotiatorState::subscribe() {
  const std::optional<std::int64_t> id = widget().targetId;
  if (!id) return;
  // Remembered apart from the widget: when didUpdateWidget calls unsubscribe, the widget already
  // has the new id, while the listener still sits under the old one.
  subscribedId_ = id;
  answerToken_ =
      DndSession::instance().listen(*id, life_.guard([this](const DndNegotiationState& state) { answered(state); }));
}

void DropTargetNegotiatorState::unsubscribe() {
  if (!subscribedId_) return;
  DndSession::instance().unlisten(*subscribedId_, answerToken_);
  subscribedId_.reset();
}

tk::WidgetPtr DropTargetNegotiatorState::build(tk::BuildContext& context) {
  const DropTargetNegotiator& w = widget();
  tk::WidgetPtr shown = w.options.builder ? w.options.builder(context, w.child, highlighted()) : w.child;
  return tk::make<NegotiatorMarker>(weak_from_this(), std::move(shown));
}

// The position in the target's own coordinates. The caller's resolver goes first; if there is
// none, or it gives no position, the render object's transform is used. An unmounted target
// without a resolver yields the origin.
tk::Offset DropTargetNegotiatorState::localPosition(const DragDetails& details) const {
  if (widget().options.resolvePosition) {
    if (const std::optional<tk::Offset> at = widget().options.resolvePosition(details)) return *at;
  }
  return mounted() ? globalToLocal(context().renderObject(), details.position) : tk::Offset{};
}

// Builds one drop event and sends it under the target id. Null details, as for a leave, produce an
// event without position, index or item.
void DropTargetNegotiatorState::send(std::int64_t channelNumber, const DragDetails* details) {
  const DropTargetNegotiator& w = widget();
  // A target without an id passes only with alwaysResolves; its resolvers then run, and the
  // function returns before sending.
  if (!w.targetId && !w.options.alwaysResolves) return;
  VEvent event;
  if (details != nullptr) {
    const tk::Offset local = localPosition(*details);
    event.x = swtRound(local.dx);
    event.y = swtRound(local.dy);
    // The resolvers run even when nothing is sent: the owner follows them.
    if (w.options.resolveIndex) event.index = w.options.resolveIndex(*details);
    if (w.options.resolveItemId) event.itemId = w.options.resolveItemId(*details);
  }
  if (!w.targetId) return;
  // The address is a fresh VDropTarget with just its id filled in, so no model object of the
  // target is needed here.
  VDropTarget target;
  target.id = *w.targetId;
  WidgetSwt::sendEvent(target, channelNumber, &event);
}

// Local candidate and remote hover are separate flags, because DropBorders lists them separately
// and one can end while the other lasts. The highlight is refreshed only when a flag really
// changes.
void DropTargetNegotiatorState::setCandidate(bool on) {
  if (candidate_ == on) return;
  candidate_ = on;
  highlightChanged();
}

void DropTargetNegotiatorState::setRemoteHover(bool on) {
  if (remoteHover_ == on) return;
  remoteHover_ = on;
  highlightChanged();
}

// Only a builder shows the highlight inside the target; without one the
// target is left alone, and a frame is the overlay's business.
void DropTargetNegotiatorState::highlightChanged() {
  if (widget().options.dropBorder) {
    if (mounted()) {
      DropBorders::instance().set(std::static_pointer_cast<DropTargetNegotiatorState>(shared_from_this()), candidate_,
                                  remoteHover_);
    } else {
      // framed would skip an unmounted target anyway, but its entry would stay in the list.
      DropBorders::instance().forget(this);
    }
  }
  if (mounted() && widget().options.builder) setState();
}

// Called by the session when the pointer comes over the target, and not again until it has left.
// The result says whether the target may take the drop: always true with an id, otherwise the
// value of alwaysAccepts. A target that refuses still gets onMove and onLeave.
bool DropTargetNegotiatorState::willAccept(const DragDetails& details) {
  const DropTargetNegotiator& w = widget();
  if (!w.targetId) {
    if (w.options.alwaysAccepts) {
      // Operation 0 shows noDrop, and no answer changes it later, since a target without an id
      // does not listen for any.
      DndDropAnswer::instance().enter(this, 0);
      setCandidate(true);
    }
    return w.options.alwaysAccepts;
  }
  // Forgets the answer of an earlier visit, so that stateFor gives zeros and answered gives false
  // until the next answer for this id.
  DndSession::instance().clear(*w.targetId);
  // Until the host answers, this bit makes cursorFor choose the move cursor, provided no outer
  // target owns the cursor already.
  DndDropAnswer::instance().enter(this, dnd::kDropTargetMove);
  entered_ = false;
  setCandidate(true);
  enterStep(details);
  return true;
}

// Sends the enter event at most once per visit. onMove calls it again for a target that could not
// send it on entry, for example one that received its id while the pointer was already over it.
void DropTargetNegotiatorState::enterStep(const DragDetails& details) {
  if (entered_ || !widget().targetId || DragStartVeto::instance().cancelled()) return;
  entered_ = true;
  send(channel::kDropDragEnter, &details);
}

void DropTargetNegotiatorState::onMove(const DragDetails& details) {
  if (DragStartVeto::instance().cancelled()) return;
  enterStep(details);
  // Set before the over event is sent, so that its answer finds a position and can start the
  // repeat.
  last_ = details;
  send(channel::kDropDragOver, &details);
}

void DropTargetNegotiatorState::onLeave() {
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  setCandidate(false);
  if (widget().options.onLeave) widget().options.onLeave();
  // One leave per enter: a cancelled drag has already sent its leave and cleared entered_, so
  // nothing goes out a second time.
  if (widget().targetId && entered_) {
    entered_ = false;
    send(channel::kDropDragLeave, nullptr);
  }
}

// Repeat, cursor and highlight are given up before the handler runs. No leave event is sent for a
// drop; entered_ is just cleared. A cancelled drag ends before the handler, as does a target with
// neither an id nor alwaysAccepts.
void DropTargetNegotiatorState::onDrop(const DragDetails& details) {
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  setCandidate(false);
  const DropTargetNegotiator& w = widget();
  // Runs for a drop and a cancel as well as for a leave, so this one callback covers every way a
  // visit ends.
  if (w.options.onLeave) w.options.onLeave();
  entered_ = false;
  if ((!w.targetId && !w.options.alwaysAccepts) || DragStartVeto::instance().cancelled()) return;
  // Resolved afresh at the drop position; the index and item of the last over event are not
  // reused.
  const std::optional<std::int64_t> index =
      w.options.resolveIndex ? std::optional(w.options.resolveIndex(details)) : std::nullopt;
  const std::optional<std::int64_t> item =
      w.options.resolveItemId ? std::optional(w.options.resolveItemId(details)) : std::nullopt;
  if (w.onDrop) w.onDrop(details.data, index, item, localPosition(details));
}

// Clearing last_ matters as much as stopping the timer: without a position, repeatCheck does not
// start it again when a late answer comes in.
void DropTargetNegotiatorState::stopRepeat() {
  last_.reset();
  if (repeat_) repeat_->cancel();
  repeat_.reset();
}

void DropTargetNegotiatorState::answered(const DndNegotiationState& state) {
  // Has an effect only if this target owns the cursor. The answer of a nested target that does not
  // own it still drives its repeat and its onAnswer.
  DndDropAnswer::instance().update(this, state.detail);
  repeatCheck();
  if (mounted() && widget().options.onAnswer) widget().options.onAnswer(state);
}

// Starts or stops the timer according to the last answer. Feedback 9 (select 1 and scroll 8)
// masked with 24 leaves 8, so the over event is repeated; feedback 1 leaves 0 and cancels a
// running timer.
void DropTargetNegotiatorState::repeatCheck() {
  const std::optional<std::int64_t> id = widget().targetId;
  const bool wanted =
      id && last_ &&
      (DndSession::instance().stateFor(*id).feedback & (dnd::kFeedbackScroll | dnd::kFeedbackExpand)) != 0;
  if (!wanted) {
    if (repeat_) repeat_->cancel();
    repeat_.reset();
    return;
  }
  // A running timer is kept. Each repeated event may bring another answer, and restarting here
  // would push the next tick back every time.
  if (repeat_) return;
  repeat_ = tk::Loop::current().startPeriodic(kRepeatPeriod, life_.guard([this] {
    if (!mounted() || !last_) {
      stopRepeat();
      return;
    }
    // A copy, because send runs the caller's resolvers, and a leave caused by one of them would
    // reset last_ while it is being read.
    const DragDetails details = *last_;
    send(channel::kDropDragOver, &details);
  }));
}

void DropTargetNegotiatorState::cancelled() {
  // Each negotiator listens for cancels, so entered_ picks those that sent an enter event. Remote
  // visits do not set entered_ and are not ended here.
  if (!entered_) return;
  // Cleared before the leave is sent below, so that the onLeave which the session calls later does
  // not send another.
  entered_ = false;
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  if (widget().options.onLeave) widget().options.onLeave();
  send(channel::kDropDragLeave, nullptr);
  setCandidate(false);
}

// Starts a visit that does not come through DragSession. The four remote methods consult neither
// entered_ nor the veto, so the caller has to keep the order itself: enter, then over, then either
// leave or drop.
void DropTargetNegotiatorState::remoteEnter(tk::Offset position) {
  if (const std::optional<std::int64_t> id = widget().targetId) DndSession::instance().clear(*id);
  DndDropAnswer::instance().enter(this, dnd::kDropTargetMove);
  setRemoteHover(true);
  const DragDetails details = remoteDetails(position);
  send(channel::kDropDragEnter, &details);
}

void DropTargetNegotiatorState::remoteOver(tk::Offset position) {
  last_ = remoteDetails(position);
  const DragDetails details = *last_;
  send(channel::kDropDragOver, &details);
}

void DropTargetNegotiatorState::remoteLeave() {
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  setRemoteHover(false);
  if (widget().options.onLeave) widget().options.onLeave();
  send(channel::kDropDragLeave, nullptr);
}

// Like a local drop it sends no leave event. Unlike onDrop it does not ask for a target id, so a
// handler that is set always runs.
void DropTargetNegotiatorState::remoteDrop(tk::Offset position) {
  stopRepeat();
  DndDropAnswer::instance().leave(this);
  setRemoteHover(false);
  const DropTargetNegotiator& w = widget();
  if (w.options.onLeave) w.options.onLeave();
  const DragDetails details = remoteDetails(position);
  const std::optional<std::int64_t> index =
      w.options.resolveIndex ? std::optional(w.options.resolveIndex(details)) : std::nullopt;
  const std::optional<std::int64_t> item =
      w.options.resolveItemId ? std::optional(w.options.resolveItemId(details)) : std::nullopt;
  if (w.onDrop) w.onDrop(details.data, index, item, localPosition(details));
}

// ---- drop borders ----

DropBorders& DropBorders::instance() { return tk::EngineContext::current().get<DropBorders>(); }

// Keeps an entry only while at least one flag is set, and notifies only on a real change. Setting
// (true, false) adds an entry, the same call again is silent, and (false, false) erases it.
// Entries stay in the order they were added, which is also the order the frames are painted in.
void DropBorders::set(const std::shared_ptr<DropTargetNegotiatorState>& target, bool local, bool remote) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == target.get(); });
  if (!local && !remote) {
    if (it == entries_.end()) return;
    entries_.erase(it);
  } else if (it == entries_.end()) {
    entries_.push_back(Entry{target.get(), target, local, remote});
  } else if (it->local == local && it->remote == remote) {
    return;
  } else {
    it->local = local;
    it->remote = remote;
  }
  changes_.notifyListeners();
}

void DropBorders::forget(const DropTargetNegotiatorState* target) {
  // Compared by address, without locking the weak pointer, so that a target can still be found
  // while it is being disposed.
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == target; });
  if (it == entries_.end()) return;
  entries_.erase(it);
  changes_.notifyListeners();
}

// Filters on each call: a target that is gone or unmounted is left out of the result, but its
// entry is not erased here.
std::vector<std::shared_ptr<DropTargetNegotiatorState>> DropBorders::framed(bool remote) const {
  std::vector<std::shared_ptr<DropTargetNegotiatorState>> out;
  for (const Entry& e : entries_) {
    if (!(remote ? e.remote : e.local)) continue;
    if (auto target = e.target.lock(); target && target->mounted()) out.push_back(std::move(target));
  }
  return out;
}

namespace {

// The part of a box that the scroll views around it leave in sight, in the
// box's coordinates; none outside scroll views.
std::optional<tk::Rect> inSight(tk::BuildContext& context, const tk::RenderBox& box) {
  // Walks outward through the enclosing scroll views and intersects their viewports, so a box in
  // nested views keeps just the part that all of them show.
  std::optional<tk::Rect> visible;
  for (auto* view = tk::ScrollableState::of(context); view != nullptr;
       view = tk::ScrollableState::of(view->context())) {
    const tk::RenderBox* port = view->viewportBox();
    // A viewport that is not attached sets no limit, and the walk goes on with the next view
    // outward; the same holds for a transform without an inverse.
    if (port == nullptr || !port->attached()) continue;
    // Box to viewport, inverted, so that the viewport comes out in the box's coordinates. For a
    // box scrolled up by 30 in a viewport 100 high, the range 0 to 100 becomes 30 to 130, and the
    // top 30 of the box are out of sight.
    const std::optional<tk::Matrix> back = box.getTransformTo(port).invert();
    if (!back) continue;
    const tk::Rect r = back->mapRect(tk::Rect::fromLTWH(0, 0, port->size().width, port->size().height));
    visible = visible ? visible->intersect(r) : r;
  }
  return visible;
}

// Sized by its parent, hit by nothing, its own repaint boundary: it paints
// the frames at paint time, when every target's place is laid out.
class RenderDropBorders final : public tk::RenderBox {
 public:
  explicit RenderDropBorders(FramedTargets targets) : targets_(std::move(targets)) {}
  void setTargets(FramedTargets targets) { targets_ = std::move(targets); }
  bool sizedByParent() const override { return true; }
  bool isRepaintBoundary() const override { return true; }
  bool hitTest(tk::HitTestResult&, tk::Offset) override { return false; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const std::optional<tk::Matrix> toHere = getTransformTo(nullptr).invert();
    if (!toHere) return;
    constexpr double half = DropBorders::kWidth / 2;
    for (const auto& target : targets_ ? targets_() : std::vector<std::shared_ptr<DropTargetNegotiatorState>>{}) {
      const auto* box = dynamic_cast<const tk::RenderBox*>(target->context().renderObject());
      // A box with another owner belongs to another render tree with its own root, so its
      // coordinates have no meaning in this layer.
      if (box == nullptr || !box->attached() || box->owner() != owner() || !box->hasSize()) continue;
      // Box to root, then root to this layer: without scaling, a target at x 120 seen from a layer
      // at x 20 is painted at x 100.
      const tk::Matrix toLayer = *toHere * box->getTransformTo(nullptr);
      const tk::Size s = box->size();
      const tk::Rect frame = toLayer.mapRect(tk::Rect::fromLTRB(half, half, s.width - half, s.height - half));
      tk::Canvas& canvas = context.canvas();
      // Confines the clip to this target. Without save and restore the clips would add up, and
      // later frames could vanish.
      canvas.save();
      if (const std::optional<tk::Rect> sight = inSight(target->context(), *box)) {
        const tk::Rect clip = toLayer.mapRect(*sight);
        // The paint offset is added after the mapping, because toLayer ends in this object's own
        // coordinates while the canvas works in those of the painting context.
        canvas.clipRect(clip.shift(offset));
      }
      canvas.drawRect(frame.shift(offset), tk::Paint::stroke(DropBorders::kColor, DropBorders::kWidth));
      canvas.restore();
    }
  }

 protected:
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override { return constraints.biggest(); }
  void performResize() override { setSize(constraints().biggest()); }

 private:
  FramedTargets targets_;
};

// Rebuilt at every change, so that each asks its render object to paint.
class DropBordersPaint final : public tk::LeafRenderObjectWidget {
 public:
  explicit DropBordersPaint(FramedTargets targets) : targets_(std::move(targets)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderDropBorders>(targets_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderDropBorders&>(renderObject).setTargets(targets_);
    renderObject.markNeedsPaint();
  }

 private:
  FramedTargets targets_;
};

}  // namespace

// The frames are repainted when the entries change and, if follows is given, when it notifies too;
// showFeedback passes the drag position for this. follows may be null. It is held as a raw
// pointer, so it has to outlive the layer.
tk::WidgetPtr dropBorderLayer(FramedTargets targets, tk::Listenable* follows) {
  std::vector<tk::Listenable*> parts{&DropBorders::instance().changes()};
  if (follows != nullptr) parts.push_back(follows);
  return tk::make<tk::ListenableBuilder>(
      tk::mergeListenables(std::move(parts)),
      [targets = std::move(targets)](tk::BuildContext&) { return tk::WidgetPtr(tk::make<DropBordersPaint>(targets)); });
}

// Finds the innermost mounted negotiator on the path. With needsTargetId the search passes over
// one without an id and goes on outward; null when none fits.
std::shared_ptr<DropTargetNegotiatorState> negotiatorOnPath(const tk::HitTestResult& hits, bool needsTargetId) {
  for (const tk::HitTestEntry& entry : hits.path()) {
    const auto* marker = dynamic_cast<const RenderNegotiatorMarker*>(entry.target());
    if (marker == nullptr) continue;
    std::shared_ptr<DropTargetNegotiatorState> state = marker->state();
    if (state && state->mounted() && (!needsTargetId || state->targetId())) return state;
  }
  return nullptr;
}

// ---- the drag session ----

DragSession& DragSession::instance() { return tk::EngineContext::current().get<DragSession>(); }

// The payload of the running drag, but only while that drag is the shown one. It is empty before
// the drag is shown and after clearShown, even though the session may still be tracking the
// pointer. Serial 0 stands for no shown drag.
std::optional<DndDragPayload> DragSession::shown() const {
  if (!avatar_ || shownDrag_.value() == 0 || avatar_->serial != shownDrag_.value()) return std::nullopt;
  return avatar_->data;
}

void DragSession::setShown(std::uint64_t serial) {
  if (shownDrag_.value() == serial) return;
  ++showCount_;
  shownDrag_.setValue(serial);
}

// Clears only its own serial, so that the late end of an old drag cannot hide the one that
// replaced it.
void DragSession::clearShown(std::uint64_t serial) {
  if (shownDrag_.value() == serial) shownDrag_.setValue(0);
}

// Collects the mounted negotiators under a point by a fresh hit test. An unknown view gives an
// empty list, which makes retarget leave everything that was entered.
std::vector<std::shared_ptr<DropTargetNegotiatorState>> DragSession::targetsAt(std::int64_t viewId,
                                                                               tk::Offset position) const {
  std::vector<std::shared_ptr<DropTargetNegotiatorState>> out;
  tk::View* view = tk::WidgetsBinding::instance().viewById(viewId);
  if (view == nullptr) return out;
  const tk::HitTestResult hits = view->hitTest(position);
  for (const tk::HitTestEntry& entry : hits.path()) {  // innermost first
    const auto* marker = dynamic_cast<const RenderNegotiatorMarker*>(entry.target());
    if (marker == nullptr) continue;
    std::shared_ptr<DropTargetNegotiatorState> state = marker->state();
    if (state && state->mounted()) out.push_back(std::move(state));
  }
  return out;
}

void DragSession::leaveAll() {
  if (!avatar_) return;
  // Taken out before the calls, so that an onLeave which comes back into the session finds an
  // empty list and no target is left twice.
  const auto entered = std::exchange(avatar_->entered, {});
  avatar_->active.reset();
  for (const Entered& e : entered) {
    if (const auto target = e.target.lock(); target && target->mounted()) target->onLeave();
  }
}

// As the pointer moves, every target under it is entered, the outer ones
// first (the pointer crossed their edges first), and stays entered while it
// is under the pointer: an inner target entered does not leave the outer
// one, so the first entered keeps the drop cursor. The innermost target
// that accepted takes the drop. Targets no longer under the pointer leave
// before new ones are asked.
void DragSession::retarget() {
  // Copied up front: the targets called below run the callers' code, and the details must not
  // depend on the avatar while they do.
  const DragDetails details{avatar_->data, avatar_->position};
  const auto targets = targetsAt(avatar_->viewId, avatar_->position);  // innermost first
  const auto under = [&](const std::shared_ptr<DropTargetNegotiatorState>& t) {
    return t && std::find(targets.begin(), targets.end(), t) != targets.end();
  };
  const std::vector<Entered> old = std::exchange(avatar_->entered, {});
  std::vector<Entered> next;
  for (const Entered& e : old) {
    const auto target = e.target.lock();
    if (under(target)) {
      next.push_back(e);
    } else if (target && target->mounted()) {
      target->onLeave();
    }
  }
  // A target's onLeave may have ended the drag.
  if (!avatar_) return;
  // Walks from the outermost target inward. With B inside A and both accepting, A is asked first
  // and takes the cursor if it is free, then B; the search further down starts from the inside and
  // makes B the active one.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    const bool known = std::any_of(next.begin(), next.end(), [&](const Entered& e) { return e.target.lock() == *it; });
    // A refusal is recorded too, with accepted false, so a target is asked once per visit and not
    // again at every move.
    if (!known) next.push_back(Entered{*it, (*it)->willAccept(details)});
  }
  avatar_->entered = next;
  avatar_->active.reset();
  for (const auto& target : targets) {
    const auto accepted = std::find_if(next.begin(), next.end(),
                                       [&](const Entered& e) { return e.accepted && e.target.lock() == target; });
    if (accepted != next.end()) {
      avatar_->active = target;
      break;
    }
  }
  // Targets that refused hear the move as well; acceptance counts only for the choice of the
  // active target.
  for (const Entered& e : next) {
    if (const auto target = e.target.lock(); target && target->mounted()) target->onMove(details);
  }
}

// Records the drag without any hit test; the first moveTo enters the targets. The returned serial
// has to accompany later calls, as moveTo and end do nothing for one that is out of date.
std::uint64_t DragSession::begin(std::weak_ptr<DraggableState> source, DndDragPayload data, std::int64_t viewId,
                                 tk::Offset position) {
  if (avatar_) end(avatar_->serial, false);  // one drag at a time
  const std::uint64_t serial = nextSerial_++;
  avatar_ = Avatar{serial, std::move(source), std::move(data), viewId, position, {}, {}};
  position_.setValue(position);
  return serial;
}

void DragSession::moveTo(std::uint64_t serial, tk::Offset position) {
  if (!avatar_ || avatar_->serial != serial) return;
  avatar_->position = position;
  position_.setValue(position);
  retarget();
}

// Ends the drag and tells whether a target took it. If dropped is false, or no active target is
// mounted, all entered targets are left and the result is false.
bool DragSession::end(std::uint64_t serial, bool dropped) {
  if (!avatar_ || avatar_->serial != serial) return false;
  const DragDetails details{avatar_->data, avatar_->position};
  bool accepted = false;
  if (const auto active = avatar_->active.lock(); dropped && active && active->mounted()) {
    accepted = true;
    // Removed before its onDrop, so that leaveAll reaches only the others: with A and B entered
    // and B active, B gets onDrop and A gets onLeave.
    std::erase_if(avatar_->entered, [&](const Entered& e) { return e.target.lock() == active; });
    avatar_->active.reset();
    active->onDrop(details);
  }
  leaveAll();
  avatar_.reset();
  return accepted;
}

// ---- Escape ----

EscapeCancelsDrag& EscapeCancelsDrag::instance() { return tk::EngineContext::current().get<EscapeCancelsDrag>(); }

void EscapeCancelsDrag::arm(std::function<void()> action) {
  // Removes an earlier handler first, so that at most one is registered and a new action replaces
  // the old.
  disarm();
  action_ = std::move(action);
  handler_ = tk::HardwareKeyboard::instance().addHandler([](const tk::KeyEvent& event) {
    if (event.logicalKey != tk::LogicalKeyboardKey::escape) return false;
    EscapeCancelsDrag& self = instance();
    if (event.type == tk::KeyEventType::down && self.action_) {
      // A copy, because the action may disarm, which would clear action_ while it is running.
      const std::function<void()> action = self.action_;
      action();
    }
    // Reported as handled for each Escape event while armed, key up included, though only the
    // press runs the action.
    return true;
  });
}

void EscapeCancelsDrag::disarm() {
  if (handler_) tk::HardwareKeyboard::instance().removeHandler(*handler_);
  handler_.reset();
  action_ = nullptr;
}

// ---- the reporter ----

RemoteDragReporter& RemoteDragReporter::instance() { return tk::EngineContext::current().get<RemoteDragReporter>(); }

void RemoteDragReporter::start(std::shared_ptr<const VWidget> source, DisplayConversion toDisplay,
                               std::int64_t viewId) {
  // Runs while source_ still names the earlier source, which is needed to take its answer listener
  // off.
  stop();
  ++run_;
  source_ = std::move(source);
  toDisplay_ = std::move(toDisplay);
  viewId_ = viewId;
  // Captured by value, so that an answer arriving after a newer start is recognised by its old
  // number and dropped.
  const std::int64_t run = run_;
  answerToken_ = VintraCommService::on(
      source_->wireType(), source_->id, channel::kDragDetectRemoteAnswer, [run](const TaggedValue& body) {
        RemoteDragReporter& self = instance();
        if (self.run_ != run || !self.active() || !body.isMap()) return;
        const TaggedValue* detail = body.find("detail");
        // The detail may arrive as an integer or as a double. A missing, non-finite or otherwise
        // typed value leaves 0, for which cursorFor gives noDrop.
        std::int64_t answer = 0;
        if (detail != nullptr && detail->isInt()) answer = detail->asInt();
        if (detail != nullptr && detail->isDouble() && std::isfinite(detail->asDouble()))
          answer = static_cast<std::int64_t>(detail->asDouble());
        self.answer_ = answer;
        self.updateCursor();
      });
}

// Sends at most one move per interval. The first goes out at once and starts the timer; later ones
// only replace latest_. Of three positions p1, p2 and p3 within one interval, p1 is sent
// immediately and p3 by tick, while p2 is skipped.
void RemoteDragReporter::move(tk::Offset position) {
  if (!active()) return;
  latest_ = position;
  updateCursor();
  if (!timer_) report(channel::kDragDetectDragMove, position);
}

void RemoteDragReporter::report(std::int64_t channelNumber, tk::Offset position) {
  if (timer_) timer_->cancel();
  timer_ = tk::Loop::current().startTimer(kInterval, [] { instance().tick(); });
  // Kept in window coordinates, before the conversion, because tick compares it with latest_.
  lastSent_ = position;
  const tk::Offset display = toDisplay_ ? toDisplay_(position) : position;
  VEvent event;
  event.x = swtRound(display.dx);
  event.y = swtRound(display.dy);
  WidgetSwt::sendEvent(*source_, channelNumber, &event);
}

void RemoteDragReporter::tick() {
  // Emptied first, since move takes an empty timer as leave to send. If the pointer has rested, no
  // new timer starts, and the next move goes out without delay.
  timer_.reset();
  if (active() && latest_ && latest_ != lastSent_) report(channel::kDragDetectDragMove, *latest_);
}

void RemoteDragReporter::release(tk::Offset position) {
  if (!active()) return;
  // Bypasses the interval, so that the host gets the final position even while a timer is pending.
  // The timer that report starts is cancelled by stop.
  report(channel::kDragDetectDragRelease, position);
  stop();
}

void RemoteDragReporter::cancel() {
  if (!active()) return;
  // Held here, because stop resets source_ and the cancel event is sent only after that, when the
  // reporter is already inactive.
  const std::shared_ptr<const VWidget> source = source_;
  stop();
  const VEvent none;
  WidgetSwt::sendEvent(*source, channel::kDragDetectDragCancel, &none);
}

// Returns to the idle state and may be called when already idle. run_ keeps its value, so the next
// start gets a new number. The answer listener must go before source_ is reset, as the source's
// type and id are needed to find it.
void RemoteDragReporter::stop() {
  if (timer_) timer_->cancel();
  timer_.reset();
  if (source_)
    VintraCommService::remove(source_->wireType(), source_->id, channel::kDragDetectRemoteAnswer, answerToken_);
  answerToken_ = nullptr;
  source_.reset();
  toDisplay_ = nullptr;
  latest_.reset();
  lastSent_.reset();
  answer_ = 0;
  outside_ = false;
}

void RemoteDragReporter::image(std::int64_t run, std::vector<std::uint8_t> png, tk::Size size) {
  // The picture is taken after a frame, by which time the drag it belongs to may be over or
  // replaced.
  if (!active() || run != run_) return;
  VEvent event;
  // The PNG travels as a list of integers, one per byte.
  event.segments = std::vector<std::int64_t>(png.begin(), png.end());
  event.width = swtRound(size.width);
  event.height = swtRound(size.height);
  WidgetSwt::sendEvent(*source_, channel::kDragDetectDragImage, &event);
}

void RemoteDragReporter::updateCursor() {
  if (!latest_) return;
  tk::View* view = tk::WidgetsBinding::instance().viewById(viewId_);
  if (view == nullptr) return;
  const tk::Size size = view->logicalSize();
  // Left and top edges count as inside, right and bottom as outside: in a view 800 wide, x 0 and
  // 799.5 are in, and x 800 is out.
  const bool outside = latest_->dx < 0 || latest_->dy < 0 || latest_->dx >= size.width || latest_->dy >= size.height;
  // Inside, the window's own drop cursor is in charge; on the way back in
  // the local answer is put back once.
  if (!outside && !outside_) return;
  const tk::SystemMouseCursor cursor =
      DndDropAnswer::cursorFor(outside ? answer_ : DndDropAnswer::instance().operation().value());
  cursorShown_ = cursor;
  tk::PointerDispatcher::instance().mouseTracker().showCursor(0, cursor);
  outside_ = outside;
}

// ---- the draggable ----

namespace {

class Draggable final : public tk::StatefulWidget {
 public:
  Draggable(tk::WidgetPtr child, DndDragPayload data, DragDetectPayload payload, FeedbackBuilder feedback,
            std::shared_ptr<const VControl> model, DraggableOptions options)
      : child(std::move(child)),
        data(std::move(data)),
        payload(std::move(payload)),
        feedback(std::move(feedback)),
        model(std::move(model)),
        options(std::move(options)) {}
  std::unique_ptr<tk::State> createState() const override;

  const tk::WidgetPtr child;
  const DndDragPayload data;
  const DragDetectPayload payload;
  const FeedbackBuilder feedback;
  const std::shared_ptr<const VControl> model;
  const DraggableOptions options;
};

// Draws the feedback behind a repaint boundary and, after its first frame,
// hands a picture of it to the reporter for the other windows.
class DragImageCapture final : public tk::StatefulWidget {
 public:
  explicit DragImageCapture(tk::WidgetPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr child;
};

class DragImageCaptureState final : public tk::StateOf<DragImageCapture> {
 public:
  void initState() override {
    // Remembered when the feedback is first built, so that a picture from this drag is not sent
    // under a later run.
    run_ = RemoteDragReporter::instance().run();
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { capture(); }));
  }
  void dispose() override {
    life_.end();
    tk::State::dispose();
  }
  tk::WidgetPtr build(tk::BuildContext&) override { return tk::make<tk::RepaintBoundary>(widget().child); }

 private:
  void capture() {
    RemoteDragReporter& reporter = RemoteDragReporter::instance();
    if (!mounted() || !reporter.active() || reporter.run() != run_) return;
    auto* box = dynamic_cast<tk::RenderBox*>(context().renderObject());
    // An empty feedback, such as the one from emptyFeedback, has no picture, and its zero size
    // would be a divisor below.
    if (box == nullptr || !box->hasSize() || box->size().width <= 0 || box->size().height <= 0) return;
    const tk::Size size = box->size();
    // Never enlarges. A feedback of 1024 by 256 gives min(1, 0.5, 2) = 0.5 and is reported as 512
    // by 128; if the highest pixel ratio of the views is 2, it is captured at 2 times 0.5 = 1.
    const double fit = std::min({1.0, kMaxImageSide / size.width, kMaxImageSide / size.height});
    double ratio = 1;
    for (tk::View* view : tk::WidgetsBinding::instance().views()) ratio = std::max(ratio, view->devicePixelRatio());
    // A failed capture costs only the picture; the drag itself goes on.
    try {
      const tk::Image image = tk::captureImage(*box, ratio * fit);
      reporter.image(run_, encodePngBytes(image), tk::Size{size.width * fit, size.height * fit});
    } catch (const std::exception& e) {
      tk::logLine(std::string("[dnd] drag image not sent: ") + e.what());
    }
  }

  std::int64_t run_ = 0;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> DragImageCapture::createState() const { return std::make_unique<DragImageCaptureState>(); }

}  // namespace

// Takes one drag from press to release. A press sets pointer_, enough travel sets started_ and
// serial_, and show sets shown_; finish clears both flags but leaves serial_. With a source,
// dimming and feedback follow the serial shown by DragSession, so they can end while the pointer
// is still down.
class DraggableState final : public tk::StateOf<Draggable> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  // Compared with true because the field may be unset, which counts as no source. This reads the
  // current widget's model, which a rebuild during a drag can change.
  bool hasSource() const { return widget().model && widget().model->dragSource == true; }
  void down(const tk::PointerEvent& event);
  void moved(const tk::PointerEvent& event);
  void up(const tk::PointerEvent& event, bool dropped);
  void start(const tk::PointerEvent& event);
  void update(tk::Offset delta, tk::Offset position);
  void show();
  void answer(bool doit);
  void cancelByEscape();
  void finish(bool dropped);
  void showFeedback();
  void hideFeedback();
  bool dimmed() const;

  std::optional<std::int64_t> pointer_;
  tk::Offset press_;
  tk::Offset travel_;
  tk::Offset last_;
  std::int64_t viewId_ = 0;
  bool started_ = false;
  bool shown_ = false;
  std::uint64_t serial_ = 0;
  std::shared_ptr<const VControl> model_;  // the model the drag started with
  std::optional<std::int64_t> feedbackEntry_, cursorEntry_, borderEntry_;
  tk::ListenerId shownListener_ = 0;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> Draggable::createState() const { return std::make_unique<DraggableState>(); }

void DraggableState::initState() {
  shownListener_ = DragSession::instance().shownDragChanges().addListener(life_.guard([this] {
    if (!mounted()) return;
    // The test for 0 is needed because a draggable that has not started a drag has serial 0, and
    // so does the state of nothing shown; without it every idle draggable would show its feedback.
    const bool isShown = serial_ != 0 && DragSession::instance().shownDrag() == serial_;
    if (isShown) {
      showFeedback();
    } else {
      hideFeedback();
    }
    setState();
  }));
}

void DraggableState::dispose() {
  // Goes first, so that clearShown below does not call back into a state that is being disposed.
  DragSession::instance().shownDragChanges().removeListener(shownListener_);
  hideFeedback();
  if (started_) {
    // Its release will never come here.
    DragSession::instance().end(serial_, false);
    // Escape and the reporter are put to use only by drags with a source, so another drag has
    // nothing to take back.
    if (hasSource()) {
      EscapeCancelsDrag::instance().disarm();
      RemoteDragReporter::instance().stop();
    }
    DragSession::instance().clearShown(serial_);
  }
  life_.end();
  tk::State::dispose();
}

bool DraggableState::dimmed() const {
  if (!started_ && !shown_) return false;
  // With a source the child dims once the drag is shown, not at its start, and brightens again
  // when a refusal or Escape clears the serial. Without a source it is dimmed for the whole drag.
  return hasSource() ? DragSession::instance().shownDrag() == serial_ && serial_ != 0 : started_;
}

tk::WidgetPtr DraggableState::build(tk::BuildContext&) {
  tk::Listener::Callbacks callbacks;
  callbacks.onPointerDown = life_.guard([this](const tk::PointerEvent& e) { down(e); });
  callbacks.onPointerMove = life_.guard([this](const tk::PointerEvent& e) { moved(e); });
  callbacks.onPointerUp = life_.guard([this](const tk::PointerEvent& e) { up(e, true); });
  callbacks.onPointerCancel = life_.guard([this](const tk::PointerEvent& e) { up(e, false); });
  // Always an opacity layer, so that the child keeps its place in the tree.
  tk::WidgetPtr child = tk::make<tk::Opacity>(dimmed() ? kDimmedOpacity : 1.0, widget().child);
  return tk::make<tk::Listener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::deferToChild);
}

void DraggableState::down(const tk::PointerEvent& event) {
  // Another press during a drag is ignored, as is one without the primary button.
  if (started_ || (event.buttons & tk::kPrimaryButton) == 0) return;
  pointer_ = event.pointer;
  // Positions come from original() throughout, so that the press, the travel and the session use
  // the same coordinates.
  press_ = event.original().position;
  last_ = press_;
  viewId_ = event.viewId;
  travel_ = {};
}

void DraggableState::moved(const tk::PointerEvent& event) {
  // An empty pointer_ equals no pointer, so moves without an accepted press end here, as do those
  // of other pointers.
  if (pointer_ != event.pointer) return;
  const tk::Offset position = event.original().position;
  const tk::Offset delta{position.dx - last_.dx, position.dy - last_.dy};
  last_ = position;
  if (started_) {
    update(delta, position);
    return;
  }
  // The net distance from the press, not the length of the path: 10 to the right and 10 back add
  // up to 0.
  travel_ = tk::Offset{travel_.dx + delta.dx, travel_.dy + delta.dy};
  const double length = std::hypot(travel_.dx, travel_.dy);
  // A NaN length fails the comparison but is let through by the second test, so it starts the
  // drag.
  if (!(length >= kThreshold) && !std::isnan(length)) return;
  start(event);
  // The first update carries the whole travel since the press.
  update(travel_, position);
}

void DraggableState::up(const tk::PointerEvent& event, bool dropped) {
  if (pointer_ != event.pointer) return;
  pointer_.reset();
  if (!started_) return;
  const tk::Offset position = event.original().position;
  // The release may come at a place that no move reported. Without this step the drop would go to
  // the target under the previous position.
  if (dropped && position != last_) {
    last_ = position;
    DragSession::instance().moveTo(serial_, position);
  }
  finish(dropped);
}

void DraggableState::start(const tk::PointerEvent&) {
  const Draggable& w = widget();
  model_ = w.model;
  started_ = true;
  shown_ = false;
  serial_ = DragSession::instance().begin(std::static_pointer_cast<DraggableState>(shared_from_this()), w.data, viewId_,
                                          press_);
  const std::uint64_t serial = serial_;
  if (hasSource()) {
    // Two callbacks, one that shows the drag and one that brings the answer. Both compare the
    // serial, so a call meant for an earlier drag has no effect on the current one.
    DragStartVeto::instance().begin(model_->wireType(), model_->id, life_.guard([this, serial] {
      if (serial_ == serial && started_) show();
    }),
                                    life_.guard([this, serial](bool doit) {
                                      if (serial_ == serial) answer(doit);
                                    }));
  } else {
    DragStartVeto::instance().beginLocal();
  }
  // The gate must begin each drag afresh, before update feeds it the first distance.
  if (w.options.dragDetectGate != nullptr) w.options.dragDetectGate->reset();
  if (w.options.beforeDragDetect) w.options.beforeDragDetect();
  // Without a gate the detect event goes out right at the start; with one, update sends it when
  // the gate lets it pass.
  if (w.options.dragDetectGate == nullptr && model_) {
    const VEvent detect = w.payload ? w.payload() : VEvent{};
    WidgetSwt::sendEvent(*model_, channel::kDragDetectDragDetect, &detect);
  }
  if (w.options.onDragStarted) w.options.onDragStarted();
  // With a source the rebuild comes from the change of the shown serial. A drag without one does
  // not set that serial, so it has to ask here.
  if (!hasSource() && mounted()) setState();  // dimmed while dragged
}

void DraggableState::update(tk::Offset delta, tk::Offset position) {
  const Draggable& w = widget();
  // The gate is asked before model_ is tested, so it hears each distance even when there is no
  // model to send an event for.
  if (w.options.dragDetectGate != nullptr && w.options.dragDetectGate->passed(delta) && model_) {
    const VEvent detect = w.payload ? w.payload() : VEvent{};
    WidgetSwt::sendEvent(*model_, channel::kDragDetectDragDetect, &detect);
  }
  // Has no effect until show has started the reporter.
  if (hasSource()) RemoteDragReporter::instance().move(position);
  DragSession::instance().moveTo(serial_, position);
}

void DraggableState::show() {
  // Both veto callbacks can lead here; the second one must not start the reporter again.
  if (shown_) return;
  shown_ = true;
  const std::uint64_t serial = serial_;
  DragSession::instance().setShown(serial);
  if (mounted() && model_) {
    const ShellConversionLookup& lookup = hooks().shellConversion;
    // Without a lookup, or if it finds no conversion, the reporter stays inactive and the drag is
    // shown in this window only.
    if (std::optional<DisplayConversion> toDisplay = lookup ? lookup(context()) : std::nullopt) {
      RemoteDragReporter::instance().start(model_, std::move(*toDisplay), viewId_);
      // Sends the present position at once, since the pointer may be resting by the time the drag
      // is shown.
      RemoteDragReporter::instance().move(last_);
    }
  }
  EscapeCancelsDrag::instance().arm(life_.guard([this, serial] {
    if (serial_ == serial) cancelByEscape();
  }));
}

// A refusal can arrive after the drag was shown, and then feedback, Escape and reporter are taken
// back. The session is not ended here; that happens in finish, when the pointer is released.
void DraggableState::answer(bool doit) {
  if (doit) {
    show();
  } else if (shown_) {
    EscapeCancelsDrag::instance().disarm();
    DragSession::instance().clearShown(serial_);
    RemoteDragReporter::instance().stop();
  }
  if (widget().options.onDragStartVerdict) widget().options.onDragStartVerdict(doit);
}

// started_ stays set, because the pointer is still down and finish follows at its release. The
// reporter is inactive by then, so finish sends no release after the cancel.
void DraggableState::cancelByEscape() {
  DragStartVeto::instance().cancel();
  DragSession::instance().clearShown(serial_);
  RemoteDragReporter::instance().cancel();
}

// The drop first, then the end: a drag a target took finishes here; one
// nobody took while it is reported to the host ends with the host.
void DraggableState::finish(bool dropped) {
  // Read before end, whose drop handlers run the callers' code and might change the model.
  const bool source = hasSource();
  const bool accepted = DragSession::instance().end(serial_, dropped);
  RemoteDragReporter& reporter = RemoteDragReporter::instance();
  // Must precede stop and release, which make the reporter inactive. A drop that was taken sends
  // the finished event; one not taken sends it only if the reporter is idle, and otherwise the
  // release below goes out in its place.
  if (mounted() && !(!accepted && reporter.active()) && source && model_ && model_->dragSourceId) {
    VDragSource dragSource;
    dragSource.id = *model_->dragSourceId;
    WidgetSwt::sendEvent(dragSource, channel::kDragDragFinished);
  }
  if (source) {
    if (accepted) {
      reporter.stop();
    } else {
      // Reports the release at the last known position; does nothing if the reporter was never
      // started or Escape has cancelled it.
      reporter.release(last_);
    }
    EscapeCancelsDrag::instance().disarm();
    DragStartVeto::instance().advance();
    DragSession::instance().clearShown(serial_);
  }
  started_ = false;
  shown_ = false;
  if (!source && mounted()) setState();
}

void DraggableState::showFeedback() {
  // Showing again while the entries exist would insert a second set and lose the ids of the first.
  if (feedbackEntry_ || !mounted()) return;
  ControlOverlayState* overlay = ControlOverlayState::of(context());
  // Without an overlay the drag still works, but with no picture, target frames or drop cursor.
  if (overlay == nullptr) return;
  std::weak_ptr<tk::State> overlayState = overlay->weak_from_this();
  const tk::WidgetPtr feedback = widget().feedback ? widget().feedback(widget().child) : emptyFeedback(widget().child);
  // The picture lies right at the pointer, so it must be left out of hit tests or it could cover
  // the targets. The capture sits inside the padding, which keeps the inset out of the picture
  // that is sent.
  const tk::WidgetPtr drawn = tk::make<tk::IgnorePointer>(
      tk::make<tk::RepaintBoundary>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Padding>(
          tk::EdgeInsets{kFeedbackInset, kFeedbackInset, 0, 0}, tk::make<DragImageCapture>(feedback))})));
  DragSession& session = DragSession::instance();
  // Under the feedback: the frames of the targets the drag is over.
  borderEntry_ = overlay->insert(
      dropBorderLayer([] { return DropBorders::instance().framed(/*remote=*/false); }, &session.position()));
  // Points at the notifier but owns nothing, so releasing it deletes nothing. The notifier belongs
  // to the session, which must outlive the overlay entry.
  const std::shared_ptr<tk::Listenable> position(std::shared_ptr<void>{}, &session.position());
  // Its own boundary: a move repaints the feedback alone, not the window
  // of controls it lies over.
  feedbackEntry_ = overlay->insert(tk::make<tk::RepaintBoundary>(
      tk::make<tk::ListenableBuilder>(position, [overlayState, drawn](tk::BuildContext&) -> tk::WidgetPtr {
        const auto state = overlayState.lock();
        // The drag position is global and is converted at each rebuild into the overlay's
        // coordinates; if the overlay is gone, it becomes the origin.
        const tk::Offset at = globalToLocal(state && state->mounted() ? state->context().renderObject() : nullptr,
                                            DragSession::instance().position().value());
        // The inset is subtracted here and added again by the padding: for a pointer at x 100 the
        // entry starts at 92 and the picture itself at 100.
        return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
            tk::make<tk::Positioned>(tk::Positioned::Edges{at.dx - kFeedbackInset, at.dy - kFeedbackInset, std::nullopt,
                                                           std::nullopt, std::nullopt, std::nullopt},
                                     drawn)});
      })));
  // The drop cursor: over everything, taking nothing from the pointer.
  DndDropAnswer& answer = DndDropAnswer::instance();
  const std::shared_ptr<tk::Listenable> operation(std::shared_ptr<void>{}, &answer.operation());
  cursorEntry_ = overlay->insert(tk::make<tk::ListenableBuilder>(operation, [](tk::BuildContext&) -> tk::WidgetPtr {
    const tk::SystemMouseCursor cursor = DndDropAnswer::cursorFor(DndDropAnswer::instance().operation().value());
    return tk::make<tk::RepaintBoundary>(tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, nullptr, cursor,
                                                                   /*opaque=*/false));
  }));
}

void DraggableState::hideFeedback() {
  if (!feedbackEntry_ && !cursorEntry_ && !borderEntry_) return;
  // An unmounted state cannot look up the overlay; the ids are then forgotten without a call to
  // remove.
  ControlOverlayState* overlay = mounted() ? ControlOverlayState::of(context()) : nullptr;
  if (overlay != nullptr) {
    for (const auto& entry : {feedbackEntry_, cursorEntry_, borderEntry_}) {
      if (entry) overlay->remove(*entry);
    }
  }
  feedbackEntry_.reset();
  cursorEntry_.reset();
  borderEntry_.reset();
}

tk::WidgetPtr emptyFeedback(const tk::WidgetPtr&) { return tk::make<tk::SizedBox>(0.0, 0.0); }

tk::WidgetPtr wrapDraggable(tk::WidgetPtr child, DndDragPayload data, DragDetectPayload dragDetectPayload,
                            FeedbackBuilder feedback, std::shared_ptr<const VControl> model, DraggableOptions options) {
  // The child comes back unwrapped, with no opacity layer or listener, unless the model has a drag
  // source or the options make it draggable regardless.
  if ((!model || model->dragSource != true) && !options.alwaysDraggable) return child;
  return tk::make<Draggable>(std::move(child), std::move(data), std::move(dragDetectPayload), std::move(feedback),
                             std::move(model), std::move(options));
}

// ---- row feedback ----

std::optional<tk::BoxDecoration> dropFeedbackDecoration(tk::Color color, std::int64_t bits, int alpha,
                                                        double lineWidth) {
  const tk::BorderSide none{color, 0, tk::BorderStyle::none};
  const tk::BorderSide line{color, lineWidth};
  tk::BoxDecoration decoration;
  // Just one form is chosen, in the order before, after, select. Bits 3 (select 1 and before 2)
  // draw a line without a fill, while bits 8, scroll alone, give no decoration.
  if ((bits & dnd::kFeedbackInsertBefore) != 0) {
    decoration.border = tk::Border::sides(line, none, none, none);
  } else if ((bits & dnd::kFeedbackInsertAfter) != 0) {
    decoration.border = tk::Border::sides(none, none, line, none);
  } else if ((bits & dnd::kFeedbackSelect) != 0) {
    const auto a = static_cast<tk::Color>(std::clamp(alpha, 0, 255));
    // Replaces the alpha byte and keeps the colour: 0xFF3366CC with alpha 64 becomes 0x403366CC.
    // The clamp keeps a value such as 300 from spilling out of its byte. The border below uses the
    // colour with its own alpha.
    decoration.color = (color & 0x00FFFFFFu) | (a << 24);
    decoration.border = tk::Border::all(color, 1);
  } else {
    return std::nullopt;
  }
  return decoration;
}

}  // namespace kestrel
