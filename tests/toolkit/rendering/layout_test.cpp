/*
 * Checks the layout of flex, stack, padding and transform boxes on small render trees built by
 * hand. A table of cases builds a tree, lays out its root under given constraints and compares
 * size, child offsets and sometimes child sizes, with dry layout held to the same size. The tests
 * after the table cover what must stay correct between layouts: intrinsic sizes read early, how
 * far a layout mark climbs, parent data when a child changes parents, child lists being replaced,
 * and transforms to an ancestor. Children must be adopted before their parent data is set, because
 * the parent decides which kind of record a child carries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/stack.h"

namespace tk {
namespace {

// A render tree the test owns: children are fixed-size boxes.
struct Tree {
  // Keeps each box alive for the whole test, since setChildren takes raw pointers; a box dropped
  // from a child list can still be inspected.
  std::vector<std::unique_ptr<RenderBox>> owned;
  RenderBox* root = nullptr;

  // The size holds only as far as the incoming constraints allow: in RowStretch a 30x20 box comes
  // out 30x50.
  RenderBox* fixed(double w, double h) {
    owned.push_back(std::make_unique<RenderConstrainedBox>(BoxConstraints::tight({w, h})));
    return owned.back().get();
  }
  // With no constraints of its own and no child, this box takes the least it is allowed, so its
  // size shows exactly what the parent imposed.
  RenderBox* free() {
    owned.push_back(std::make_unique<RenderConstrainedBox>());
    return owned.back().get();
  }
  // Makes a parent of existing boxes and records it as root. The latest call wins, so nested trees
  // are built from the inside out.
  template <class R, class... A>
  R* parent(std::vector<RenderBox*> children, A&&... args) {
    auto box = std::make_unique<R>(std::forward<A>(args)...);
    // Taken before the move, which leaves box empty.
    R* raw = box.get();
    owned.push_back(std::move(box));
    raw->setChildren(std::vector<RenderObject*>(children.begin(), children.end()));
    root = raw;
    return raw;
  }
};

// offsets needs one entry per child of the root, and childSizes is either empty or just as long,
// because the test indexes both by child.
struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  // Fills a fresh Tree and must leave its root set.
  std::function<void(Tree&)> build;
  BoxConstraints constraints;
  Size size;
  std::vector<Offset> offsets;
  std::vector<Size> childSizes;  // checked when given
};

RenderFlex::Config row(MainAxisAlignment main = MainAxisAlignment::start,
                       CrossAxisAlignment cross = CrossAxisAlignment::center, MainAxisSize size = MainAxisSize::max) {
  // Config lists the main size before the cross alignment, the reverse of this function's
  // parameters.
  return {Axis::horizontal, main, size, cross};
}

// Call this after the child has been given to a RenderFlex; before that its record is not a
// FlexParentData.
void flex(RenderBox* child, int flex, FlexFit fit = FlexFit::tight) {
  auto& d = child->parentDataAs<FlexParentData>();
  d.flex = flex;
  d.fit = fit;
}

// Call this once a RenderStack has adopted the child. Copying field by field changes the edges and
// extents and leaves the rest of the child's record alone.
void position(RenderBox* child, StackParentData edges) {
  auto& d = child->parentDataAs<StackParentData>();
  d.left = edges.left, d.top = edges.top, d.right = edges.right, d.bottom = edges.bottom;
  d.width = edges.width, d.height = edges.height;
}

// Arguments run left, top, right, bottom, width, height; nullopt leaves that side or extent
// unconstrained.
StackParentData edges(std::optional<double> l, std::optional<double> t, std::optional<double> r,
                      std::optional<double> b, std::optional<double> w = std::nullopt,
                      std::optional<double> h = std::nullopt) {
  StackParentData d;
  d.left = l, d.top = t, d.right = r, d.bottom = b, d.width = w, d.height = h;
  return d;
}

// Keep these above kCases: objects at namespace scope in one file are initialised in order, and
// the table reads them.
const BoxConstraints loose100x50 = BoxConstraints::loose({100, 50});
const BoxConstraints tight100x50 = BoxConstraints::tight({100, 50});

class LayoutTable : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTable, SizesAndPositions) {
  const Case& c = GetParam();
  Tree tree;
  c.build(tree);
  ASSERT_NE(tree.root, nullptr);
  // Taken before the real layout, while the root has no size yet, so it has to be computed from
  // the constraints.
  const Size dry = tree.root->getDryLayout(c.constraints);
  tree.root->layout(c.constraints, true);
  EXPECT_EQ(tree.root->size(), c.size);
  EXPECT_EQ(dry, c.size) << "dry layout";
  // Stops the test on a wrong count, since the loop below indexes the children by the expected
  // offsets.
  ASSERT_EQ(tree.root->childCount(), c.offsets.size());
  for (std::size_t i = 0; i < c.offsets.size(); ++i) {
    EXPECT_EQ(tree.root->child(i)->offset(), c.offsets[i]) << "child " << i;
    if (!c.childSizes.empty()) {
      EXPECT_EQ(tree.root->child(i)->size(), c.childSizes[i]) << "child " << i;
    }
  }
}

const Case kCases[] = {
    {"RowLooseCentersCross",
     [](Tree& t) {
       // The row fills the width of 100 and is as tall as its tallest child, 20. The 10-tall child
       // is centred at (20 - 10) / 2 = 5.
       t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(30, 20)}, row());
     },
     loose100x50,
     {100, 20},
     {{0, 5}, {20, 0}}},
    {"RowMinMainSize",
     [](Tree& t) {
       // MainAxisSize::min shrinks the row to its children, 20 + 30 = 50, instead of filling the
       // 100 allowed.
       t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(30, 20)},
                            row(MainAxisAlignment::start, CrossAxisAlignment::center, MainAxisSize::min));
     },
     loose100x50,
     {50, 20},
     {{0, 5}, {20, 0}}},
    {"RowTight",
     [](Tree& t) {
       // The height is forced to 50, so the children centre at (50 - 10) / 2 = 20 and (50 - 20) /
       // 2 = 15.
       t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(30, 20)}, row());
     },
     tight100x50,
     {100, 50},
     {{0, 20}, {20, 15}}},
    {"RowExpandedTakesTheRest",
     [](Tree& t) {
       // The flexible box gets 100 - 20 - 30 = 50 of width. It has no height, so it centres at 10,
       // and the last child starts at 20 + 50 = 70.
       RenderBox* e = t.free();
       t.parent<RenderFlex>({t.fixed(20, 10), e, t.fixed(30, 20)}, row());
       flex(e, 1);
     },
     loose100x50,
     {100, 20},
     {{0, 5}, {20, 10}, {70, 0}},
     {{20, 10}, {50, 0}, {30, 20}}},
    {"RowFlexSharesByWeight",
     [](Tree& t) {
       // Weights 1 and 3 split the 100 into 25 and 75, so the second child starts at 25.
       RenderBox* a = t.free();
       RenderBox* b = t.free();
       t.parent<RenderFlex>({a, b}, row());
       flex(a, 1);
       flex(b, 3);
     },
     tight100x50,
     {100, 50},
     {{0, 25}, {25, 25}},
     {{25, 0}, {75, 0}}},
    {"RowLooseFlexibleKeepsItsSize",
     [](Tree& t) {
       // A loose fit lets the child stay 10 wide inside its share of 80. The 70 left over goes in
       // front, because the row aligns to the end.
       RenderBox* a = t.fixed(10, 10);
       t.parent<RenderFlex>({a, t.fixed(20, 10)}, row(MainAxisAlignment::end));
       flex(a, 1, FlexFit::loose);
     },
     loose100x50,
     {100, 10},
     {{70, 0}, {80, 0}}},
    {"RowUnboundedMainAxis",
     [](Tree& t) {
       // With no maximum width there is nothing to fill, so even MainAxisSize::max gives the
       // children's sum, 50.
       t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(30, 20)}, row());
     },
     BoxConstraints{0, kInfinity, 0, 50},
     {50, 20},
     {{0, 5}, {20, 0}}},
    {"RowStretch",
     [](Tree& t) {
       // Stretch forces the full height of 50 on both children, overriding the second one's 20;
       // widths stay their own.
       t.parent<RenderFlex>({t.free(), t.fixed(30, 20)}, row(MainAxisAlignment::start, CrossAxisAlignment::stretch));
     },
     loose100x50,
     {100, 50},
     {{0, 0}, {0, 0}},
     {{0, 50}, {30, 50}}},
    {"RowSpaceEvenly",
     [](Tree& t) {
       // The free 60 is split into three equal gaps of 20: before, between and after. The second
       // child starts at 20 + 20 + 20 = 60.
       t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(20, 10)}, row(MainAxisAlignment::spaceEvenly));
     },
     loose100x50,
     {100, 10},
     {{20, 0}, {60, 0}}},
    {"RowOverflowKeepsItsConstraints",
     [](Tree& t) {
       // The children need 120, yet the row stays at 100 and does not shrink them; the second runs
       // from 60 to 120.
       t.parent<RenderFlex>({t.fixed(60, 10), t.fixed(60, 10)}, row());
     },
     loose100x50,
     {100, 10},
     {{0, 0}, {60, 0}}},
    {"ColumnSpaceBetween",
     [](Tree& t) {
       // Built as a row, then turned vertical through set. Of the 100 in height 70 is free, so the
       // second child starts at 10 + 70 = 80, and the narrower one centres at (30 - 20) / 2 = 5.
       auto* c = t.parent<RenderFlex>({t.fixed(20, 10), t.fixed(30, 20)}, row(MainAxisAlignment::spaceBetween));
       RenderFlex::Config config = c->config();
       config.direction = Axis::vertical;
       c->set(config);
     },
     BoxConstraints::loose({100, 100}),
     {30, 100},
     {{5, 0}, {0, 80}}},
    {"StackLooseTakesLargestChild",
     [](Tree& t) {
       t.parent<RenderStack>({t.fixed(20, 10), t.fixed(30, 20)}, Alignment::topLeft(), StackFit::loose, Clip::hardEdge);
     },
     loose100x50,
     {30, 20},
     {{0, 0}, {0, 0}}},
    {"StackCentersChildren",
     [](Tree& t) {
       // The stack is as large as its biggest child, 30x20, so the 20x10 one centres at (5, 5).
       t.parent<RenderStack>({t.fixed(20, 10), t.fixed(30, 20)}, Alignment::center(), StackFit::loose, Clip::hardEdge);
     },
     loose100x50,
     {30, 20},
     {{5, 5}, {0, 0}}},
    {"StackExpandFit",
     [](Tree& t) { t.parent<RenderStack>({t.free()}, Alignment::topLeft(), StackFit::expand, Clip::hardEdge); },
     loose100x50,
     {100, 50},
     {{0, 0}},
     {{100, 50}}},
    {"StackPositionedByOppositeEdges",
     [](Tree& t) {
       // Left and right edges together fix the width at 100 - 10 - 10 = 80, while the height comes
       // from the explicit 20.
       RenderBox* p = t.free();
       t.parent<RenderStack>({t.fixed(30, 20), p}, Alignment::topLeft(), StackFit::loose, Clip::hardEdge);
       position(p, edges(10, 5, 10, std::nullopt, std::nullopt, 20));
     },
     tight100x50,
     {100, 50},
     {{0, 0}, {10, 5}},
     {{30, 20}, {80, 20}}},
    {"StackPositionedFromBottomRight",
     [](Tree& t) {
       // Measured from the far edges: 100 - 5 - 20 = 75 across and 50 - 5 - 10 = 35 down.
       RenderBox* p = t.fixed(20, 10);
       t.parent<RenderStack>({p}, Alignment::topLeft(), StackFit::loose, Clip::hardEdge);
       position(p, edges(std::nullopt, std::nullopt, 5, 5));
     },
     loose100x50,
     {100, 50},
     {{75, 35}}},
    {"StackOnlyPositionedIsAsBigAsAllowed",
     [](Tree& t) {
       // No unpositioned child gives the stack a size, so it takes the full 100x50. Only top is
       // set, so the alignment decides the other axis: (100 - 20) / 2 = 40.
       RenderBox* p = t.fixed(20, 10);
       t.parent<RenderStack>({p}, Alignment::center(), StackFit::loose, Clip::hardEdge);
       position(p, edges(std::nullopt, 2, std::nullopt, std::nullopt));
     },
     loose100x50,
     {100, 50},
     {{40, 2}}},
};

INSTANTIATE_TEST_SUITE_P(FlexAndStack, LayoutTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Layout, IntrinsicSizesAndBaselines) {
  Tree t;
  RenderBox* e = t.free();
  auto* r = t.parent<RenderFlex>({t.fixed(20, 10), e, t.fixed(30, 20)}, row());
  flex(e, 1);
  // The empty flexible box adds nothing, which leaves 20 + 30.
  EXPECT_EQ(r->getMinIntrinsicWidth(kInfinity), 50);
  EXPECT_EQ(r->getMaxIntrinsicHeight(kInfinity), 20);
  Tree p;
  auto* padding = p.parent<RenderPadding>({p.fixed(20, 10)}, EdgeInsets{1, 2, 3, 4});
  // The insets are left, top, right, bottom: 20 + 1 + 3 = 24 wide and 10 + 2 + 4 = 16 tall.
  EXPECT_EQ(padding->getMaxIntrinsicWidth(kInfinity), 24);
  EXPECT_EQ(padding->getMinIntrinsicHeight(kInfinity), 16);
  EXPECT_EQ(padding->getDistanceToBaseline(TextBaseline::alphabetic), std::nullopt);
}

TEST(Layout, ASizeReadBeforeTheFirstLayoutFollowsLaterChanges) {
  // Marked again while still dirty, a box drops the sizes read since.
  Tree t;
  // The cast holds because fixed always makes a RenderConstrainedBox.
  auto* leaf = static_cast<RenderConstrainedBox*>(t.fixed(20, 10));
  auto* padding = t.parent<RenderPadding>({leaf}, EdgeInsets{1, 2, 3, 4});
  // The case depends on this: the change below must meet a leaf that is already marked, not a
  // clean one.
  ASSERT_TRUE(leaf->needsLayout());
  EXPECT_EQ(padding->getMaxIntrinsicWidth(kInfinity), 24);
  leaf->setAdditionalConstraints(BoxConstraints::tight({30, 10}));
  EXPECT_EQ(padding->getMaxIntrinsicWidth(kInfinity), 34);
  padding->layout(loose100x50, true);
  EXPECT_EQ(padding->size(), Size(34, 16));
}

TEST(Layout, RelayoutBoundariesStopTheClimb) {
  // Under tight constraints a box's size cannot change, so marking it leaves
  // its parents clean; under loose ones the mark climbs to the root.
  for (const StackFit fit : {StackFit::expand, StackFit::loose}) {
    Tree t;
    auto* leaf = static_cast<RenderConstrainedBox*>(t.fixed(10, 10));
    auto* inner = t.parent<RenderPadding>({leaf}, EdgeInsets::all(1));
    auto* outer = t.parent<RenderStack>({inner}, Alignment::topLeft(), fit, Clip::none);
    outer->layout(loose100x50, true);
    ASSERT_FALSE(outer->needsLayout());
    leaf->setAdditionalConstraints(BoxConstraints::tight({12, 12}));
    // Expand hands the padding a tight 100x50, so the mark stays at the leaf. Loose lets the
    // leaf's size affect both boxes above it.
    const bool climbs = fit == StackFit::loose;
    EXPECT_TRUE(leaf->needsLayout());
    EXPECT_EQ(inner->needsLayout(), climbs);
    EXPECT_EQ(outer->needsLayout(), climbs);
    outer->layout(loose100x50, true);
    // Under expand the leaf is held to 100x50 less 1 on each side, whatever it asks for; under
    // loose it gets its new 12x12.
    EXPECT_EQ(leaf->size(), climbs ? Size(12, 12) : Size(98, 48));
  }
}

TEST(Layout, AChildMovedToAnotherParentTakesThatParentsData) {
  // From the plain box record to the kinds a stack and a flex keep, and
  // back: each parent reads and places the child through its own kind.
  Tree t;
  RenderBox* leaf = t.fixed(10, 10);
  auto* padding = t.parent<RenderPadding>({leaf}, EdgeInsets::all(3));
  padding->layout(loose100x50, true);
  ASSERT_NE(leaf->parentData()->asBoxParentData(), nullptr);
  EXPECT_EQ(leaf->offset(), Offset(3, 3));

  // The old parent lets go first, so the leaf has no parent when the stack adopts it.
  padding->setChildren({});
  auto* stack = t.parent<RenderStack>({leaf}, Alignment::topLeft(), StackFit::loose, Clip::none);
  ASSERT_NE(dynamic_cast<StackParentData*>(leaf->parentData()), nullptr);
  position(leaf, edges(7, 4, std::nullopt, std::nullopt));
  stack->layout(loose100x50, true);
  EXPECT_EQ(leaf->offset(), Offset(7, 4));

  stack->setChildren({});
  auto* flexbox = t.parent<RenderFlex>({t.fixed(20, 10), leaf}, row());
  ASSERT_NE(dynamic_cast<FlexParentData*>(leaf->parentData()), nullptr);
  // The record is a new one with default values; nothing of the stack's positioning carries over.
  EXPECT_EQ(leaf->parentDataAs<FlexParentData>().flex, 0);
  flexbox->layout(loose100x50, true);
  // The leaf follows a 20-wide sibling of the same height, so it moves along x only.
  EXPECT_EQ(leaf->offset(), Offset(20, 0));

  flexbox->setChildren({});
  auto* back = t.parent<RenderPadding>({leaf}, EdgeInsets::all(1));
  back->layout(loose100x50, true);
  EXPECT_EQ(leaf->offset(), Offset(1, 1));
}

TEST(Layout, ANewChildListKeepsTheChildrenItNamesInItsOrderAndDropsTheRest) {
  Tree t;
  RenderBox* a = t.fixed(1, 1);
  RenderBox* b = t.fixed(2, 2);
  RenderBox* c = t.fixed(3, 3);
  RenderBox* d = t.fixed(4, 4);
  RenderBox* e = t.fixed(5, 5);
  RenderBox* f = t.fixed(6, 6);
  auto* stack = t.parent<RenderStack>({a, b, c, d, e}, Alignment::topLeft(), StackFit::loose, Clip::none);
  stack->layout(loose100x50, true);

  // Reorders two kept children, adds one and drops three in a single call.
  stack->setChildren({d, b, f});
  EXPECT_EQ(stack->children(), (RenderChildren{d, b, f}));
  for (RenderBox* gone : {a, c, e}) EXPECT_EQ(gone->parent(), nullptr);
  for (RenderBox* kept : {d, b, f}) EXPECT_EQ(kept->parent(), stack);
  EXPECT_TRUE(stack->needsLayout());
  stack->layout(loose100x50, true);
  // The 6x6 newcomer is now the largest child and sets the stack's size.
  EXPECT_EQ(stack->size(), Size(6, 6));

  stack->setChildren({});
  EXPECT_EQ(stack->childCount(), 0u);
  for (RenderBox* gone : {d, b, f}) EXPECT_EQ(gone->parent(), nullptr);
}

TEST(Layout, TransformToAnAncestorIsTheProductOfEveryStep) {
  // Each level is a parent that either only offsets its child or applies a
  // matrix first; the chain's transform must equal the full product of the
  // steps whatever their mix, to the root or to an ancestor part way up.
  struct Level {
    std::optional<Matrix> transform;  // none: a box that only offsets
    Offset childOffset;
  };
  struct ChainCase {
    std::string name;
    std::vector<Level> levels;  // root first
  };
  const std::vector<ChainCase> cases = {
      {"offsets only", {{{}, {3, 4}}, {{}, {-1.5, 2}}, {{}, {0.25, 0}}, {{}, {10, 20}}}},
      {"a scale in the middle", {{{}, {3, 4}}, {Matrix::scaling(2, 0.5), {1, 1}}, {{}, {5, -2}}, {{}, {0.5, 0.5}}}},
      {"a rotation nearest the root", {{Matrix::rotation(0.3), {2, 0}}, {{}, {7, 1}}, {{}, {1, 9}}}},
      {"a rotation next to the leaf", {{{}, {4, 4}}, {{}, {1, 2}}, {Matrix::rotation(-1.1), {3, 3}}}},
      {"scale, rotation and offsets mixed",
       {{{}, {1, 1}},
        {Matrix::scaling(3, 3), {2, 0}},
        {{}, {0, 5}},
        {Matrix::rotation(0.7).translated(4, -2), {1, 1}},
        {{}, {6, 6}}}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    std::vector<RenderBox*> chain;  // root first, the leaf last
    for (const Level& level : c.levels) {
      if (level.transform) {
        // A zero origin and no alignment mean the matrix applies exactly as given.
        t.owned.push_back(std::make_unique<RenderTransform>(*level.transform, Offset(), std::nullopt, true));
      } else {
        t.owned.push_back(std::make_unique<RenderConstrainedBox>());
      }
      chain.push_back(t.owned.back().get());
    }
    RenderBox* leaf = t.fixed(1, 1);
    chain.push_back(leaf);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      // Adoption comes before the offset, since the parent sets up the child's record. No layout
      // runs here, so offsets can be chosen freely, even negative ones.
      chain[i]->setChildren({chain[i + 1]});
      chain[i + 1]->parentDataAs<BoxParentData>().offset = c.levels[i].childOffset;
    }
    // Level i maps its child's space into its own: its matrix after the
    // child's offset.
    const auto product = [&](std::size_t from) {
      Matrix m;
      for (std::size_t i = from; i < c.levels.size(); ++i) {
        const Level& level = c.levels[i];
        // Multiplying on the right makes the step nearest the leaf act first. In "a scale in the
        // middle" the leaf's origin becomes (6.5, -0.5) within the scaled box, (13, -0.25) after
        // scaling and (16, 3.75) at the root.
        m = m * level.transform.value_or(Matrix()) * Matrix::translation(level.childOffset.dx, level.childOffset.dy);
      }
      return m;
    };
    // Products grouped differently may round differently, so entries are compared within a
    // tolerance, a wider one for the larger translations.
    const auto expectNear = [](const Matrix& got, const Matrix& want) {
      EXPECT_NEAR(got.a, want.a, 1e-12);
      EXPECT_NEAR(got.b, want.b, 1e-12);
      EXPECT_NEAR(got.c, want.c, 1e-12);
      EXPECT_NEAR(got.d, want.d, 1e-12);
      EXPECT_NEAR(got.tx, want.tx, 1e-9);
      EXPECT_NEAR(got.ty, want.ty, 1e-9);
    };
    // A null ancestor means the root, so this and the next line must agree. Stopping at chain[1]
    // leaves out the first level, and a box's transform to itself is the identity.
    expectNear(leaf->getTransformTo(nullptr), product(0));
    expectNear(leaf->getTransformTo(chain[0]), product(0));
    expectNear(leaf->getTransformTo(chain[1]), product(1));
    expectNear(leaf->getTransformTo(leaf), Matrix());
  }
}

TEST(Layout, TransformToTheRootFollowsEveryChangeBetweenAsks) {
  // An attached object keeps its transform to the root between asks; each
  // change below, made after the ancestors' and the leaf's were asked, must
  // show in the next ask, which must equal a fresh walk of every step.
  struct Attached {
    Tree t;
    PipelineOwner owner;
    RenderPadding* root = nullptr;
    RenderTransform* turn = nullptr;
    RenderPadding* inner = nullptr;
    RenderBox* spare = nullptr;  // a second parent the leaf may move to
    RenderBox* leaf = nullptr;
    Attached() {
      leaf = t.fixed(10, 10);
      inner = t.parent<RenderPadding>({leaf}, EdgeInsets::all(3));
      // Starts as the identity, so it adds nothing until a case sets a matrix.
      turn = t.parent<RenderTransform>({inner}, Matrix(), Offset(), std::nullopt, true);
      spare = t.parent<RenderPadding>({}, EdgeInsets::all(7));
      auto* stack = t.parent<RenderStack>({turn, spare}, Alignment::topLeft(), StackFit::loose, Clip::none);
      root = t.parent<RenderPadding>({stack}, EdgeInsets::all(5));
      root->attach(owner);
      root->layout(BoxConstraints::tight({200, 200}));
    }
  };
  struct ChangeCase {
    std::string name;
    std::function<void(Attached&)> change;
  };
  const std::vector<ChangeCase> cases = {
      {"a transform set", [](Attached& a) { a.turn->set(Matrix::scaling(2, 2), Offset(), std::nullopt, true); }},
      {"a relayout with new padding",
       [](Attached& a) {
         // Setting the padding only marks the box; the offsets move when the owner flushes layout.
         // The leaf ends at 9 + 3 = 12.
         a.root->setPadding(EdgeInsets::all(9));
         a.owner.flushLayout();
       }},
      {"a relayout of an inner boundary",
       [](Attached& a) {
         a.inner->setPadding(EdgeInsets::all(1));
         a.owner.flushLayout();
       }},
      {"an offset placed outside layout, then a repaint asked (as a scroll does)",
       [](Attached& a) {
         // Written straight into the record, so no layout reports the move; the repaint request is
         // the only signal. The leaf ends at (5 + 20 + 3, 5 + 30 + 3) = (28, 38).
         a.inner->parentDataAs<BoxParentData>().offset = {20, 30};
         a.inner->markNeedsPaint();
       }},
      {"the leaf moved to another parent",
       [](Attached& a) {
         // The leaf leaves its old parent before joining the new one, and then sits at 5 + 7 = 12.
         a.inner->setChildren({});
         a.spare->setChildren({a.leaf});
         a.owner.flushLayout();
       }},
      {"the tree detached, changed while nothing owned it and attached again",
       [](Attached& a) {
         // The offset changes with no mark at all, so a transform kept from before the detach must
         // not survive the new attach. The leaf ends at (5 + 40 + 3, 8) = (48, 8).
         a.root->detach();
         a.inner->parentDataAs<BoxParentData>().offset = {40, 0};
         a.root->attach(a.owner);
       }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so no kept transform carries over from the one before.
    Attached a;
    const Matrix before = a.leaf->getTransformTo(nullptr);
    // The root's padding of 5 plus the inner 3; the stack and the identity transform add nothing.
    EXPECT_EQ(before, Matrix::translation(8, 8));
    (void)a.turn->getTransformTo(nullptr);
    EXPECT_EQ(a.leaf->getTransformTo(nullptr), before);
    c.change(a);
    const Matrix after = a.leaf->getTransformTo(nullptr);
    // Naming the root as the ancestor gives the step-by-step answer to hold the kept one against.
    EXPECT_EQ(after, a.leaf->getTransformTo(a.root));
    // Shows that the change really moved the leaf; without it, a stale transform could pass where
    // nothing had changed.
    EXPECT_NE(after, before);
    // Boxes between the root and the leaf must be up to date as well, not only the leaf.
    EXPECT_EQ(a.inner->getTransformTo(nullptr), a.inner->getTransformTo(a.root));
  }
}

}  // namespace
}  // namespace tk
