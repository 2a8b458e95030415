/*
 * Feeds hand-made SDL events to SdlPointerInput and compares the pointer events that come out,
 * written as short strings, with a full expected list. Hovering goes by pointer 0, while a press
 * takes a new number, counted up from the constructor's third argument, and keeps it until its
 * release or cancel. The input remembers position and held buttons between calls, so the order of
 * the feeds decides the deltas and the kinds of event expected.
 */
#include "toolkit/gestures/sdl_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk {
namespace {

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The enum value indexes the names, so their order has to follow the declaration of the event
// types. Positions and deltas are cut to whole numbers.
std::string describe(const PointerEvent& e) {
  static const char* names[] = {"added",  "removed", "hover",        "down",          "move",      "up",
                                "cancel", "scroll",  "panZoomStart", "panZoomUpdate", "panZoomEnd"};
  return std::string(names[static_cast<int>(e.type)]) + " p" + std::to_string(e.pointer) + " b" +
         std::to_string(e.buttons) + " @" + std::to_string(int(e.position.dx)) + "," +
         std::to_string(int(e.position.dy)) + " d" + std::to_string(int(e.delta.dx)) + "," +
         std::to_string(int(e.delta.dy));
}

TEST(SdlPointerInput, MouseEventsBecomePointerEventsWithAnIdPerPress) {
  SdlPointerInput input(3, 7, 100);
  std::vector<std::string> seen;
  const auto feed = [&](const SDL_Event& e) {
    for (const auto& p : input.translate(e, 5)) {
      EXPECT_EQ(p->viewId, 3);
      EXPECT_EQ(p->device, 7);
      seen.push_back(describe(*p));
    }
  };
  feed(motion(10, 10));
  feed(motion(12, 11));
  feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 11));
  // Buttons are bits: left 1, right 2, middle 4. A second button joins the running press as a move
  // with b3, and the first release is a move with b2; the up comes when the last button goes.
  feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 11));
  feed(motion(20, 11));
  feed(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 11));
  feed(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 20, 11));
  // The pointer was last seen at x = 20, so a hover with delta 5 comes before the down.
  feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 25, 11));
  feed(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 25, 11));
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = -2;
  feed(wheel);
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  feed(leave);
  // SDL marks mouse events it makes from touches with this id. They must yield nothing here, not a
  // new added event.
  SDL_Event touch = motion(1, 1);
  touch.motion.which = SDL_TOUCH_MOUSEID;
  feed(touch);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"added p0 b0 @10,10 d0,0", "hover p0 b0 @10,10 d0,0", "hover p0 b0 @12,11 d2,1",
                                      "down p100 b1 @12,11 d0,0", "move p100 b3 @12,11 d0,0",
                                      "move p100 b3 @20,11 d8,0", "move p100 b2 @20,11 d0,0", "up p100 b0 @20,11 d0,0",
                                      "hover p0 b0 @25,11 d5,0", "down p101 b4 @25,11 d0,0", "up p101 b0 @25,11 d0,0",
                                      "scroll p0 b0 @25,11 d0,0", "removed p0 b0 @25,11 d0,0"}));
}

TEST(SdlPointerInput, AHandedOffPressEndsAsACancelAndItsReleaseIsNobodys) {
  SdlPointerInput input(1, 1, 100);
  std::vector<std::string> seen;
  const auto take = [&](const std::vector<PointerEventPtr>& events) {
    for (const auto& p : events) seen.push_back(describe(*p));
  };
  EXPECT_TRUE(input.cancelPress(5).empty()) << "no press, nothing to cancel";
  take(input.translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), 5));
  take(input.cancelPress(6));
  // The cancel already ended pointer 100, so this release yields nothing and the next press is
  // p101.
  take(input.translate(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), 7));
  take(input.translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 10), 8));
  EXPECT_EQ(seen, (std::vector<std::string>{"added p0 b0 @10,10 d0,0", "hover p0 b0 @10,10 d0,0",
                                            "down p100 b1 @10,10 d0,0", "cancel p100 b0 @10,10 d0,0",
                                            "hover p0 b0 @12,10 d2,0", "down p101 b1 @12,10 d0,0"}));
}

TEST(SdlPointerInput, WheelNotchesScrollBy53) {
  SdlPointerInput input(1, 0);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = -1;
  const auto events = input.translate(wheel, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->scrollDelta, (Offset{0, 53}));
}

}  // namespace
}  // namespace tk
