/*
 * Keeps one mouse's position, held buttons and presence, and turns an SDL event into zero or more
 * pointer events. make() stamps the state as it stands, so the fields are changed before it is
 * called. For a button event moveTo() runs first, which puts the down or up at the place of the
 * click: a first click on an unseen mouse gives added, hover, down.
 */
#include "toolkit/gestures/sdl_pointer.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

namespace tk {

namespace {

std::int64_t buttonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kPrimaryButton;
    case SDL_BUTTON_RIGHT: return kSecondaryButton;
    case SDL_BUTTON_MIDDLE: return kMiddleButton;
    case SDL_BUTTON_X1: return kBackMouseButton;
    case SDL_BUTTON_X2: return kForwardMouseButton;
    default: return 0;
  }
}

}  // namespace

SdlPointerInput::SdlPointerInput(std::int64_t viewId, std::int64_t device, std::int64_t firstPointer,
                                 double devicePixelRatio)
    : viewId_(viewId),
      device_(device),
      nextPointer_(firstPointer),
      ratio_(devicePixelRatio > 0 ? devicePixelRatio : 1) {}

PointerEventPtr SdlPointerInput::make(PointerEventType type, Micros time, Offset delta) const {
  const bool pressed = buttons_ != 0 && type != PointerEventType::up;
  // Only events of a press carry its pointer id; added, hover, removed and scroll carry 0.
  const bool pressSequence = type == PointerEventType::down || type == PointerEventType::move ||
                             type == PointerEventType::up || type == PointerEventType::cancel;
  return PointerEvent::make({
      .type = type,
      .timeStamp = time,
      .pointer = pressSequence ? pointer_ : 0,
      .kind = PointerDeviceKind::mouse,
      .device = device_,
      .viewId = viewId_,
      .position = position_,
      .delta = delta,
      .buttons = pressed ? buttons_ : 0,
      .down = pressed,
      .pressure = pressed ? 1.0 : 0.0,
  });
}

void SdlPointerInput::moveTo(Offset to, Micros time, std::vector<PointerEventPtr>& out) {
  const bool adding = !added_;
  if (adding) {
    position_ = to;
    added_ = true;
    out.push_back(make(PointerEventType::added, time));
  }
  // A newly added mouse goes on even without movement, so its added event is followed by one with
  // a zero delta.
  if (to == position_ && !adding) return;
  const Offset delta = to - position_;
  position_ = to;
  out.push_back(make(buttons_ != 0 ? PointerEventType::move : PointerEventType::hover, time, delta));
}

std::vector<PointerEventPtr> SdlPointerInput::translate(const SDL_Event& event, Micros time) {
  std::vector<PointerEventPtr> out;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      // Physical to logical pixels: x = 300 at a ratio of 1.5 becomes 200.
      moveTo({event.motion.x / ratio_, event.motion.y / ratio_}, time, out);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      const std::int64_t bit = buttonBit(event.button.button);
      if (bit == 0) break;
      const Offset at{event.button.x / ratio_, event.button.y / ratio_};
      if (!added_ || at != position_) moveTo(at, time, out);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        if ((buttons_ & bit) != 0) break;
        // Left down starts a press with a new id; right down while left is held is a move with
        // both bits; releasing left is another move, and releasing right, the last one, is the up.
        const bool fresh = buttons_ == 0;
        if (fresh) pointer_ = nextPointer_++;
        buttons_ |= bit;
        out.push_back(make(fresh ? PointerEventType::down : PointerEventType::move, time));
      } else {
        // A release whose press is unknown or was ended by cancelPress() yields no up.
        if ((buttons_ & bit) == 0) break;
        buttons_ &= ~bit;
        out.push_back(make(buttons_ == 0 ? PointerEventType::up : PointerEventType::move, time));
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
      // Vertical scrolling changes sign: preciseY = 1 gives a y of -53, or 53 when SDL reports a
      // flipped direction. Horizontal scrolling keeps SDL's sign unless flipped.
      const double sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      auto signal = std::make_shared<PointerEvent>(*make(PointerEventType::scroll, time));
      signal->scrollDelta = {sign * event.wheel.preciseX * kScrollPerNotch,
                             -sign * event.wheel.preciseY * kScrollPerNotch};
      signal->pressure = 1;
      out.push_back(std::move(signal));
      break;
    }
    case SDL_WINDOWEVENT:
      // With a button held the mouse stays added, so the press can still end in order.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE && added_ && buttons_ == 0) {
        added_ = false;
        out.push_back(make(PointerEventType::removed, time));
      }
      break;
    default: break;
  }
  return out;
}

std::vector<PointerEventPtr> SdlPointerInput::cancelPress(Micros time) {
  std::vector<PointerEventPtr> out;
  if (buttons_ == 0) return out;
  // Cleared before make(), so the cancel shows no buttons, while pointer_ still names the press it
  // ends.
  buttons_ = 0;
  out.push_back(make(PointerEventType::cancel, time));
  return out;
}

}  // namespace tk
