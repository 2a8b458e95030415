// Turns one SDL2 window's mouse events into pointer events for the
// dispatcher: the first motion adds the mouse, leaving the window removes
// it, each press (from no button to some) gets a new pointer id, further
// buttons during a press are moves with new button bits, wheel notches are
// scroll signals of 53 logical pixels. Touch-emulated mouse events are
// left out.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <vector>

#include "toolkit/gestures/pointer_event.h"

namespace tk {

class SdlPointerInput {
 public:
  static constexpr double kScrollPerNotch = 53;

  // Pointer ids of presses count up from firstPointer.
  SdlPointerInput(std::int64_t viewId, std::int64_t device, std::int64_t firstPointer = 1, double devicePixelRatio = 1);

  std::vector<PointerEventPtr> translate(const SDL_Event& event, Micros timeStamp);
  // The press under way went to someone else (the window manager took the
  // pointer to move the window): it ends as a cancel, and the release that
  // follows is nobody's.
  std::vector<PointerEventPtr> cancelPress(Micros timeStamp);

 private:
  PointerEventPtr make(PointerEventType type, Micros time, Offset delta = {}) const;
  void moveTo(Offset to, Micros time, std::vector<PointerEventPtr>& out);

  std::int64_t viewId_;
  std::int64_t device_;
  std::int64_t nextPointer_;
  double ratio_;
  bool added_ = false;
  std::int64_t buttons_ = 0;
  std::int64_t pointer_ = 0;
  Offset position_;
};

}  // namespace tk
