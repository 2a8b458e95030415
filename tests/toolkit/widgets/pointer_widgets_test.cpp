// Pointer input through real render trees: the hit path and its behaviours,
// event identity across a transform, and mouse regions under a moving (and a
// resting) mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {
namespace {

using testing::Harness;

// Pins the left and top edges and gives a size, leaving two edges empty: at(120, 0, 40, 50) covers
// x 120..160 and y 0..50.
Positioned::Edges at(double left, double top, double width, double height) {
  return {left, top, std::nullopt, std::nullopt, width, height};
}

// Whether the pointer is down is derived from the buttons, so an up or a hover has to be sent with
// 0. The device is the same for every event; the events of one touch sequence are tied together by
// passing the same pointer number.
void send(PointerEventType type, Offset position, std::int64_t buttons = 0, std::int64_t pointer = 0,
          PointerDeviceKind kind = PointerDeviceKind::touch, Offset delta = {}) {
  PointerDispatcher::instance().handlePointerEvent(PointerEvent::make({.type = type,
                                                                       .pointer = pointer,
                                                                       .kind = kind,
                                                                       .device = 1,
                                                                       .position = position,
                                                                       .delta = delta,
                                                                       .buttons = buttons,
                                                                       .down = buttons != 0}));
}

TEST(PointerWidgets, HitPathCarriesTheOriginalEventThroughATransformedChild) {
  Harness h({200, 200});
  // Keeps the pointer to the original event, so that identity can be compared and not just equal
  // values.
  struct Seen {
    PointerEventPtr original;
    Offset local;
    Offset localDelta;
  };
  std::vector<std::string> order;
  std::vector<Seen> inner, outer;
  // The returned callback refers to the caller's vector itself, so inner and outer must live as
  // long as events may arrive.
  const auto record = [&](std::vector<Seen>& into, const char* name) {
    return [&into, &order, name](const PointerEvent& e) {
      order.push_back(name);
      into.push_back({e.originalPtr(), e.localPosition(), e.localDelta()});
    };
  };
  h.show(make<Listener>(
      Listener::Callbacks{.onPointerDown = record(outer, "outer"), .onPointerMove = record(outer, "outer")},
      make<Stack>(std::vector<WidgetPtr>{
          make<Positioned>(at(20, 20, 100, 100),
                           make<Transform>(Matrix::scaling(2, 2),
                                           make<Listener>(Listener::Callbacks{.onPointerDown = record(inner, "inner"),
                                                                              .onPointerMove = record(inner, "inner")},
                                                          make<SizedBox>(30.0, 30.0), HitTestBehavior::opaque)))})));

  // One pointer number runs through all three events, so the move and the up belong to the
  // sequence that this down begins.
  send(PointerEventType::down, {60, 40}, kPrimaryButton, 7);
  send(PointerEventType::move, {70, 40}, kPrimaryButton, 7, PointerDeviceKind::touch, {10, 0});
  // Neither listener has a callback for up, so this ends the sequence without adding to the order.
  send(PointerEventType::up, {70, 40}, 0, 7);

  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer", "inner", "outer"}));
  ASSERT_EQ(inner.size(), 2u);
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(inner[0].local, Offset(20, 10));  // (60, 40) less (20, 20), halved
  // A delta is scaled but not shifted: (10, 0) becomes (5, 0), and the (20, 20) of the position
  // plays no part.
  EXPECT_EQ(inner[1].localDelta, Offset(5, 0));
  EXPECT_EQ(outer[1].local, Offset(70, 40));
  // Both listeners see their own local position, yet the original behind them is one object per
  // event sent.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(inner[i].original, outer[i].original);
  EXPECT_NE(inner[0].original, inner[1].original);
}

TEST(PointerWidgets, ATargetGoneDuringItsSequenceIsSkipped) {
  Harness h({100, 100});
  std::vector<std::string> log;
  // Only down and up are wired to this note, so whatever is not a down can be logged as an up.
  const auto listener = [&](const char* name, WidgetPtr child) {
    const auto note = [&log, name](const PointerEvent& e) {
      log.push_back(std::string(name) + (e.type == PointerEventType::down ? " down" : " up"));
    };
    return make<Listener>(Listener::Callbacks{.onPointerDown = note, .onPointerUp = note}, std::move(child),
                          HitTestBehavior::opaque);
  };
  h.show(listener("outer", make<Padding>(EdgeInsets::all(10), listener("inner", nullptr))));
  send(PointerEventType::down, {50, 50}, kPrimaryButton, 3);
  // The outer listener keeps its place in the tree and takes the new configuration, so it still
  // gets the up. The inner one has left the path found at the down and must be passed over without
  // a call.
  h.show(listener("outer", nullptr));  // the inner box is gone before the up
  send(PointerEventType::up, {50, 50}, 0, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"inner down", "outer down", "outer up"}));
}

// hit lists the names in the order they are called, front before back.
struct BehaviorCase {
  HitTestBehavior front;
  bool frontHasChild;
  std::vector<std::string> hit;
};

class HitBehavior : public ::testing::TestWithParam<BehaviorCase> {};

TEST_P(HitBehavior, DecidesWhatTheFrontBoxHidesAndTakes) {
  const BehaviorCase& c = GetParam();
  Harness h({100, 100});
  std::vector<std::string> hit;
  const auto listener = [&](const char* name, WidgetPtr child, HitTestBehavior behavior) {
    return make<Listener>(
        Listener::Callbacks{.onPointerDown = [&hit, name](const PointerEvent&) { hit.push_back(name); }},
        std::move(child), behavior);
  };
  // Both boxes cover the same 50 x 50 area, and the later child of the stack lies in front. The
  // back one is opaque, so it is missing from the result only when the front one stops the search.
  h.show(make<Stack>(std::vector<WidgetPtr>{
      make<Positioned>(at(0, 0, 50, 50), listener("back", nullptr, HitTestBehavior::opaque)),
      make<Positioned>(at(0, 0, 50, 50),
                       listener("front", c.frontHasChild ? make<ColoredBox>(colors::black) : nullptr, c.front)),
  }));
  send(PointerEventType::down, {10, 10}, kPrimaryButton, 1);
  send(PointerEventType::up, {10, 10}, 0, 1);
  EXPECT_EQ(hit, c.hit);
}

// Opaque takes the hit and hides the back; translucent takes it and lets the back have it too.
// With deferToChild the front box depends on its child: with none it is passed by, with a colored
// box it acts as if opaque.
INSTANTIATE_TEST_SUITE_P(Cases, HitBehavior,
                         ::testing::Values(BehaviorCase{HitTestBehavior::opaque, false, {"front"}},
                                           BehaviorCase{HitTestBehavior::translucent, false, {"front", "back"}},
                                           BehaviorCase{HitTestBehavior::deferToChild, false, {"back"}},
                                           BehaviorCase{HitTestBehavior::deferToChild, true, {"front"}}));

TEST(PointerWidgets, MouseRegionsFollowAMovingAndARestingMouse) {
  Harness h({200, 100});
  std::vector<std::string> log;
  // Starts at a value that no region here asks for, so the first check for the arrow proves that
  // the setter was called.
  SystemMouseCursor cursor = SystemMouseCursor::none;
  PointerDispatcher::instance().mouseTracker().setCursorSetter([&](std::int64_t, SystemMouseCursor c) { cursor = c; });
  // A region given no cursor leaves the choice to others; where no region on the path names one,
  // the arrow is expected.
  const auto region = [&](const std::string& name, std::optional<SystemMouseCursor> c, bool opaque, WidgetPtr child) {
    // Positions are cut to whole numbers and are local to the region, so they can be negative or
    // beyond its size once the mouse has left.
    const auto at = [](const PointerEvent& e) {
      return " " + std::to_string(int(e.localPosition().dx)) + "," + std::to_string(int(e.localPosition().dy));
    };
    return make<MouseRegion>(
        MouseRegion::Callbacks{
            .onEnter =
                [&log, name, at](const PointerEvent& e) {
                  log.push_back("enter " + name + at(e));
                  WidgetsBinding::instance().scheduleFrame();  // as a setState would
                },
            .onExit = [&log, name, at](const PointerEvent& e) { log.push_back("exit " + name + at(e)); },
            .onHover = [&log, name, at](const PointerEvent& e) { log.push_back("hover " + name + at(e)); }},
        std::move(child), c, opaque);
  };
  // An outer region over the whole view; the inner one at x 40..80 inside it,
  // and an opaque one at x 120..160 in front of a region it hides.
  const auto scene = [&](double innerLeft) {
    return region(
        "outer", std::nullopt, false,
        make<Stack>(std::vector<WidgetPtr>{
            make<Positioned>(at(innerLeft, 0, 40, 50), region("inner", SystemMouseCursor::text, false, nullptr)),
            make<Positioned>(at(120, 0, 40, 50), region("hidden", SystemMouseCursor::wait, false, nullptr)),
            make<Positioned>(at(120, 0, 40, 50), region("cover", SystemMouseCursor::hand, true, nullptr)),
        }));
  };
  h.show(scene(40));
  // y stays at 10, inside every region, so x alone decides what the mouse is over.
  const auto mouse = [](PointerEventType type, double x) { send(type, {x, 10}, 0, 0, PointerDeviceKind::mouse); };
  // Adding the mouse already enters the outer region, before any hover is sent.
  mouse(PointerEventType::added, 10);
  EXPECT_EQ(cursor, SystemMouseCursor::arrow);
  mouse(PointerEventType::hover, 50);
  EXPECT_EQ(cursor, SystemMouseCursor::text);
  // Moving from 50 to 130 leaves inner, whose local x is then 130 - 40 = 90, and enters cover at
  // 130 - 120 = 10.
  mouse(PointerEventType::hover, 130);
  EXPECT_EQ(cursor, SystemMouseCursor::hand);
  // Over outer alone again: cover is left at 100 - 120 = -20, and the cursor falls back to the
  // arrow.
  mouse(PointerEventType::hover, 100);
  EXPECT_EQ(cursor, SystemMouseCursor::arrow);
  // Hover goes along the hit path innermost first; then the tracker tells
  // of regions left and entered. The covered region hears nothing.
  EXPECT_EQ(
      log, (std::vector<std::string>{"enter outer 10,10", "hover inner 10,10", "hover outer 50,10", "enter inner 10,10",
                                     "hover cover 10,10", "hover outer 130,10", "exit inner 90,10", "enter cover 10,10",
                                     "hover outer 100,10", "exit cover -20,10"}));

  // The inner region moves under the resting mouse: the frame tells it, and
  // what its callback asks for gets the next frame.
  log.clear();
  // The mouse still rests at x = 100, now 10 into the region that begins at 90. No pointer event
  // is sent, so the enter comes from the frame itself.
  h.show(scene(90));
  EXPECT_EQ(log, (std::vector<std::string>{"enter inner 10,10"}));
  EXPECT_EQ(cursor, SystemMouseCursor::text);
  // The enter callback ran as part of showing the frame, and the frame it asked for must not be
  // lost.
  EXPECT_TRUE(h.binding().hasScheduledFrame());
  // And a region that goes away with the frame is left without a call.
  log.clear();
  // The regions are gone by the time the tracker looks, so no exit is called, but the cursor must
  // still be reset.
  h.show(make<SizedBox>(10.0, 10.0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(cursor, SystemMouseCursor::arrow);
  mouse(PointerEventType::removed, 100);
  EXPECT_FALSE(PointerDispatcher::instance().mouseTracker().mouseIsConnected());
}

// A path found once holds while nothing it rests on changes: any repaint or
// frame, and a new configuration built outside a frame, end it.
TEST(PointerWidgets, AHitPathHoldsUntilTheTreeOrAConfigurationChanges) {
  Harness h({100, 100});
  const auto listener = [](HitTestBehavior behavior) {
    return make<Listener>(Listener::Callbacks{}, make<SizedBox>(50.0, 50.0), behavior);
  };
  h.show(listener(HitTestBehavior::deferToChild));
  HitTestResult result = h.view().hitTest({10, 10});
  EXPECT_TRUE(result.stillHolds());
  // Marking is enough: the path is stale before any frame has run.
  h.view().renderView().markNeedsPaint();
  EXPECT_FALSE(result.stillHolds());
  // Nothing is marked this time, so the next check shows that a frame by itself ends the path.
  result = h.view().hitTest({10, 10});
  h.pump();
  EXPECT_FALSE(result.stillHolds());

  result = h.view().hitTest({10, 10});
  EXPECT_TRUE(result.stillHolds());
  // A new hit behaviour asks for neither layout nor paint.
  h.view().setContent(listener(HitTestBehavior::opaque));
  // Builds the new configuration without running a frame, so neither of the causes tested above
  // can be what ends the path.
  h.binding().buildOwner().buildScope();
  EXPECT_FALSE(result.stillHolds());
  // The sized box takes no hit, so under deferToChild the listener stayed out of the path. Opaque
  // adds it, one entry more than the old result, which can still be read after it stops holding.
  EXPECT_EQ(h.view().hitTest({10, 10}).path().size(), result.path().size() + 1);  // the listener joined it
}

}  // namespace
}  // namespace tk
