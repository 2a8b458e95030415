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

// Regions found along a path that also holds other targets and the same
// region twice: a copied region and a region of a class of its own count as
// regions; entering goes outermost first, leaving innermost first, and the
// cursor is the innermost region's that does not defer.
TEST(MouseTracker, NestedRegionsAmongOtherTargetsKeepTheirOrder) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  std::vector<std::string> log;
  std::string cursor;
  class NamedRegion : public MouseTrackerAnnotation {};
  class Plain : public HitTestTarget {
   public:
    void handleEvent(const PointerEvent&, const HitTestEntry&) override {}
  };
  const auto logged = [&](MouseTrackerAnnotation& region, const std::string& name) {
    region.onEnter = [&log, name](const PointerEvent&) { log.push_back("enter " + name); };
    region.onExit = [&log, name](const PointerEvent&) { log.push_back("exit " + name); };
  };
  MouseTrackerAnnotation outer;  // x 0..100
  NamedRegion middle;            // x 10..60, the text cursor
  MouseTrackerAnnotation proto;
  MouseTrackerAnnotation inner = proto;  // x 20..40, defers
  Plain plain;
  logged(outer, "outer");
  logged(middle, "middle");
  logged(inner, "inner");
  middle.cursor = SystemMouseCursor::text;
  dispatcher.setHitTester([&](HitTestResult& result, Offset p, std::int64_t) {
    if (p.dx >= 20 && p.dx < 40) result.add(inner);
    result.add(plain);
    if (p.dx >= 20 && p.dx < 40) result.add(inner);
    if (p.dx >= 10 && p.dx < 60) result.add(middle);
    if (p.dx >= 0 && p.dx < 100) result.add(outer);
  });
  dispatcher.mouseTracker().setCursorSetter(
      [&](std::int64_t, SystemMouseCursor c) { cursor = c == SystemMouseCursor::text ? "text" : "arrow"; });

  struct Step {
    double x;
    std::vector<std::string> log;
    std::string cursor;
  };
  const std::vector<Step> steps = {
      {5, {"enter outer"}, "arrow"},
      {25, {"enter middle", "enter inner"}, "text"},
      {27, {}, "text"},
      {50, {"exit inner"}, "text"},
      {70, {"exit middle"}, "arrow"},
      {30, {"enter middle", "enter inner"}, "text"},
      {80, {"exit inner", "exit middle"}, "arrow"},
      {120, {"exit outer"}, "arrow"},
  };
  for (const Step& step : steps) {
    log.clear();
    dispatcher.handlePointerEvent(PointerEvent::make({.type = PointerEventType::hover, .position = {step.x, 5}}));
    EXPECT_EQ(log, step.log) << "at x " << step.x;
    EXPECT_EQ(cursor, step.cursor) << "at x " << step.x;
  }
}

// A region that moves under a resting mouse: the exit that follows comes
// in the region's coordinates of the last event, not of the first.
TEST(MouseTracker, ExitComesInTheCoordinatesOfTheLastEvent) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  MouseTrackerAnnotation region;
  std::vector<double> exits;
  region.onExit = [&](const PointerEvent& e) { exits.push_back(e.localPosition().dx); };
  double origin = 0;
  bool present = true;
  dispatcher.setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    if (!present) return;
    result.pushOffset({origin, 0});
    result.add(region);
    result.popTransform();
  });
  const auto hover = [&] {
    dispatcher.handlePointerEvent(PointerEvent::make({.type = PointerEventType::hover, .position = {50, 5}}));
  };
  hover();
  origin = 10;
  hover();
  present = false;
  hover();
  EXPECT_EQ(exits, (std::vector<double>{40}));
}

}  // namespace
}  // namespace tk
