/*
 * Carries a pointer from its down event to the end of its sequence: tracking it adds a router
 * route and an arena entry, and routed events come back through handleEvent(). Route and entry are
 * kept apart because a pointer can lift before its arena is decided. The primary-pointer class
 * adds a state: ready until a first pointer comes, possible while that one is followed, defunct
 * once it lost, and ready again when the last route is gone.
 */
#include "toolkit/gestures/recognizer.h"

#include <vector>

#include "toolkit/gestures/pointer_dispatcher.h"

namespace tk {

GestureRecognizer::GestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : dispatcher_(PointerDispatcher::instance()), supportedDevices_(std::move(supportedDevices)) {}

void GestureRecognizer::addPointer(const PointerEvent& down) {
  kinds_[down.pointer] = down.kind;
  if (isPointerAllowed(down)) addAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return !supportedDevices_ || supportedDevices_->count(down.kind) != 0;
}

PointerDeviceKind GestureRecognizer::kindOf(std::int64_t pointer) const {
  const auto it = kinds_.find(pointer);
  return it == kinds_.end() ? PointerDeviceKind::unknown : it->second;
}

// The routes capture this, so they must be gone before the object is.
OneSequenceGestureRecognizer::~OneSequenceGestureRecognizer() {
  for (const auto& [pointer, route] : routes_) dispatcher().pointerRouter().removeRoute(pointer, route);
  for (const auto& [pointer, entry] : entries_) dispatcher().gestureArena().withdraw(pointer, *this);
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition disposition) {
  // The map is emptied first, so a call back into this recogniser during resolving finds no entry
  // to resolve twice.
  const auto entries = std::move(entries_);
  entries_.clear();
  for (const auto& [pointer, entry] : entries) entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::resolvePointer(std::int64_t pointer, GestureDisposition disposition) {
  const auto it = entries_.find(pointer);
  if (it == entries_.end()) return;
  const GestureArenaEntry entry = it->second;
  entries_.erase(it);
  entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::startTrackingPointer(std::int64_t pointer, const std::optional<Matrix>& transform) {
  // A second route would overwrite the first one's id, which could then no longer be removed.
  if (routes_.count(pointer) != 0) return;
  routes_[pointer] = dispatcher().pointerRouter().addRoute(
      pointer, [this](const PointerEvent& event) { handleEvent(event); }, transform);
  entries_[pointer] = dispatcher().gestureArena().add(pointer, *this);
}

// Ends only the route; the arena entry stays, so the pointer can still win or lose after it
// lifted.
void OneSequenceGestureRecognizer::stopTrackingPointer(std::int64_t pointer) {
  const auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  dispatcher().pointerRouter().removeRoute(pointer, it->second);
  routes_.erase(it);
  if (routes_.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.type == PointerEventType::up || event.type == PointerEventType::cancel ||
      event.type == PointerEventType::panZoomEnd) {
    stopTrackingPointer(event.pointer);
  }
}

PrimaryPointerGestureRecognizer::PrimaryPointerGestureRecognizer(
    std::optional<Micros> deadline, std::optional<double> preAcceptSlopTolerance,
    std::optional<double> postAcceptSlopTolerance, std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : OneSequenceGestureRecognizer(std::move(supportedDevices)),
      deadline_(deadline),
      preAcceptSlopTolerance_(preAcceptSlopTolerance),
      postAcceptSlopTolerance_(postAcceptSlopTolerance) {}

PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer() { stopTimer(); }

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  OneSequenceGestureRecognizer::addAllowedPointer(down);
  // Later pointers are tracked but never become primary; their routes merely delay the return to
  // ready.
  if (state_ != GestureRecognizerState::ready) return;
  state_ = GestureRecognizerState::possible;
  primaryPointer_ = down.pointer;
  initialPosition_ = down.position;
  gestureAccepted_ = false;
  if (deadline_) {
    timer_ = Loop::current().startTimer(*deadline_, [this] {
      // The handle is dropped first, as the timer has already fired and needs no cancelling.
      timer_.reset();
      didExceedDeadline();
    });
  }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (state_ == GestureRecognizerState::possible && event.pointer == primaryPointer_) {
    // Measured from the down position, not from the last event: from (10, 10) to (13, 14) is 5,
    // which a tolerance of 5 still allows. An empty tolerance sets no limit.
    const double moved = (event.position - initialPosition_).distance();
    const bool prePast = !gestureAccepted_ && preAcceptSlopTolerance_ && moved > *preAcceptSlopTolerance_;
    const bool postPast = gestureAccepted_ && postAcceptSlopTolerance_ && moved > *postAcceptSlopTolerance_;
    if (event.type == PointerEventType::move && (prePast || postPast)) {
      resolve(GestureDisposition::rejected);
      stopTrackingPointer(*primaryPointer_);
    } else {
      handlePrimaryPointer(event);
    }
  }
  // Comes after the handler, because dropping the last route sets the state to ready and the
  // handler would then miss the up event.
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(std::int64_t pointer) {
  if (pointer != primaryPointer_) return;
  stopTimer();
  gestureAccepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(std::int64_t pointer) {
  // A loss reported after the pointer lifted finds the state ready and must not turn it defunct.
  if (pointer != primaryPointer_ || state_ != GestureRecognizerState::possible) return;
  stopTimer();
  state_ = GestureRecognizerState::defunct;
}

// primaryPointer_ keeps its value, so a late arena decision can still be matched to the pointer.
void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(std::int64_t) {
  stopTimer();
  state_ = GestureRecognizerState::ready;
}

void PrimaryPointerGestureRecognizer::stopTimer() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

}  // namespace tk
