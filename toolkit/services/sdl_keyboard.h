// SDL2 key events as our key events: the physical key from the scancode
// (SDL scancodes follow the USB HID usages), the logical key from the key
// code, the character of a down or repeat from the text the key typed (SDL
// reports it as a text event right after the key) or else from the key and
// the modifiers. A dead key types nothing until the key after it.
#pragma once

#include <SDL2/SDL_events.h>

#include <optional>

#include "toolkit/services/hardware_keyboard.h"

namespace tk {

// What the window knows of a key beyond SDL's key event.
struct SdlKeyContext {
  // The text of the text event that followed a key-down.
  std::optional<std::u16string> typed;
  // The layout makes right Alt its third-level shift (AltGr).
  bool rightAltIsAltGraph = false;
};

PhysicalKeyboardKey physicalKeyFromSdl(SDL_Scancode scancode);
LogicalKeyboardKey logicalKeyFromSdl(SDL_Keycode keycode, SDL_Scancode scancode, bool rightAltIsAltGraph = false);

// Absent for events that are not key events or carry no key.
std::optional<KeyEvent> keyEventFromSdl(const SDL_Event& event, Micros timeStamp, const SdlKeyContext& context = {});

// Brings the keyboard's modifier keys in line with the event's modifier
// state (keys pressed or released while the window had no focus become
// synthesized downs and ups), sets the lock modes, then dispatches the
// event. False for events that are not key events.
bool dispatchSdlKeyEvent(HardwareKeyboard& keyboard, const SDL_Event& event, Micros timeStamp,
                         const SdlKeyContext& context = {});

}  // namespace tk
