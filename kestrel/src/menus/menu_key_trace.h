// MenuKeyTrace: "[menu-keys]" lines that show how keys and the focus move
// while menus open, hold keys and close. Off unless start-up enables it
// (TESSEL_TRACE_MENU_KEYS=true); while off no message is even formatted.
// The lines name the keys typed, so they may show typed text.
//
//   MenuKeyTrace::log([&] { return MenuKeyTrace::key(event) + " held for the opening menu"; });
#pragma once

#include <functional>
#include <string>

#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

class MenuKeyTrace {
 public:
  // Switches the trace on for the engine; there is no way back.
  static void enable();
  static bool enabled();
  static void log(const std::function<std::string()>& message);
  // "down", "up" or "repeat", a blank and the key's label ("null" when empty).
  static std::string key(const tk::KeyEvent& event);
};

}  // namespace kestrel
