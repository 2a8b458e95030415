// SDL2 events as a window's queue holds them, for tests that push or
// convert them.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <cstdio>

namespace tk::sdltest {

inline SDL_Event sdlKeyEvent(std::uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod = 0,
                             std::uint32_t window = 0, std::uint8_t repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

inline SDL_Event sdlTextEvent(std::uint32_t window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

}  // namespace tk::sdltest
