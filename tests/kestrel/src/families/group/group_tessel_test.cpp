// Groups place their children below the title line and report only their
// own focus.
#include "kestrel/src/families/group/group_tessel.h"

#include <gtest/gtest.h>

#include "kestrel/src/families/buttons/button_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;

// The record keeps ascending tags, child list first and title last. An empty title and an unset
// visibility are left out altogether.
SceneModel group(int64_t id, int64_t child, int64_t y, const std::string& title, std::optional<bool> visible = {}) {
  SceneModel m{kGroup, id, {}};
  m.fields.field(1025).varint(2).ref(child);
  rect(m.fields, 10, y, 200, 60);
  if (visible) m.fields.field(1169).byte(*visible ? 2 : 1);
  if (!title.empty()) m.fields.field(2688).string(title);
  return m;
}

// At (0, 0) the button's place in the scene is the origin of the group's child area. It is sent as
// enabled, since one test gives it the focus.
SceneModel inner(int64_t id) {
  SceneModel m{kButton, id, {}};
  rect(m.fields, 0, 0, 60, 20);
  m.fields.field(1160).byte(2);
  m.top = false;
  return m;
}

class Groups : public FamilyTest {
 protected:
  // The distance from the top of the scene, or -1 for a button that is not built, which no
  // expected position can match.
  double topOf(int64_t id) {
    auto* s = stateOf<ButtonImpl>(id);
    auto* box = s == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(s->context().renderObject());
    return box == nullptr ? -1 : box->getTransformTo(nullptr).mapPoint({0, 0}).dy;
  }
};

TEST_F(Groups, ChildrenStartBelowTheTitleLineAndAHiddenGroupBuildsNothing) {
  showScene({group(20, 21, 5, "Title"), inner(21), group(22, 23, 70, ""), inner(23),
             group(24, 25, 135, "Hidden", false), inner(25)});
  const double title = stateOf<GroupImpl>(20)->titleSpace();
  EXPECT_GT(title, 8);
  // The title line alone moves the child down from the group's top at 5; without a title the child
  // stands right at the group's top, 70.
  EXPECT_DOUBLE_EQ(topOf(21), 5 + title);
  EXPECT_DOUBLE_EQ(stateOf<GroupImpl>(22)->titleSpace(), 0);
  EXPECT_DOUBLE_EQ(topOf(23), 70);
  EXPECT_EQ(stateOf<ButtonImpl>(25), nullptr);
}

TEST_F(Groups, FocusInAChildIsNotTheGroups) {
  showScene({group(20, 21, 5, "Title"), inner(21)});
  stateOf<ButtonImpl>(21)->swtFocusNode()->requestFocus();
  pump();
  const auto focus = sent({38});
  // One frame in all, with the child's id: a second one from the group would fail here.
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].id, 21);
}

// The layout leaves where it placed the children, so a hit test passes
// over the boxes a point misses; a host move makes the record stale until
// the next layout.
TEST_F(Groups, TheGroupKnowsWhereItPlacedItsChildren) {
  showScene({group(20, 21, 5, "Title"), inner(21)});
  GroupImpl* g = stateOf<GroupImpl>(20);
  // Held by reference on purpose, so that the checks after the move read the group's current
  // record and not a copy.
  const PlacedChildren& placed = g->placedChildren();
  ASSERT_TRUE(placed.current);
  ASSERT_EQ(placed.boxes.size(), 1u);
  // The boxes are relative to the child area, so the title line does not show in them.
  EXPECT_EQ(placed.boxes[0], tk::Rect::fromLTWH(0, 0, 60, 20));
  EXPECT_TRUE(g->hitsChild({30, 10}));
  EXPECT_FALSE(g->hitsChild({100, 10}));
  RecordBytes moved;
  change(kButton, 21, rect(moved, 80, 0, 60, 20));
  // The change has been laid out by now, so the record is current again. The button covers x 80 to
  // 140, and the point at 100 that missed before is a hit.
  EXPECT_TRUE(placed.current);
  EXPECT_EQ(placed.boxes[0], tk::Rect::fromLTWH(80, 0, 60, 20));
  EXPECT_TRUE(g->hitsChild({100, 10}));
}

}  // namespace
}  // namespace kestrel::testing
