/*
 * Runs RenderChildSizedBox through a table of constraint rules and checks that the box takes its
 * child's size clamped to its own constraints. Each case hands a rule to RenderRule, which uses it
 * to turn the box's constraints into the child's. The test then compares dry layout, real layout
 * and the child's own size with the expected values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/rendering/child_sized_box.h"

namespace tk {
namespace {

// The child's constraints come from the case.
class RenderRule final : public RenderChildSizedBox {
 public:
  explicit RenderRule(std::function<BoxConstraints(RenderBox&, const BoxConstraints&)> rule) : rule_(std::move(rule)) {}

 protected:
  BoxConstraints childConstraints(const BoxConstraints& constraints) override { return rule_(*child(), constraints); }

 private:
  std::function<BoxConstraints(RenderBox&, const BoxConstraints&)> rule_;
};

BoxConstraints unboundedWidth(RenderBox&, const BoxConstraints& c) { return {0, kInfinity, 0, c.maxHeight}; }
// Clamps the child's preferred width into the incoming range: a child wanting 300 under a maximum
// of 100 is laid out at 100.
BoxConstraints naturalWidth(RenderBox& child, const BoxConstraints& c) {
  return c.tighten(child.getMaxIntrinsicWidth(c.maxHeight), std::nullopt);
}

struct Case {
  std::string name;
  std::function<BoxConstraints(RenderBox&, const BoxConstraints&)> rule;
  std::optional<Size> childWants;  // none: no child
  BoxConstraints constraints;
  Size size;
  Size childSize;
};

class ChildSizedBoxTable : public ::testing::TestWithParam<Case> {};

TEST_P(ChildSizedBoxTable, TakesTheChildsSizeWithinItsOwnConstraints) {
  const Case& c = GetParam();
  RenderRule box(c.rule);
  std::unique_ptr<RenderConstrainedBox> child;
  if (c.childWants) {
    child = std::make_unique<RenderConstrainedBox>(BoxConstraints::tight(*c.childWants));
    box.setChildren({child.get()});
  }
  // Asked before the real layout, so the answer cannot come from a size already stored.
  EXPECT_EQ(box.getDryLayout(c.constraints), c.size);
  box.layout(c.constraints, true);
  EXPECT_EQ(box.size(), c.size);
  if (child) {
    EXPECT_EQ(child->size(), c.childSize);
  }
  // The child is declared after the box and so destroyed before it; emptying the list keeps the
  // box from pointing at a dead child.
  box.setChildren({});
}

const Case kCases[] = {
    {"NoChildTakesTheSmallest", unboundedWidth, std::nullopt, {10, 100, 5, 50}, {10, 5}, {}},
    {"AWideChildKeepsItsWidthTheBoxDoesNot", unboundedWidth, Size{300, 20}, {0, 100, 0, 50}, {100, 20}, {300, 20}},
    {"ASmallChildInABoxWithAMinimum", unboundedWidth, Size{30, 20}, {40, 100, 25, 50}, {40, 25}, {30, 20}},
    {"NaturalWidthInLooseConstraints", naturalWidth, Size{30, 20}, {0, 100, 0, 50}, {30, 20}, {30, 20}},
    {"NaturalWidthClampedToTheMaximum", naturalWidth, Size{300, 20}, {0, 100, 0, 50}, {100, 20}, {100, 20}},
};

INSTANTIATE_TEST_SUITE_P(Rules, ChildSizedBoxTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tk
