// Traversals settle in the order they began, and keys stamped with a count
// wait for that many; directional moves leave the arrows to a control.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/input/traversal_order.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

// Runs focus traversals on an engine with a fake clock and hand-pumped frames, so each test
// decides when microtasks, frames and time-outs happen. Members are initialised in declaration
// order: the scope is entered before TraversalOrder::instance() is asked, and the constructor body
// switches to manual frames after both. idle() drains the loop without reaching the 400 ms
// time-out, so a traversal still unsettled after it is waiting for a FocusIn, a frame or the
// clock. The focus tests adopt local nodes into the root scope and detach them before they go out
// of scope.
class Traversals : public ::testing::Test {
 protected:
  Traversals() { tk::WidgetsBinding::instance().setManualFrames(true); }
  void idle() { engine.loop().runUntilIdle(); }

  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
  TraversalOrder& order = TraversalOrder::instance();
};

TEST_F(Traversals, TheyRetireInBeginOrderEvenWhenTheSecondSettlesFirst) {
  const auto first = order.begin();
  const auto second = order.begin();
  std::vector<int> released;
  order.after(1, [&] { released.push_back(1); });
  order.after(2, [&] { released.push_back(2); });
  // The second traversal is ready here but has to queue behind the first, so the count stays 0 and
  // even the waiter for 1 is not released.
  second->moved(false);
  idle();
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(order.settledTraversals(), 0);
  // Settling the first also lets the second through: the count goes from 0 to 2 and both waiters
  // run, lowest count first.
  first->moved(false);
  idle();
  EXPECT_EQ(order.settledTraversals(), 2);
  EXPECT_EQ(released, (std::vector<int>{1, 2}));
}

TEST_F(Traversals, AMoveSettlesByFocusInByTheSecondFrameOrAfter400Ms) {
  tk::FocusNode a{"a"}, b{"b"};
  tk::FocusManager::instance().rootScope().adoptChild(a);
  tk::FocusManager::instance().rootScope().adoptChild(b);
  a.requestFocus();

  // A FocusIn sent to the host.
  auto t = order.begin();
  b.requestFocus();
  t->moved();
  idle();
  EXPECT_FALSE(t->isSettled());
  // A FocusOut leaves the traversal open; the FocusIn below settles it inside sent(), with no turn
  // of the loop between.
  order.sent(channel::kFocusFocusOut);
  EXPECT_FALSE(t->isSettled());
  order.sent(channel::kFocusFocusIn);
  EXPECT_TRUE(t->isSettled());

  // The end of the second frame.
  t = order.begin();
  a.requestFocus();
  t->moved();
  tk::WidgetsBinding::instance().pump();
  EXPECT_FALSE(t->isSettled());
  tk::WidgetsBinding::instance().pump();
  EXPECT_TRUE(t->isSettled());

  // No focus change at all settles in the microtask after the move.
  t = order.begin();
  t->moved();
  idle();
  EXPECT_TRUE(t->isSettled());

  // Neither a FocusIn nor frames: 400 ms.
  t = order.begin();
  b.requestFocus();
  t->moved();
  // The loop counts in microseconds, so this stops at 399 ms and the next step lands exactly on
  // 400.
  engine.loop().advance(399'000);
  EXPECT_FALSE(t->isSettled());
  engine.loop().advance(1'000);
  EXPECT_TRUE(t->isSettled());
  a.detach();
  b.detach();
}

TEST_F(Traversals, ArrowsInsideAControlStayWithIt) {
  tk::FocusScopeNode control{"control"};
  tk::FocusNode inner{"inner"}, outside{"outside"};
  tk::FocusManager::instance().rootScope().adoptChild(control);
  control.adoptChild(inner);
  tk::FocusManager::instance().rootScope().adoptChild(outside);
  ControlFocusNodes::instance().add(&control, nullptr);
  inner.requestFocus();
  ControlAwareDirectionalFocusAction action;
  const tk::DirectionalFocusIntent down(tk::TraversalDirection::down);
  EXPECT_EQ(std::any_cast<bool>(action.invoke(down)), false);
  EXPECT_FALSE(action.consumesKey(down)) << "the control's own key handling takes the arrow";
  EXPECT_TRUE(inner.hasPrimaryFocus());
  // The outside node is a sibling of the control under the root scope, so sharing an ancestor with
  // it is not enough.
  EXPECT_FALSE(ControlFocusNodes::instance().insideControl(&outside));
  ControlFocusNodes::instance().remove(&control);
  inner.detach();
  control.detach();
  outside.detach();
}

TEST_F(Traversals, ATabOnlyNodeTakesFocusOnlyDuringAKeyMove) {
  TabOnlyFocusNode item{"tool item"};
  tk::FocusManager::instance().rootScope().adoptChild(item);
  item.requestFocus();  // a pointer press
  EXPECT_FALSE(item.hasPrimaryFocus());
  TabOnlyFocusNode::keyMove([&] { item.requestFocus(); });
  EXPECT_TRUE(item.hasPrimaryFocus());
  idle();
  item.unfocus();
  item.requestFocus();
  EXPECT_FALSE(item.hasPrimaryFocus()) << "the flag ended in the microtask after the move";
  item.detach();
}

TEST_F(Traversals, DirectionalMovesSkipSurfacesAndDoNothingFromOne) {
  NoDirectionalFocusNode surface{"surface"};
  tk::FocusManager::instance().rootScope().adoptChild(surface);
  bool ran = false;
  // The callback runs because the surface is not focused yet, but the focus request made inside it
  // is refused.
  NoDirectionalFocusNode::directional([&] {
    ran = true;
    surface.requestFocus();
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(surface.hasPrimaryFocus());
  surface.requestFocus();
  ASSERT_TRUE(surface.hasPrimaryFocus());
  ran = false;
  // With the surface focused, the callback itself is skipped.
  NoDirectionalFocusNode::directional([&] { ran = true; });
  EXPECT_FALSE(ran) << "arrow keys on a composite surface move nothing";
  surface.detach();
}

TEST(FocusTransitions, TheSameStateTwiceReportsOnce) {
  FocusTransitions report;
  std::vector<bool> seen;
  const auto gained = [&] { seen.push_back(true); };
  const auto lost = [&] { seen.push_back(false); };
  // The first update reports even though it says false, so no starting state is assumed; four
  // updates give two reports.
  report.update(false, gained, lost);
  report.update(false, gained, lost);
  report.update(true, gained, lost);
  report.update(true, gained, lost);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace kestrel
