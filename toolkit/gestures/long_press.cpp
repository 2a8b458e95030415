/*
 * Turns one press into long-press callbacks. addAllowedPointer arms the press, didExceedDeadline
 * announces it if nothing disarmed it first, and handlePrimaryPointer then reports moves and the
 * end. pending_ marks an armed press and accepted_ an announced one; up, cancel and a rejection of
 * the primary pointer clear both together with the stored down event.
 */
#include "toolkit/gestures/long_press.h"

namespace tk {

namespace {

LongPressDetails detailsOf(const PointerEvent& event) { return {event.position, event.localPosition()}; }

}  // namespace

LongPressGestureRecognizer::LongPressGestureRecognizer(Micros duration,
                                                       std::optional<std::set<PointerDeviceKind>> supportedDevices)
    : PrimaryPointerGestureRecognizer(duration, kTouchSlop, kTouchSlop, std::move(supportedDevices)) {}

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // Equality, not a bit test: primary and secondary held together give 0x01 | 0x02 = 3, which is
  // refused.
  return down.buttons == kPrimaryButton && PrimaryPointerGestureRecognizer::isPointerAllowed(down);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (state() == GestureRecognizerState::ready) {
    down_ = down.shared_from_this();
    accepted_ = false;
    pending_ = true;
  }
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void LongPressGestureRecognizer::didExceedDeadline() {
  if (!pending_ || !down_) return;
  resolve(GestureDisposition::accepted);
  accepted_ = true;
  // Taken from the down event, so the start is reported where the press began, not where the
  // pointer has drifted since.
  const auto details = detailsOf(*down_);
  if (onLongPressStart) onLongPressStart(details);
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  switch (event.type) {
    case PointerEventType::up:
      if (accepted_) {
        if (onLongPressEnd) onLongPressEnd(detailsOf(event));
        if (onLongPressUp) onLongPressUp();
      } else {
        resolve(GestureDisposition::rejected);
      }
      pending_ = accepted_ = false;
      down_.reset();
      break;
    case PointerEventType::cancel:
      if (accepted_ && onLongPressCancel) onLongPressCancel();
      resolve(GestureDisposition::rejected);
      pending_ = accepted_ = false;
      down_.reset();
      break;
    case PointerEventType::move:
      if (accepted_ && onLongPressMoveUpdate) onLongPressMoveUpdate(detailsOf(event));
      // Another button matters only before the deadline; once accepted, the press goes on until up
      // or cancel.
      if (event.buttons != kPrimaryButton && !accepted_) {
        resolve(GestureDisposition::rejected);
        stopTrackingPointer(event.pointer);
      }
      break;
    default: break;
  }
}

void LongPressGestureRecognizer::rejectGesture(std::int64_t pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  // Losing some other pointer must not disarm the press being timed.
  if (pointer != primaryPointer()) return;
  pending_ = accepted_ = false;
  down_.reset();
}

}  // namespace tk
