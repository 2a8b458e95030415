/*
 * Turns the events of tracked pointers into drag callbacks. The first pointer down moves the state
 * from ready to possible, and movement is then gathered as pending until it passes the slop and
 * the recogniser asks to win. acceptGesture reports the start, later moves become updates, and
 * when the last pointer stops being tracked the drag ends or is cancelled and the state returns to
 * ready.
 */
#include "toolkit/gestures/drag.h"

#include <algorithm>
#include <cmath>

namespace tk {

DragGestureRecognizer::DragGestureRecognizer(DragAxis axis, std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : OneSequenceGestureRecognizer(std::move(supportedDevices)), axis_(axis) {}

DragGestureRecognizer::~DragGestureRecognizer() = default;

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // The primary button must be the only one down.
  if (down.buttons != kPrimaryButton) return false;
  // With no callback set it stays out, so it cannot take the pointer from other recognisers.
  if (!onDown && !onStart && !onUpdate && !onEnd && !onCancel) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(down);
}

Offset DragGestureRecognizer::alongAxis(Offset offset) const {
  switch (axis_) {
    case DragAxis::horizontal: return {offset.dx, 0};
    case DragAxis::vertical: return {0, offset.dy};
    case DragAxis::free: break;
  }
  return offset;
}

std::optional<double> DragGestureRecognizer::primaryValue(Offset offset) const {
  switch (axis_) {
    case DragAxis::horizontal: return offset.dx;
    case DragAxis::vertical: return offset.dy;
    case DragAxis::free: break;
  }
  return std::nullopt;
}

bool DragGestureRecognizer::hasSufficientDistance(PointerDeviceKind kind) const {
  // The pending movement is a net sum already cut to the axis, so moving back undoes it. A finger
  // on one axis wins after more than 18 pixels, a free drag after more than 36.
  if (axis_ == DragAxis::free) return pendingGlobal_.distance() > computePanSlop(kind);
  return std::abs(*primaryValue(pendingGlobal_)) > computeHitSlop(kind);
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform());
  velocityTrackers_[down.pointer].addPosition(down.timeStamp, down.localPosition());
  // Only the first pointer sets the origin. One that lands while the drag is still possible is
  // tracked but changes none of this.
  if (state_ == State::ready) {
    state_ = State::possible;
    initialGlobal_ = lastGlobal_ = down.position;
    initialLocal_ = lastLocal_ = down.localPosition();
    pendingGlobal_ = pendingLocal_ = {};
    lastPendingTime_ = down.timeStamp;
    pendingKind_ = down.kind;
    initialButtons_ = down.buttons;
    if (onDown) onDown({initialGlobal_, initialLocal_});
  } else if (state_ == State::accepted) {
    // The drag is already running, so a further pointer claims its win without passing the slop
    // again.
    resolve(GestureDisposition::accepted);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (state_ == State::ready) return;
  if (event.type == PointerEventType::move) {
    // Pressing or releasing another button in mid-drag gives up the pointer.
    if (event.buttons != initialButtons_) {
      giveUpPointer(event.pointer);
      return;
    }
    velocityTrackers_[event.pointer].addPosition(event.timeStamp, event.localPosition());
    const Offset globalDelta = alongAxis(event.delta);
    const Offset localDelta = alongAxis(event.localDelta());
    if (state_ == State::accepted) {
      lastGlobal_ += globalDelta;
      lastLocal_ += localDelta;
      if (onUpdate)
        onUpdate({event.timeStamp, localDelta, primaryValue(localDelta), event.position, event.localPosition()});
    } else {
      pendingGlobal_ += globalDelta;
      pendingLocal_ += localDelta;
      lastPendingTime_ = event.timeStamp;
      pendingKind_ = event.kind;
      if (hasSufficientDistance(event.kind)) resolve(GestureDisposition::accepted);
    }
  }
  if (event.type == PointerEventType::up || event.type == PointerEventType::cancel) giveUpPointer(event.pointer);
}

void DragGestureRecognizer::acceptGesture(std::int64_t) {
  // With several pointers each arena may report a win, but the drag starts once.
  if (state_ == State::accepted) return;
  state_ = State::accepted;
  const Offset pendingGlobal = pendingGlobal_;
  const Offset pendingLocal = pendingLocal_;
  pendingGlobal_ = pendingLocal_ = {};
  // With start, the movement so far goes into the start position and no update reports it. After a
  // press at x 100 and 20 pixels of horizontal travel, onStart says 120; with down it says 100 and
  // an update of 20 follows.
  if (dragStartBehavior == DragStartBehavior::start) {
    lastGlobal_ = initialGlobal_ + pendingGlobal;
    lastLocal_ = initialLocal_ + pendingLocal;
    if (onStart) onStart({lastPendingTime_, lastGlobal_, lastLocal_, pendingKind_});
    return;
  }
  if (onStart) onStart({lastPendingTime_, initialGlobal_, initialLocal_, pendingKind_});
  lastGlobal_ = initialGlobal_ + pendingGlobal;
  lastLocal_ = initialLocal_ + pendingLocal;
  // A win by default can come before any movement, and then there is nothing to report.
  if (pendingLocal != Offset{} && onUpdate) {
    onUpdate({lastPendingTime_, pendingLocal, primaryValue(pendingLocal), lastGlobal_, lastLocal_});
  }
}

void DragGestureRecognizer::rejectGesture(std::int64_t pointer) { giveUpPointer(pointer); }

void DragGestureRecognizer::giveUpPointer(std::int64_t pointer) {
  stopTrackingPointer(pointer);
  resolvePointer(pointer, GestureDisposition::rejected);
  // Erased last, because checkEnd looks up this pointer's velocity if the drag ends with it.
  velocityTrackers_.erase(pointer);
}

void DragGestureRecognizer::didStopTrackingLastPointer(std::int64_t pointer) {
  switch (state_) {
    case State::ready: break;
    case State::possible:
      // The pointer left before the drag won, so onDown is answered by onCancel, and onEnd is not
      // called.
      resolve(GestureDisposition::rejected);
      if (onCancel) onCancel();
      break;
    case State::accepted: checkEnd(pointer); break;
  }
  velocityTrackers_.clear();
  state_ = State::ready;
}

void DragGestureRecognizer::checkEnd(std::int64_t pointer) {
  if (!onEnd) return;
  // Unless a fling is found below, the velocity is zero; the primary value is then 0 on one axis
  // and empty for a free drag.
  DragEndDetails details{{}, primaryValue({})};
  const auto it = velocityTrackers_.find(pointer);
  if (it != velocityTrackers_.end()) {
    const Offset raw = alongAxis(it->second.velocity());
    const double speed = raw.distance();
    // Measured from where the pointer went down, so it includes the slop. A drag that returns to
    // its origin is no fling, however fast.
    const double moved = alongAxis(lastGlobal_ - initialGlobal_).distance();
    if (speed > kMinFlingVelocity && moved > kMinFlingDistance) {
      // Scales both parts alike to keep the direction: a free drag at (6000, 8000) has speed 10000
      // and becomes (4800, 6400).
      const Offset v = speed > kMaxFlingVelocity ? raw * (kMaxFlingVelocity / speed) : raw;
      details = {v, primaryValue(v)};
    }
  }
  onEnd(details);
}

}  // namespace tk
