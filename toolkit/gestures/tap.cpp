/*
 * Turns pointer sequences into tap and double-tap callbacks, guided by the arena's decisions. A
 * tap needs both the up event and the arena win, which may come in either order, so checkUp() is
 * tried after each. A double tap moves its tracker from trackers_ to firstTap_ at the first up,
 * holds that arena while a timer runs, and claims both arenas at the second up.
 */
#include "toolkit/gestures/tap.h"

#include <vector>

#include "toolkit/gestures/pointer_dispatcher.h"

namespace tk {

namespace {

// Fills the details by position, so Details must declare global position, local position and kind
// in this order.
template <class Details>
Details detailsOf(const PointerEvent& event) {
  return {event.position, event.localPosition(), event.kind};
}

template <class F, class... Args>
void call(const F& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace

TapGestureRecognizer::TapGestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : PrimaryPointerGestureRecognizer(kPressTimeout, kTouchSlop, kTouchSlop, std::move(supportedDevices)) {}

// The button sets are compared whole, so a press with two buttons at once is refused. Without a
// callback for its button the press is refused too, which keeps this recogniser out of an arena
// where it has nothing to report.
bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (down.buttons == kPrimaryButton) {
    if (!onTapDown && !onTapUp && !onTap && !onTapCancel) return false;
  } else if (down.buttons == kSecondaryButton) {
    if (!onSecondaryTapDown && !onSecondaryTapUp && !onSecondaryTap && !onSecondaryTapCancel) return false;
  } else {
    return false;
  }
  return PrimaryPointerGestureRecognizer::isPointerAllowed(down);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (state() == GestureRecognizerState::ready) {
    // A new press while the last one waits for its arena.
    if (down_ && up_) {
      // Stored under its pointer, so that acceptGesture() and rejectGesture() can settle it while
      // the members serve the new press.
      pending_[down_->pointer] = {down_, up_, sentTapDown_};
      reset();
    }
    down_ = down.shared_from_this();
    initialButtons_ = down.buttons;
  }
  // down_ is empty here when the current sequence was lost but a pointer is still tracked; further
  // presses are then ignored until the state is ready again.
  if (down_) PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.type == PointerEventType::up) {
    // If the arena is undecided, the event waits in up_ until acceptGesture() calls checkUp()
    // again.
    up_ = event.shared_from_this();
    checkUp();
  } else if (event.type == PointerEventType::cancel) {
    resolve(GestureDisposition::rejected);
    // If resolving already led to rejectGesture(), the flag is cleared by now and the cancel is
    // not reported twice.
    if (sentTapDown_) checkCancel();
    reset();
  } else if (event.buttons != initialButtons_) {
    // Another button joined or left during the press, for example secondary on top of primary, so
    // it no longer counts as a tap.
    resolve(GestureDisposition::rejected);
    stopTrackingPointer(*primaryPointer());
  }
}

// Reports the down while the arena may still be open, so a cancel can follow it.
void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

void TapGestureRecognizer::acceptGesture(std::int64_t pointer) {
  if (const auto it = pending_.find(pointer); it != pending_.end()) {
    const Pending p = it->second;
    pending_.erase(it);
    reportTap(*p.down, *p.up, p.sentTapDown);
    return;
  }
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer()) return;
  // Must come before checkUp(): a quick tap may win before the deadline, and its down has to be
  // reported ahead of its up.
  checkDown();
  wonArenaForPrimaryPointer_ = true;
  checkUp();
}

void TapGestureRecognizer::rejectGesture(std::int64_t pointer) {
  if (const auto it = pending_.find(pointer); it != pending_.end()) {
    const bool sent = it->second.sentTapDown;
    const std::int64_t buttons = it->second.down->buttons;
    pending_.erase(it);
    // A cancel is only owed to a listener that was told of the down.
    if (sent) call(buttons == kPrimaryButton ? onTapCancel : onSecondaryTapCancel);
    return;
  }
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (pointer != primaryPointer()) return;
  if (sentTapDown_) checkCancel();
  reset();
}

void TapGestureRecognizer::checkDown() {
  if (sentTapDown_ || !down_) return;
  const auto details = detailsOf<TapDownDetails>(*down_);
  if (initialButtons_ == kPrimaryButton) call(onTapDown, details);
  if (initialButtons_ == kSecondaryButton) call(onSecondaryTapDown, details);
  sentTapDown_ = true;
}

void TapGestureRecognizer::checkUp() {
  if (!wonArenaForPrimaryPointer_ || !up_ || !down_) return;
  const PointerEventPtr down = down_;
  const PointerEventPtr up = up_;
  // The local copies keep both events alive, and the callbacks then run with the members free for
  // another press.
  reset();
  // The down counts as sent because the win flag is set only after checkDown().
  reportTap(*down, *up, true);
}

// Works from its arguments rather than the members, since it also reports pending taps whose
// members have been reused. A down not yet reported is made up first, so the order stays down, up,
// tap.
void TapGestureRecognizer::reportTap(const PointerEvent& down, const PointerEvent& up, bool sentDown) const {
  const std::int64_t buttons = down.buttons;
  if (!sentDown) {
    const auto downDetails = detailsOf<TapDownDetails>(down);
    call(buttons == kPrimaryButton ? onTapDown : onSecondaryTapDown, downDetails);
  }
  const auto details = detailsOf<TapUpDetails>(up);
  if (buttons == kPrimaryButton) {
    call(onTapUp, details);
    call(onTap);
  } else if (buttons == kSecondaryButton) {
    call(onSecondaryTapUp, details);
    call(onSecondaryTap);
  }
}

void TapGestureRecognizer::checkCancel() {
  if (initialButtons_ == kPrimaryButton) call(onTapCancel);
  if (initialButtons_ == kSecondaryButton) call(onSecondaryTapCancel);
}

// Leaves pending_ alone: those taps wait for their own arenas.
void TapGestureRecognizer::reset() {
  sentTapDown_ = false;
  wonArenaForPrimaryPointer_ = false;
  up_.reset();
  down_.reset();
}

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : GestureRecognizer(std::move(supportedDevices)) {}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() {
  stopTimer();
  auto& arena = dispatcher().gestureArena();
  for (auto& [pointer, tracker] : trackers_) {
    freeze(tracker);
    arena.withdraw(pointer, *this);
  }
  if (firstTap_) {
    arena.withdraw(firstTap_->pointer, *this);
    // The hold placed at the first up must be lifted, or the other members of that arena would go
    // on waiting.
    arena.release(firstTap_->pointer);
  }
}

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // Once a first tap waits, other buttons are let through, so that addAllowedPointer() can see
  // them and end the chain.
  if (!firstTap_ && down.buttons != kPrimaryButton) return false;
  if (!onDoubleTapDown && !onDoubleTap && !onDoubleTapCancel) return false;
  return GestureRecognizer::isPointerAllowed(down);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (firstTap_) {
    // Distance and time both run from the first down to this down. A distance of exactly
    // kDoubleTapSlop still counts as near.
    if ((down.position - firstTap_->initialPosition).distance() > kDoubleTapSlop ||
        down.timeStamp - firstTap_->downTime < kDoubleTapMinTime || down.buttons != firstTap_->initialButtons) {
      // Too far, too soon or another button: the first tap stands alone and
      // this press starts a new chain.
      reset();
      if (down.buttons != kPrimaryButton) return;
      trackTap(down);
      return;
    }
    call(onDoubleTapDown, detailsOf<TapDownDetails>(down));
  }
  trackTap(down);
}

void DoubleTapGestureRecognizer::trackTap(const PointerEvent& down) {
  // The timeout covers the gap from the first up to the second down; from here the second press
  // may last longer.
  stopTimer();
  Tracker tracker;
  tracker.pointer = down.pointer;
  tracker.entry = dispatcher().gestureArena().add(down.pointer, *this);
  tracker.initialPosition = down.position;
  tracker.initialButtons = down.buttons;
  tracker.downTime = down.timeStamp;
  tracker.route = dispatcher().pointerRouter().addRoute(
      down.pointer, [this](const PointerEvent& event) { handleEvent(event); }, down.transform());
  trackers_[down.pointer] = tracker;
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  const auto it = trackers_.find(event.pointer);
  if (it == trackers_.end()) return;
  if (event.type == PointerEventType::up) {
    if (!firstTap_) {
      registerFirstTap(event.pointer);
    } else {
      registerSecondTap(event.pointer);
    }
  } else if (event.type == PointerEventType::move) {
    // This limit is for movement within one press, unlike kDoubleTapSlop, which is for the
    // distance between the two.
    if ((event.position - it->second.initialPosition).distance() > kDoubleTapTouchSlop) reject(event.pointer);
  } else if (event.type == PointerEventType::cancel) {
    reject(event.pointer);
  }
}

void DoubleTapGestureRecognizer::registerFirstTap(std::int64_t pointer) {
  Tracker tracker = trackers_.at(pointer);
  trackers_.erase(pointer);
  timer_ = Loop::current().startTimer(kDoubleTapTimeout, [this] {
    timer_.reset();
    reset();
  });
  // Without the hold the arena could be decided after this up, before a second tap had its chance.
  dispatcher().gestureArena().hold(pointer);
  freeze(tracker);
  // Drops other pressed pointers. firstTap_ is set only afterwards, so reject() takes none of them
  // for a failed second tap and reports no cancel.
  clearTrackers();
  firstTap_ = tracker;
}

void DoubleTapGestureRecognizer::registerSecondTap(std::int64_t pointer) {
  Tracker tracker = trackers_.at(pointer);
  trackers_.erase(pointer);
  const Tracker first = *firstTap_;
  // Emptied before the entries resolve, so that a rejection arriving meanwhile does not find a
  // chain to cancel.
  firstTap_.reset();
  freeze(tracker);
  // Both arenas are claimed before the hold is released, so the release does not leave the first
  // one to a competitor.
  first.entry.resolve(GestureDisposition::accepted);
  tracker.entry.resolve(GestureDisposition::accepted);
  dispatcher().gestureArena().release(first.pointer);
  stopTimer();
  clearTrackers();
  call(onDoubleTap);
}

void DoubleTapGestureRecognizer::reject(std::int64_t pointer) {
  const auto it = trackers_.find(pointer);
  if (it != trackers_.end()) {
    Tracker tracker = it->second;
    trackers_.erase(it);
    freeze(tracker);
    tracker.entry.resolve(GestureDisposition::rejected);
  }
  if (firstTap_) {
    if (firstTap_->pointer == pointer) {
      reset();
    } else {
      // The second tap failed. Its tracker is already erased, so if no other is left, reset()
      // gives up the first tap without a second cancel.
      call(onDoubleTapCancel);
      if (trackers_.empty()) reset();
    }
  }
}

void DoubleTapGestureRecognizer::rejectGesture(std::int64_t pointer) {
  // Pointers already dropped are filtered out, since reject() would take an unknown one for a
  // failed second tap.
  if (trackers_.count(pointer) != 0 || (firstTap_ && firstTap_->pointer == pointer)) reject(pointer);
}

void DoubleTapGestureRecognizer::reset() {
  stopTimer();
  if (firstTap_) {
    // Only a press under way after the first tap has a reported down to take back; on a plain
    // timeout there is none.
    if (!trackers_.empty()) call(onDoubleTapCancel);
    const Tracker first = *firstTap_;
    firstTap_.reset();
    first.entry.resolve(GestureDisposition::rejected);
    // Rejected first, then released, so a waiting single tap can win the arena.
    dispatcher().gestureArena().release(first.pointer);
  }
  clearTrackers();
}

// Stops the events but keeps the arena entry. The emptied route makes a second call harmless.
void DoubleTapGestureRecognizer::freeze(Tracker& tracker) {
  if (tracker.route) dispatcher().pointerRouter().removeRoute(tracker.pointer, *tracker.route);
  tracker.route.reset();
}

void DoubleTapGestureRecognizer::clearTrackers() {
  // The ids are copied because reject() erases from trackers_, which would break a loop over the
  // map itself.
  std::vector<std::int64_t> pointers;
  for (const auto& [pointer, tracker] : trackers_) pointers.push_back(pointer);
  for (std::int64_t pointer : pointers) reject(pointer);
}

void DoubleTapGestureRecognizer::stopTimer() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

}  // namespace tk
