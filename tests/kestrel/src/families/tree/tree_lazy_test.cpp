// Lazy children of a VIRTUAL tree (rows of 20 in a view of 200): the tree
// asks the host for the children of expanded items with SetData as their
// rows come within half a view below the visible rows, never twice for the
// same count, and again once the host sent fewer than before.
#include <vector>

#include "tests/kestrel/src/families/tree/tree_fixture.h"

namespace kestrel::testing {
namespace {

using Bodies = std::vector<testhost::Message>;

class TreeLazy : public TreeTest {
 protected:
  // One expanded top item with `count` children announced and `sent` sent.
  static TreeShape announcing(int64_t count, int64_t sent, int64_t style = swt::kTreeVirtual) {
    TreeNode top = TreeNode::leaf(100);
    top.expanded = true;
    top.itemCount = count;
    top.children = TreeNode::leaves(101, sent);
    top.sendsItems = sent > 0;
    TreeShape s;
    s.style = style;
    s.items = {top};
    return s;
  }
};

TEST_F(TreeLazy, AnExpandedItemAsksForItsChildrenUpToHalfAViewBelowTheRows) {
  showTree(announcing(50, 0));
  // Its row is row 0: horizon = ceil(200 / 20) + (10 + 1) / 2 = 15, so 15 children.
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(100, 15)});

  // Once they came, the rows reach the horizon: nothing more at the top.
  sendChildren(100, TreeNode::leaves(101, 15));
  EXPECT_EQ(tree()->visibleRowCount(), 16);
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(100, 15)});

  // 100 px further the horizon is 20: five more than row 15, the last shown.
  scrollTo(100);
  EXPECT_EQ(heard(channel::kSetDataSetData), (Bodies{setDataBody(100, 15), setDataBody(100, 20)}));
  // Scrolling back asks nothing it asked before.
  scrollTo(0);
  scrollTo(100);
  EXPECT_EQ(heard(channel::kSetDataSetData).size(), 2u);
}

TEST_F(TreeLazy, AnAnnouncedCountWithoutItemsAsksForAtLeastOne) {
  showTree(announcing(3, 0));
  ASSERT_EQ(tree()->moreRows().size(), 1u);
  EXPECT_EQ(tree()->moreRows()[0].sentChildren, 0);
  // Everything is within the horizon: the host is asked for its first 15.
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(100, 15)});
}

TEST_F(TreeLazy, APlainTreeAsksForNoChildren) {
  showTree(announcing(3, 0, 0));
  EXPECT_TRUE(tree()->moreRows().empty());
  EXPECT_TRUE(heard(channel::kSetDataSetData).empty());
}

TEST_F(TreeLazy, AParentResentWithFewerChildrenIsAskedAgain) {
  showTree(announcing(50, 0));
  sendChildren(100, TreeNode::leaves(101, 15));
  ASSERT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(100, 15)});
  // The host starts over with 2 children: the same count may be asked again.
  sendChildren(100, TreeNode::leaves(101, 2));
  EXPECT_EQ(heard(channel::kSetDataSetData), (Bodies{setDataBody(100, 15), setDataBody(100, 15)}));
}

TEST_F(TreeLazy, ANegativeCountAsksNothing) {
  showTree(announcing(-5, 0));
  EXPECT_TRUE(heard(channel::kSetDataSetData).empty());
  EXPECT_TRUE(tree()->moreRows().empty());
}

}  // namespace
}  // namespace kestrel::testing
