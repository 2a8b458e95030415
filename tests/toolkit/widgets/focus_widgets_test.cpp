// Focus widgets keep the focus tree in step with the element tree; traversal
// runs in reading order by the boxes' places, past skipped and unfocusable
// nodes, and stays inside a scope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace tk {
namespace {

using testing::Harness;

WidgetPtr box(double left, double top, WidgetPtr child) {
  return make<Positioned>(Positioned::Edges{left, top, std::nullopt, std::nullopt, 20.0, 20.0}, std::move(child));
}

WidgetPtr node(const std::string& label, double left, double top, FocusOptions options = {}) {
  options.debugLabel = label;
  return box(left, top, make<Focus>(std::move(options), make<SizedBox>(20.0, 20.0)));
}

std::string focused() {
  FocusNode* n = FocusManager::instance().primaryFocus();
  return n ? n->debugLabel : "none";
}

TEST(FocusWidgets, TraversalFollowsTheBoxesPastSkippedAndUnfocusableNodes) {
  Harness h({200, 200});
  // Reading order: a (0,0), b (50,0), skipped (100,0), c (0,50), off (50,50); the scope's
  // own two nodes d and e lie below, with e before d in the element tree.
  const auto scene = [](bool withC) {
    std::vector<WidgetPtr> children{
        node("b", 50, 0),
        node("a", 0, 0, {.autofocus = true}),
        node("skipped", 100, 0, {.skipTraversal = true}),
        node("off", 50, 50, {.canRequestFocus = false}),
    };
    if (withC) children.push_back(node("c", 0, 50));
    children.push_back(
        make<Positioned>(Positioned::Edges{0.0, 100.0, std::nullopt, std::nullopt, 200.0, 100.0},
                         make<FocusScope>(FocusOptions{.debugLabel = "scope"},
                                          make<Stack>(std::vector<WidgetPtr>{node("e", 50, 0), node("d", 0, 0)}))));
    return make<Stack>(std::move(children));
  };
  h.show(scene(true));
  EXPECT_EQ(focused(), "a");

  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    FocusManager::instance().primaryFocus()->nextFocus();
    order.push_back(focused());
  }
  // The root's traversal enters the scope's nodes; the scope then holds it.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d", "e"}));
  FocusManager::instance().primaryFocus()->nextFocus();
  EXPECT_EQ(focused(), "d");  // wraps inside the scope
  FocusManager::instance().primaryFocus()->focusInDirection(TraversalDirection::right);
  EXPECT_EQ(focused(), "e");

  // A node whose element goes leaves the tree, and the focus with it.
  for (FocusNode* n : FocusManager::instance().rootScope().descendants()) {
    if (n->debugLabel == "c") n->requestFocus();
  }
  EXPECT_EQ(focused(), "c");
  h.show(scene(false));
  EXPECT_NE(focused(), "c");
  std::vector<std::string> labels;
  for (FocusNode* n : FocusManager::instance().rootScope().traversalDescendants()) labels.push_back(n->debugLabel);
  EXPECT_EQ(labels, (std::vector<std::string>{"b", "a", "e", "d"}));
}

}  // namespace
}  // namespace tk
