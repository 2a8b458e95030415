// Drops on a tree, end to end: a Label beside the tree is dragged over it;
// the host hears the item under the pointer with each enter and over (0
// over the header and below the rows), the hovered row shows the host's
// feedback, and a drop below the rows carries no item.
#include <vector>

#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/factory/widget_ops.h"
#include "tests/kestrel/src/families/tree/tree_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kLabelId = 30, kDragSourceId = 50, kDropTargetId = 77;

class TreeDrop : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    registerWidgetOps();
  }

  // The tree at (100, 0), 200 x 200, with a header 32 high and rows of 20;
  // the Label at (10, 10).
  void showDropScene(int64_t leaves) {
    TreeShape s;
    s.x = 100;
    s.width = 200;
    s.headerVisible = true;
    s.dropTargetId = kDropTargetId;
    s.items = TreeNode::leaves(100, leaves);
    shape_ = s;
    RecordBytes label;
    rect(label, 10, 10, 80, 20);
    label.field(1157).byte(1);  // a DragSource
    label.field(1158).byte(1).zigzag(kDragSourceId);
    label.field(2945).string("Drag me");
    showScene({{type::kTree, kTreeId, treeFields(s)}, {type::kLabel, kLabelId, label}});
    ASSERT_NE(tree(), nullptr);
    ASSERT_EQ(tree()->headerHeight(), 32.0);
  }

  void startDrag() {
    pointer(tk::PointerEventType::down, {20, 15}, tk::kPrimaryButton);
    moveTo({23, 15});
    moveTo({25, 15});
    host.send(testhost::frameTo(type::kLabel, kLabelId, channel::kDragDetectDragStartResult,
                                testhost::tagged(TaggedMap{{"doit", true}})));
    ASSERT_TRUE(waitFor([] { return DragSession::instance().shown().has_value(); }));
    pump();
  }
  void answer(int64_t detail) {
    host.send(testhost::frameTo(type::kDropTarget, kDropTargetId, channel::kDropNegotiationResult,
                                testhost::Record().zigzag(1860, detail).zigzag(1864, 0).fields()));
    ASSERT_TRUE(waitFor([] { return DndSession::instance().answered(kDropTargetId); }));
    pump();
  }
  // The last enter or over the target heard.
  testhost::Message lastOver() {
    const auto got = heardSince({channel::kDropDragEnter, channel::kDropDragOver});
    return got.empty() ? testhost::Message{} : got.back().body;
  }
  static testhost::Message overBody(int64_t item, int64_t x, int64_t y) {
    return testhost::Record().zigzag(1869, item).zigzag(1885, x).zigzag(1887, y).bytes();
  }
};

TEST_F(TreeDrop, DragsNameTheItemUnderThePointerAndADropBelowTheRowsNamesNone) {
  showDropScene(10);
  scrollTo(20);  // row 0 scrolled away: rows 1, 2, 3 are the first three shown
  startDrag();

  const struct {
    const char* where;
    tk::Offset at;
    int64_t item;
    std::optional<int64_t> hovered;
  } cases[] = {
      {"the header", {150, 10}, 0, std::nullopt},
      {"the third row shown, counting the rows scrolled away", {150, 32 + 2 * 20 + 15}, 103, 3},
      {"the first row shown", {160, 40}, 101, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    markHeard();
    moveTo(c.at);
    EXPECT_EQ(lastOver(), overBody(c.item, std::llround(c.at.dx) - 100, std::llround(c.at.dy)));
    EXPECT_EQ(tree()->dropFeedback()->hovered(), c.hovered);
  }

  // Fewer rows: below them no item, no hovered row, and the drop names none.
  answer(dnd::kDropCopy);
  changeTreeItems(TreeNode::leaves(100, 3));
  markHeard();
  moveTo({150, 150});
  EXPECT_EQ(lastOver(), overBody(0, 50, 150));
  EXPECT_EQ(tree()->dropFeedback()->hovered(), std::nullopt);
  release({150, 150});
  const auto drops = heardSince({channel::kDropDrop});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].type, type::kDropTarget);
  EXPECT_EQ(drops[0].id, kDropTargetId);
  EXPECT_EQ(drops[0].body, testhost::Record().zigzag(1885, 50).zigzag(1887, 150).bytes());
}

TEST_F(TreeDrop, ADropOnARowNamesItsItem) {
  showDropScene(5);
  startDrag();
  moveTo({150, 32 + 20 + 5});
  answer(dnd::kDropCopy);
  markHeard();
  release({150, 32 + 20 + 5});
  const auto drops = heardSince({channel::kDropDrop});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].body, testhost::Record().zigzag(1869, 101).zigzag(1885, 50).zigzag(1887, 57).bytes());
  // The drop ends the hover.
  EXPECT_EQ(tree()->dropFeedback()->hovered(), std::nullopt);
}

}  // namespace
}  // namespace kestrel::testing
