// Enter, exit, hover and the cursor for a mouse moving over nested regions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"

namespace tk {
namespace {

TEST(MouseTracker, EnterExitHoverAndCursorWithAMovingPointer) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  std::vector<std::string> log;
  std::vector<std::string> cursors;
  const auto at = [](const PointerEvent& e) {
    return std::to_string(int(e.localPosition().dx)) + "," + std::to_string(int(e.localPosition().dy));
  };
  // The outer region spans x 0..100; the inner one spans x 20..40 and sits at (20, 0).
  MouseTrackerAnnotation outer, inner;
  outer.onEnter = [&](const PointerEvent& e) { log.push_back("enter outer " + at(e)); };
  outer.onExit = [&](const PointerEvent& e) { log.push_back("exit outer " + at(e)); };
  outer.onHover = [&](const PointerEvent& e) { log.push_back("hover outer " + at(e)); };
  inner.onEnter = [&](const PointerEvent& e) { log.push_back("enter inner " + at(e)); };
  inner.onExit = [&](const PointerEvent& e) { log.push_back("exit inner " + at(e)); };
  inner.cursor = SystemMouseCursor::text;
  dispatcher.setHitTester([&](HitTestResult& result, Offset p, std::int64_t) {
    if (p.dx >= 20 && p.dx < 40) {
      result.pushOffset({20, 0});
      result.add(inner);
      result.popTransform();
    }
    if (p.dx >= 0 && p.dx < 100) result.add(outer);
  });
  dispatcher.mouseTracker().setCursorSetter([&](std::int64_t device, SystemMouseCursor c) {
    cursors.push_back(std::to_string(device) + (c == SystemMouseCursor::text ? " text" : " arrow"));
  });

  const auto send = [&](PointerEventType type, double x, std::int64_t buttons = 0) {
    dispatcher.handlePointerEvent(PointerEvent::make({.type = type,
                                                      .pointer = buttons ? 1 : 0,
                                                      .device = 4,
                                                      .position = {x, 5},
                                                      .buttons = buttons,
                                                      .down = buttons != 0}));
  };
  send(PointerEventType::added, 5);
  send(PointerEventType::hover, 25);
  send(PointerEventType::down, 25, kPrimaryButton);
  send(PointerEventType::move, 60, kPrimaryButton);  // regions follow the pointer during a press too
  send(PointerEventType::up, 60);
  send(PointerEventType::removed, 60);

  EXPECT_EQ(log, (std::vector<std::string>{"enter outer 5,5", "hover outer 25,5", "enter inner 5,5", "exit inner 40,5",
                                           "exit outer 60,5"}));
  EXPECT_EQ(cursors, (std::vector<std::string>{"4 arrow", "4 text", "4 arrow"}));
  EXPECT_FALSE(dispatcher.mouseTracker().mouseIsConnected());
}

}  // namespace
}  // namespace tk
