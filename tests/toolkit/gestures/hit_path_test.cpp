// The hit path delivers one original event, transformed per target, and the
// router's routes and global routes see the same original.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tk
