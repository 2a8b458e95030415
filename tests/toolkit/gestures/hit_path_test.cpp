// The hit path delivers one original event, transformed per target, and the
// router's routes and global routes see the same original; a release where
// its press was takes the press's path again only while that path holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/gestures/pointer_listener.h"

namespace tk {
namespace {

class Recorder : public HitTestTarget {
 public:
  struct Seen {
    const PointerEvent* original;
    Offset local;
    Offset localDelta;
  };
  std::vector<Seen> seen;
  void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
    seen.push_back({&event.original(), event.localPosition(), event.localDelta()});
  }
};

TEST(HitPath, OriginalKeepsItsIdentityAcrossATransformedChild) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  Recorder parent, child;
  auto dispatcher = &PointerDispatcher::instance();
  // The child sits at (100, 50) inside the parent and is drawn at twice the size.
  dispatcher->setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    result.pushOffset({100, 50});
    result.pushTransform(Matrix::scaling(0.5, 0.5));
    result.add(child);
    result.popTransform();
    result.popTransform();
    result.add(parent);
  });
  std::vector<const PointerEvent*> routed;
  dispatcher->pointerRouter().addGlobalRoute([&](const PointerEvent& e) { routed.push_back(&e.original()); });

  const auto down = PointerEvent::make(
      {.type = PointerEventType::down, .pointer = 7, .position = {120, 70}, .buttons = kPrimaryButton, .down = true});
  const auto move = PointerEvent::make({.type = PointerEventType::move,
                                        .pointer = 7,
                                        .position = {130, 70},
                                        .delta = {10, 0},
                                        .buttons = kPrimaryButton,
                                        .down = true});
  dispatcher->handlePointerEvent(down);
  dispatcher->handlePointerEvent(move);

  ASSERT_EQ(child.seen.size(), 2u);
  ASSERT_EQ(parent.seen.size(), 2u);
  EXPECT_EQ(child.seen[0].original, down.get());
  EXPECT_EQ(parent.seen[0].original, down.get());
  EXPECT_EQ(child.seen[1].original, move.get());
  EXPECT_EQ(routed, (std::vector<const PointerEvent*>{down.get(), move.get()}));
  EXPECT_EQ(child.seen[0].local, (Offset{10, 10}));
  EXPECT_EQ(child.seen[1].localDelta, (Offset{5, 0}));
  EXPECT_EQ(parent.seen[1].local, (Offset{130, 70}));
  // The move went to the down's hit path without a new hit test.
  dispatcher->setHitTester(nullptr);
  dispatcher->handlePointerEvent(
      PointerEvent::make({.type = PointerEventType::up, .pointer = 7, .position = {130, 70}}));
  EXPECT_EQ(child.seen.size(), 3u);
}

TEST(HitPath, DeadTargetIsSkippedAndSignalGoesToFirstRegistrant) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  class Scroller : public HitTestTarget {
   public:
    int* hits;
    int id;
    Scroller(int* h, int i) : hits(h), id(i) {}
    void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
      PointerDispatcher::instance().pointerSignalResolver().registerSignal(event,
                                                                           [this](const PointerEvent&) { *hits = id; });
    }
  };
  int winner = 0;
  auto inner = std::make_unique<Scroller>(&winner, 1);
  Scroller outer(&winner, 2);
  dispatcher.setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    result.add(*inner);
    result.add(outer);
  });
  dispatcher.handlePointerEvent(PointerEvent::make({.type = PointerEventType::scroll, .scrollDelta = {0, 53}}));
  EXPECT_EQ(winner, 1);

  // A target destroyed between down and up is not called for the up.
  auto doomed = std::make_unique<Recorder>();
  dispatcher.setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    if (doomed) result.add(*doomed);
  });
  dispatcher.handlePointerEvent(
      PointerEvent::make({.type = PointerEventType::down, .pointer = 3, .buttons = 1, .down = true}));
  doomed.reset();
  dispatcher.handlePointerEvent(PointerEvent::make({.type = PointerEventType::up, .pointer = 3}));
  SUCCEED() << "a call into the destroyed target would be a use after free";
}

TEST(HitPath, PointerListenerSeesItsSequenceInLocalCoordinates) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  PointerListener listener;
  std::vector<std::string> seen;
  const auto record = [&](const char* what) {
    return [&seen, what](const PointerEvent& e) {
      seen.push_back(std::string(what) + " " + std::to_string(int(e.localPosition().dx)));
    };
  };
  listener.onPointerDown = record("down");
  listener.onPointerMove = record("move");
  listener.onPointerUp = record("up");
  listener.onPointerCancel = record("cancel");
  dispatcher.setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    result.pushOffset({10, 0});
    result.add(listener);
    result.popTransform();
  });
  const auto send = [&](PointerEventType type, double x, std::int64_t pointer) {
    dispatcher.handlePointerEvent(PointerEvent::make(
        {.type = type,
         .pointer = pointer,
         .kind = PointerDeviceKind::touch,
         .position = {x, 0},
         .buttons = type == PointerEventType::up || type == PointerEventType::cancel ? 0 : kPrimaryButton,
         .down = type == PointerEventType::down || type == PointerEventType::move}));
  };
  send(PointerEventType::down, 15, 1);
  send(PointerEventType::move, 18, 1);
  send(PointerEventType::up, 18, 1);
  send(PointerEventType::down, 30, 2);
  send(PointerEventType::cancel, 30, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"down 5", "move 8", "up 8", "down 20", "cancel 20"}));
}

// A target whose key decides what the hit tester finds, as a callback of a
// box would.
class Switch : public HitTestTarget {
 public:
  bool on = false;
  void handleEvent(const PointerEvent&, const HitTestEntry&) override {}
  std::uint64_t hitTestKey(Offset) const override { return on ? 1 : 0; }
};

TEST(HitPath, AReleaseTakesThePressPathOnlyWhileItHolds) {
  struct Case {
    const char* name;
    Offset release;
    bool notes;        // the hit tester notes what it rests on
    bool flipOnPress;  // a target's press changes what decides the hit
    bool dropOnPress;  // a target on the path goes during the press
    bool newTester;    // the press installs another hit tester
    int hitTests;      // hit tests for the press and the release together
  };
  const Case cases[] = {
      {"unchanged", {5, 5}, true, false, false, false, 1},
      {"released elsewhere", {6, 5}, true, false, false, false, 2},
      {"nothing noted", {5, 5}, false, false, false, false, 2},
      {"decided otherwise now", {5, 5}, true, true, false, false, 2},
      {"a target gone", {5, 5}, true, false, true, false, 2},
      {"another hit tester", {5, 5}, true, false, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine({}, ClockMode::fake);
    Engine::Scope scope(engine);
    auto& dispatcher = PointerDispatcher::instance();
    Switch decider;
    // Switched on, a region with its own cursor covers the plain one.
    MouseTrackerAnnotation plain, covering;
    plain.cursor = SystemMouseCursor::text;
    covering.cursor = SystemMouseCursor::hand;
    auto doomed = std::make_unique<Recorder>();
    PointerListener pressed;
    int hitTests = 0;
    const PointerDispatcher::HitTester tester = [&](HitTestResult& result, Offset, std::int64_t) {
      ++hitTests;
      if (c.notes && result.dependOn(decider, {}) != 0) result.add(covering);
      if (doomed) result.add(*doomed);
      result.add(pressed);
      result.add(plain);
    };
    pressed.onPointerDown = [&](const PointerEvent&) {
      if (c.flipOnPress) decider.on = true;
      if (c.dropOnPress) doomed.reset();
      if (c.newTester) dispatcher.setHitTester(tester);
    };
    dispatcher.setHitTester(tester);
    const auto send = [&](PointerEventType type, Offset at, std::int64_t buttons) {
      dispatcher.handlePointerEvent(
          PointerEvent::make({.type = type, .pointer = 1, .position = at, .buttons = buttons, .down = buttons != 0}));
    };
    send(PointerEventType::down, {5, 5}, kPrimaryButton);
    send(PointerEventType::up, c.release, 0);
    EXPECT_EQ(hitTests, c.hitTests);
    // Whichever path served, the cursor is what is under the mouse now.
    EXPECT_EQ(dispatcher.mouseTracker().cursorOf(0), decider.on ? SystemMouseCursor::hand : SystemMouseCursor::text);
  }
}

// Each of many differently placed targets sees the event at its own place;
// one that keeps its event keeps what it saw while later events go by.
TEST(HitPath, ManyTransformsEachSeeTheirOwnEventAndAKeptOneStays) {
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  auto& dispatcher = PointerDispatcher::instance();
  constexpr int kTargets = 40;
  std::vector<Recorder> recorders(kTargets);
  class Keeper : public HitTestTarget {
   public:
    std::vector<PointerEventPtr> kept;
    void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
      kept.push_back(event.shared_from_this());
    }
  } keeper;
  dispatcher.setHitTester([&](HitTestResult& result, Offset, std::int64_t) {
    for (int i = 0; i < kTargets; ++i) {
      result.pushOffset({double(i), 0});
      result.add(recorders[i]);
      if (i == kTargets / 2) result.add(keeper);
    }
    for (int i = 0; i < kTargets; ++i) result.popTransform();
  });
  const auto down = PointerEvent::make(
      {.type = PointerEventType::down, .pointer = 2, .position = {100, 7}, .buttons = kPrimaryButton, .down = true});
  const auto up = PointerEvent::make({.type = PointerEventType::up, .pointer = 2, .position = {100, 9}});
  dispatcher.handlePointerEvent(down);
  dispatcher.handlePointerEvent(up);

  // Offsets add up along the path: the i-th target sits at 0 + 1 + ... + i.
  for (int i = 0; i < kTargets; ++i) {
    ASSERT_EQ(recorders[i].seen.size(), 2u);
    const double x = 100.0 - i * (i + 1) / 2;
    EXPECT_EQ(recorders[i].seen[0].local, (Offset{x, 7})) << i;
    EXPECT_EQ(recorders[i].seen[1].local, (Offset{x, 9})) << i;
    EXPECT_EQ(recorders[i].seen[0].original, down.get());
    EXPECT_EQ(recorders[i].seen[1].original, up.get());
  }
  ASSERT_EQ(keeper.kept.size(), 2u);
  const double keeperX = 100.0 - (kTargets / 2) * (kTargets / 2 + 1) / 2;
  EXPECT_EQ(keeper.kept[0]->type, PointerEventType::down);
  EXPECT_EQ(keeper.kept[0]->localPosition(), (Offset{keeperX, 7}));
  EXPECT_EQ(&keeper.kept[0]->original(), down.get());
  EXPECT_EQ(keeper.kept[1]->localPosition(), (Offset{keeperX, 9}));
}

}  // namespace
}  // namespace tk
