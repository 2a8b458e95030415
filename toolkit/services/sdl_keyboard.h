// SDL2 key events as our key events: the physical key from the scancode
// (SDL scancodes follow the USB HID usages), the logical key from the key
// code, the character of a down or repeat from the key and the modifiers.
#pragma once

#include <SDL2/SDL_events.h>

#include <optional>

#include "toolkit/services/hardware_keyboard.h"

namespace tk {

PhysicalKeyboardKey physicalKeyFromSdl(SDL_Scancode scancode);
LogicalKeyboardKey logicalKeyFromSdl(SDL_Keycode keycode, SDL_Scancode scancode);

// Absent for events that are not key events or carry no key.
std::optional<KeyEvent> keyEventFromSdl(const SDL_Event& event, Micros timeStamp);

// Brings the keyboard's modifier keys in line with the event's modifier
// state (keys pressed or released while the window had no focus become
// synthesized downs and ups), sets the lock modes, then dispatches the
// event. False for events that are not key events.
bool dispatchSdlKeyEvent(HardwareKeyboard& keyboard, const SDL_Event& event, Micros timeStamp);

}  // namespace tk
