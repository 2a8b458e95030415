// A window's keys and the text they type, delivered in the order the window
// gave them. With a keyboard that delivers one turn late, each key waits a
// turn and text waits behind the keys in flight; the typed text of a
// key-down that a handler took is dropped. Shared by the views that take
// SDL events (window_view, hosted_view).
//
//   SdlKeyText keys(loop, *textInput);
//   if (keys.handle(event, now, key)) return;
#pragma once

#include <SDL2/SDL_events.h>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/sdl_keyboard.h"
#include "toolkit/services/sdl_text_input.h"

namespace tk {

class SdlKeyText {
 public:
  SdlKeyText(Loop& loop, SdlTextInputControl& textInput) : loop_(loop), textInput_(textInput) {}

  // True when the event was a key or text event, now handled.
  bool handle(const SDL_Event& event, Micros now, const SdlKeyContext& key);

 private:
  void deliverKey(const SDL_Event& event, Micros now, const SdlKeyContext& key);
  void deliverText(const SDL_Event& event);

  Loop& loop_;
  SdlTextInputControl& textInput_;
  // Keys posted for the next turn: text events queue behind them.
  int keysInFlight_ = 0;
  // The text of the last key-down is dropped: a handler took that key.
  bool dropTyped_ = false;
  // Posted events check it: they may outlive their view.
  Lifetime life_;
};

}  // namespace tk
