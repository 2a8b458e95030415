// Lookups of enclosing scrollables: a list inside a view and a view inside a
// list each find the nearest scrollable around them, with its viewport box.
#include "toolkit/scrolling/scrollable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/fixed_extent_list.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

using testing::Harness;

// Nests three scrollables: a vertical view around a list, whose first row is a horizontal view.
// Global keys lead from the shown widgets to their states and contexts.
TEST(Scrollable, EachFindsItsNearestEnclosingScrollableAndItsViewport) {
  Harness h({100, 200});
  const auto outerKey = std::make_shared<const GlobalKey>();
  const auto listKey = std::make_shared<const GlobalKey>();
  const auto innerKey = std::make_shared<const GlobalKey>();
  const auto inInnerKey = std::make_shared<const GlobalKey>();
  const auto rowKey = std::make_shared<const GlobalKey>();

  // Row 0 of the list holds a horizontal view; row 1 is plain.
  const FixedExtentList::ItemBuilder rows = [=](BuildContext&, std::int64_t i) -> WidgetPtr {
    if (i == 0) {
      return make<ScrollView>(Axis::horizontal, make<SizedBox>(300.0, 40.0, make<ColoredBox>(0xFF00FF00), inInnerKey),
                              nullptr, innerKey);
    }
    // A global key may stand in only one place in the tree, so row 1 alone gets it and the rows
    // after it get none.
    return make<ColoredBox>(0xFF0000FF, nullptr, i == 1 ? rowKey : nullptr);
  };
  RenderFlex::Config column;
  column.crossAxisAlignment = CrossAxisAlignment::stretch;
  h.show(make<ScrollView>(
      Axis::vertical,
      make<Column>(std::vector<WidgetPtr>{make<SizedBox>(std::nullopt, 30.0),
                                          make<SizedBox>(std::nullopt, 100.0,
                                                         make<FixedExtentList>(5, 40.0, rows, nullptr, listKey)),
                                          make<SizedBox>(std::nullopt, 200.0)},
                   column),
      nullptr, outerKey));
  h.pump();

  // Views and lists are both asked for as ScrollableState, the type the lookup returns, so the
  // results can be compared by pointer.
  auto* outer = outerKey->currentStateAs<ScrollableState>();
  auto* list = listKey->currentStateAs<ScrollableState>();
  auto* inner = innerKey->currentStateAs<ScrollableState>();
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inInnerKey->currentContext(), nullptr);
  ASSERT_NE(rowKey->currentContext(), nullptr);

  // The lookup starts above the context it is given. A scrollable's own context therefore yields
  // the one around it, never itself, and the outermost yields null.
  EXPECT_EQ(ScrollableState::of(*inInnerKey->currentContext()), inner);
  EXPECT_EQ(ScrollableState::of(inner->context()), list);
  EXPECT_EQ(ScrollableState::of(*rowKey->currentContext()), list);
  EXPECT_EQ(ScrollableState::of(list->context()), outer);
  EXPECT_EQ(ScrollableState::of(outer->context()), nullptr);

  struct Case {
    ScrollableState* state;
    Axis axis;
    Rect viewport;
  };
  // The list lies below a 30 px box and is 100 px high. The horizontal view fills row 0, so its
  // viewport is 100 by 40 although its content is 300 px wide.
  const std::vector<Case> cases{
      {outer, Axis::vertical, Rect::fromLTWH(0, 0, 100, 200)},
      {list, Axis::vertical, Rect::fromLTWH(0, 30, 100, 100)},
      {inner, Axis::horizontal, Rect::fromLTWH(0, 30, 100, 40)},
  };
  for (const Case& c : cases) {
    const RenderBox* box = c.state->viewportBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(c.state->axis(), c.axis);
    // With null as the target the transform runs up to the root, so the box's own origin comes out
    // in root coordinates and can be compared across the three.
    const Offset origin = box->getTransformTo(nullptr).mapPoint({0, 0});
    EXPECT_EQ(Rect::fromLTWH(origin.dx, origin.dy, box->size().width, box->size().height), c.viewport);
  }
}

// The position follows the controller the widget names, else the primary
// one of the context, and leaves it when the scrollable goes.
TEST(Scrollable, AttachesToItsControllerAndDetachesOnDispose) {
  // Each entry builds one kind of scrollable around the controller it gets, null included, so both
  // kinds go through the same steps.
  const std::function<WidgetPtr(std::shared_ptr<ScrollController>)> kinds[] = {
      [](std::shared_ptr<ScrollController> c) {
        return make<ScrollView>(Axis::vertical, make<SizedBox>(10.0, 500.0), c);
      },
      [](std::shared_ptr<ScrollController> c) {
        return make<FixedExtentList>(
            50, 20.0, [](BuildContext&, std::int64_t) { return SizedBox::shrink(); }, c);
      },
  };
  for (const auto& kind : kinds) {
    // A new harness for each kind keeps the tree of one from being updated into the other.
    Harness h({100, 100});
    const auto own = std::make_shared<ScrollController>();
    const auto primary = std::make_shared<ScrollController>();
    // Both controllers are on offer here, and the one named by the widget must win, leaving the
    // primary one without a position.
    h.show(make<PrimaryScrollController>(primary, kind(own)));
    EXPECT_NE(own->position(), nullptr);
    EXPECT_EQ(primary->position(), nullptr);
    // The same widgets are shown again, now without a controller of their own, so the position has
    // to move from one controller to the other.
    h.show(make<PrimaryScrollController>(primary, kind(nullptr)));
    EXPECT_EQ(own->position(), nullptr) << "a new configuration leaves the old controller";
    EXPECT_NE(primary->position(), nullptr);
    // The test still holds the primary controller after its widget is gone, so it can ask whether
    // the position was let go.
    h.show(SizedBox::shrink());
    EXPECT_EQ(primary->position(), nullptr) << "disposed";
  }
}

}  // namespace
}  // namespace tk
