/*
 * Keeps keys and text in order while the keyboard may delay keys by a loop turn. Delivering a
 * key-down also decides whether the text it typed is dropped, so that text must be delivered after
 * it.
 */
#include "toolkit/views/sdl_key_text.h"

#include <utility>

#include "toolkit/services/hardware_keyboard.h"

namespace tk {

bool SdlKeyText::handle(const SDL_Event& event, Micros now, const SdlKeyContext& key) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (HardwareKeyboard::instance().deliversOneTurnLate()) {
        ++keysInFlight_;
        loop_.post(life_.guard([this, event, now, key] {
          --keysInFlight_;
          deliverKey(event, now, key);
        }));
      } else {
        deliverKey(event, now, key);
      }
      return true;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      // Text follows the key that typed it, whose handlers may take it.
      if (keysInFlight_ > 0) {
        // Posted behind the waiting key, so the key's handlers have set dropTyped_ by the time
        // this runs.
        loop_.post(life_.guard([this, event] { deliverText(event); }));
      } else {
        deliverText(event);
      }
      return true;
    default: return false;
  }
}

void SdlKeyText::deliverKey(const SDL_Event& event, Micros now, const SdlKeyContext& key) {
  dispatchSdlKeyEvent(HardwareKeyboard::instance(), event, now, key);
  if (event.type == SDL_KEYDOWN) dropTyped_ = key.typed && HardwareKeyboard::instance().lastDownTakenByHandler();
}

void SdlKeyText::deliverText(const SDL_Event& event) {
  // Drops one text event and resets the flag; editing events pass and leave it set.
  if (event.type == SDL_TEXTINPUT && std::exchange(dropTyped_, false)) return;
  textInput_.handleSdlEvent(event);
}

}  // namespace tk
