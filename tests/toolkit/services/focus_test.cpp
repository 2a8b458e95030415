/*
 * Builds a small focus tree with fixed rectangles and checks how focus moves through it. Requests,
 * traversal and detaching all change the one primary focus of the FocusManager, which the tests
 * read back by its label. Keys start at that node and climb towards the root, while actions are
 * looked up upwards from the node they are invoked on. The nodes need an engine in scope, which
 * the fixture sets up before them.
 */
#include "toolkit/services/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"

namespace tk {
namespace {

// Carries no data: its type alone selects the action.
struct ActivateIntent : Intent {};

// root
//  ├ a, d, c        one row (d a little lower), read left to right
//  ├ group          not focusable, nor are its descendants: g1
//  ├ b              skipped by traversal
//  ├ scope          s1, s2 (cannot take focus)
//  └ hidden         descendants not traversable: h1
class FocusTree : public testing::Test {
 protected:
  FocusTree() {
    FocusScopeNode& root = FocusManager::instance().rootScope();
    // The order of adoption differs from the reading order on purpose: c comes before d here but
    // lies to the right of it, so a test can tell which order was used.
    for (FocusNode* n : std::initializer_list<FocusNode*>{&a, &group, &b, &scope, &c, &d, &hidden}) root.adoptChild(*n);
    group.adoptChild(g1);
    scope.adoptChild(s1);
    scope.adoptChild(s2);
    hidden.adoptChild(h1);
    group.setCanRequestFocus(false);
    group.setDescendantsAreFocusable(false);
    b.setSkipTraversal(true);
    s2.setCanRequestFocus(false);
    hidden.setDescendantsAreTraversable(false);
    place(a, {0, 0, 50, 20});
    // d is 5 px lower than its neighbours but overlaps them in height, so it still counts as part
    // of their row.
    place(d, {100, 5, 150, 25});
    place(c, {200, 0, 250, 20});
    place(s1, {0, 50, 50, 70});
    place(s2, {100, 50, 150, 70});
    place(hidden, {0, 100, 50, 120});
    place(b, {300, 0, 350, 20});
    place(h1, {100, 100, 150, 120});
    place(g1, {300, 50, 350, 70});
  }

  // The rectangle is captured by value; placing a node again replaces its supplier.
  static void place(FocusNode& n, FocusRect r) {
    n.rectSupplier = [r] { return r; };
  }
  static std::string primary() {
    FocusNode* p = FocusManager::instance().primaryFocus();
    return p ? p->debugLabel : "none";
  }

  // Members are destroyed in reverse order, so the engine and its scope must stay ahead of the
  // nodes, which then go while both still exist.
  Engine engine{{}, ClockMode::fake};
  Engine::Scope engineScope{engine};
  FocusNode a{"a"}, group{"group"}, g1{"g1"}, b{"b"}, c{"c"}, d{"d"}, s1{"s1"}, s2{"s2"}, hidden{"hidden"}, h1{"h1"};
  FocusScopeNode scope{"scope"};
};

TEST_F(FocusTree, NextAndPreviousFollowReadingOrderAndSkipWhatTheyMust) {
  FocusScopeNode& root = FocusManager::instance().rootScope();
  // Each step asks the node that has just received the focus. The walk passes over group and g1,
  // b, and s2, each barred by a different setting.
  root.requestFocus();
  std::vector<std::string> visited;
  FocusNode* at = &root;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(at->nextFocus());
    at = FocusManager::instance().primaryFocus();
    visited.push_back(at->debugLabel);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "d", "c", "s1"}));
  // From inside the nested scope, only its own nodes count.
  EXPECT_FALSE(s1.nextFocus());
  // hidden is last in the order, so next wraps round to a, and previous from a wraps back. h1 is
  // not offered, since its parent keeps its descendants out of traversal.
  hidden.requestFocus();
  ASSERT_TRUE(hidden.nextFocus());
  EXPECT_EQ(primary(), "a");
  ASSERT_TRUE(a.previousFocus());
  EXPECT_EQ(primary(), "hidden");
  // Traversal skips them, a request does not; unfocusable ones refuse.
  h1.requestFocus();
  EXPECT_EQ(primary(), "h1");
  b.requestFocus();
  EXPECT_EQ(primary(), "b");
  // Both requests are refused, so the focus stays on b.
  g1.requestFocus();
  s2.requestFocus();
  EXPECT_EQ(primary(), "b");
}

TEST_F(FocusTree, TreeOrderWithoutRectanglesAndDirectionalMoves) {
  // One node without a rectangle is enough to put the whole scope in tree order: s1 now comes
  // before c, and c before d.
  a.rectSupplier = nullptr;
  const auto order = [] {
    std::vector<std::string> labels;
    for (FocusNode* n : FocusManager::instance().rootScope().traversalDescendants()) labels.push_back(n->debugLabel);
    return labels;
  }();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "s1", "c", "d", "hidden"}));
  place(a, {0, 0, 50, 20});
  a.requestFocus();
  // d starts at x 100 and c at x 200, so the nearer one is taken.
  EXPECT_TRUE(a.focusInDirection(TraversalDirection::right));
  EXPECT_EQ(primary(), "d");
  EXPECT_TRUE(d.focusInDirection(TraversalDirection::right));
  EXPECT_EQ(primary(), "c");
  EXPECT_FALSE(c.focusInDirection(TraversalDirection::up));
  a.requestFocus();
  // s1 lies straight below at y 50, and its being in a nested scope does not stop the move.
  EXPECT_TRUE(a.focusInDirection(TraversalDirection::down));
  EXPECT_EQ(primary(), "s1");
}

TEST_F(FocusTree, ScopesRememberUnfocusAndDetachMoveFocusBack) {
  int aChanges = 0;
  a.addListener([&] { ++aChanges; });
  s1.requestFocus();
  EXPECT_TRUE(scope.hasFocus());
  EXPECT_TRUE(FocusManager::instance().rootScope().hasFocus());
  a.requestFocus();
  EXPECT_FALSE(scope.hasFocus());
  // The scope keeps its last focused child after losing the focus, which is why a request to the
  // scope below lands on s1.
  EXPECT_EQ(scope.focusedChild(), &s1);
  scope.requestFocus();
  EXPECT_EQ(primary(), "s1");
  a.requestFocus();
  // This disposition goes back to the node focused before, whereas the plain unfocus of c below
  // leaves the focus on the root scope itself.
  a.unfocus(UnfocusDisposition::previouslyFocusedChild);
  EXPECT_EQ(primary(), "s1");
  EXPECT_EQ(aChanges, 4);  // gained, lost to the scope, gained, lost
  c.requestFocus();
  c.unfocus();
  EXPECT_EQ(primary(), "Root Focus Scope");
  s1.requestFocus();
  // Detaching the focused node hands the focus to its scope and also clears the scope's memory of
  // it.
  s1.detach();
  EXPECT_EQ(primary(), "scope");
  EXPECT_EQ(scope.focusedChild(), nullptr);
  {
    FocusNode temporary("temporary");
    scope.adoptChild(temporary);
    // The node is destroyed at the end of this block while it has the focus, and its scope must
    // get the focus back.
    temporary.requestFocus();
    EXPECT_EQ(primary(), "temporary");
  }
  EXPECT_EQ(primary(), "scope");
}

TEST_F(FocusTree, ListenersJoinAndLeaveInAnyOrder) {
  // The first listener is held in place, the later ones beyond it; each
  // can leave, also while the node is telling them.
  std::vector<std::string> heard;
  const auto first = a.addListener([&] { heard.push_back("first"); });
  FocusNode::ListenerId second = 0;
  // The listener removes itself by an id that exists only once addListener has returned, so it
  // captures the variable by reference and reads it when called.
  second = a.addListener([&] {
    heard.push_back("second");
    a.removeListener(second);
  });
  const auto third = a.addListener([&] { heard.push_back("third"); });
  a.requestFocus();
  // The third still hears this change although the second left in the middle of the round.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "third"}));
  heard.clear();
  a.removeListener(first);
  c.requestFocus();
  EXPECT_EQ(heard, (std::vector<std::string>{"third"}));
  a.removeListener(third);  // the node outlives `heard`
}

TEST_F(FocusTree, KeysGoUpFromThePrimaryFocusAndActionsCanBeOverridden) {
  std::vector<std::string> seen;
  const auto handler = [&](KeyEventResult result) {
    return [&seen, result](FocusNode& node, const KeyEvent&) {
      seen.push_back(node.debugLabel);
      return result;
    };
  };
  // s1 ignores the key, so it climbs to scope, which handles it, and the root's handler is not
  // reached.
  s1.onKeyEvent = handler(KeyEventResult::ignored);
  scope.onKeyEvent = handler(KeyEventResult::handled);
  FocusManager::instance().rootScope().onKeyEvent = handler(KeyEventResult::handled);
  a.onKeyEvent = handler(KeyEventResult::skipRemainingHandlers);
  s1.requestFocus();
  const KeyEvent x{KeyEventType::down, PhysicalKeyboardKey::keyX, LogicalKeyboardKey::keyX, u"x", 0, false};
  EXPECT_TRUE(HardwareKeyboard::instance().dispatchKeyEvent(x));
  a.requestFocus();
  // skipRemainingHandlers stops the climb at a but reports the key as not handled, hence false and
  // no entry from the root.
  EXPECT_FALSE(FocusManager::instance().handleKeyEvent(x));
  EXPECT_EQ(seen, (std::vector<std::string>{"s1", "scope", "a"}));

  std::vector<std::string> invoked;
  const auto action = [&](std::string who) {
    return std::make_shared<CallbackAction<ActivateIntent>>([&invoked, who](const ActivateIntent&) {
      invoked.push_back(who);
      return std::any(who);
    });
  };
  // The manager's table holds the defaults. s1 finds the entry of its scope first, while a is
  // outside that scope and gets the default.
  FocusManager::instance().actions().set<ActivateIntent>(action("default"));
  scope.actions.set<ActivateIntent>(action("scope"));
  EXPECT_EQ(std::any_cast<std::string>(*Actions::maybeInvoke(&s1, ActivateIntent{})), "scope");
  Actions::maybeInvoke(&a, ActivateIntent{});
  EXPECT_EQ(invoked, (std::vector<std::string>{"scope", "default"}));
  struct Other : Intent {};
  // No table has an action for this type, so the result is empty.
  EXPECT_FALSE(Actions::maybeInvoke(&a, Other{}).has_value());
}

}  // namespace
}  // namespace tk
