// The tree's state against the host: host updates (the selection-only fast
// path, the top item, the user's pick against the host's), expansion by
// input and by the host, the scroll and focus reports, and the test hooks.
#include <vector>

#include "kestrel/src/test_channels/test_registries.h"
#include "tests/kestrel/src/families/tree/tree_fixture.h"
#include "toolkit/scrolling/scroll_view.h"

namespace kestrel::testing {
namespace {

using Bodies = std::vector<testhost::Message>;

std::vector<int64_t> selectedIds(const VTree& model) {
  std::vector<int64_t> ids;
  if (model.selection) {
    for (const auto& item : *model.selection) ids.push_back(item ? item->id : -1);
  }
  return ids;
}

class TreeState : public TreeTest {
 protected:
  // Leaves 100 .. 100 + count - 1 at the top level.
  void showLeaves(int64_t count, int64_t style = 0, std::optional<std::vector<int64_t>> selection = {}) {
    TreeShape s;
    s.style = style;
    s.items = TreeNode::leaves(100, count);
    s.selection = std::move(selection);
    showTree(s);
  }
};

TEST_F(TreeState, AHostSelectionChangeRebuildsOnlyTheRowsItChangedAndTheRowsAboveThem) {
  showLeaves(10, swt::kTreeMulti, std::vector<int64_t>{102});
  const int64_t made = tree()->rowWidgetsMade();
  const int64_t epoch = tree()->rowEpoch();
  ASSERT_EQ(tree()->selectedIds(), (std::set<int64_t>{102}));

  changeSelection({105, 106});
  // 102 left and 105, 106 joined; each row's look depends on the row below it.
  EXPECT_EQ(tree()->lastReselected(), (std::set<int64_t>{101, 102, 104, 105, 106}));
  EXPECT_EQ(tree()->selectedIds(), (std::set<int64_t>{105, 106}));
  // Those five rows are made again, no other; the epoch stays.
  EXPECT_EQ(tree()->rowWidgetsMade(), made + 5);
  EXPECT_EQ(tree()->rowEpoch(), epoch);

  // The first row has no row above it.
  changeSelection({100});
  EXPECT_EQ(tree()->lastReselected(), (std::set<int64_t>{100, 104, 105, 106}));
  EXPECT_EQ(tree()->rowWidgetsMade(), made + 9);
}

TEST_F(TreeState, TheHostsTopItemScrollsThereWithoutARebuildUnlessItsRowStartsTheView) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 40);
  s.items.push_back(TreeNode::parent(140, {TreeNode::leaf(150)}, false));
  showTree(s);
  const int64_t made = tree()->rowWidgetsMade();
  const int64_t epoch = tree()->rowEpoch();
  changeTopItem(110);
  pump();
  EXPECT_EQ(tree()->verticalOffset(), 200);
  // Only the ten rows that came into view are made; the epoch stays.
  EXPECT_EQ(tree()->rowWidgetsMade(), made + 10);
  EXPECT_EQ(tree()->rowEpoch(), epoch);

  // Partly scrolled into row 10: the row already starts the view.
  scrollTo(215);
  changeTopItem(110);
  pump();
  EXPECT_EQ(tree()->verticalOffset(), 215);
  // An item that is not visible has no row top: nothing moves.
  changeTopItem(150);
  pump();
  EXPECT_EQ(tree()->verticalOffset(), 215);
}

TEST_F(TreeState, TheFirstTreeValueScrollsToItsTopItemAfterTheFirstLayout) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 40);
  s.topItem = 120;
  showTree(s);
  pump();
  EXPECT_EQ(tree()->verticalOffset(), 400);
}

TEST_F(TreeState, TheUsersPickSurvivesAnotherHostChangeAndYieldsToOneThatNamesTheSelection) {
  showLeaves(10, swt::kTreeMulti, std::vector<int64_t>{101});
  tree()->handleMultiSelection(tree()->findTreeItemById(103), 3, false, false);
  ASSERT_EQ(selectedIds(model()), (std::vector<int64_t>{103}));

  RecordBytes lines;
  changeTree(lines.boolean(5959, true));
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{103}));
  EXPECT_EQ(tree()->selectedIds(), (std::set<int64_t>{103}));

  changeSelection({105});
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{105}));
  // The pick is over: the next change of another field keeps the host's.
  RecordBytes again;
  changeTree(again.boolean(5959, false));
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{105}));
}

TEST_F(TreeState, ShiftRangesRunFromTheAnchorAndFromTheEndWhenTheAnchorIsHidden) {
  TreeShape s;
  s.style = swt::kTreeMulti;
  s.items = {TreeNode::leaf(100), TreeNode::parent(101, TreeNode::leaves(110, 3)), TreeNode::leaf(102)};
  showTree(s);
  // Rows: 100, 101, 110, 111, 112, 102.
  tree()->handleMultiSelection(tree()->findTreeItemById(111), 3, false, false);
  tree()->handleMultiSelection(tree()->findTreeItemById(100), 0, false, true);
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{100, 101, 110, 111}));
  // Ctrl on a selected item removes it and anchors there.
  tree()->handleMultiSelection(tree()->findTreeItemById(110), 2, true, false);
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{100, 101, 111}));
  tree()->handleMultiSelection(tree()->findTreeItemById(112), 4, false, true);
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{110, 111, 112}));

  // The anchor's parent collapsed: the range starts one past the last row.
  tree()->handleMultiSelection(tree()->findTreeItemById(111), 3, false, false);
  ASSERT_TRUE(tree()->expandFromInput(101, false));
  pump();
  tree()->handleMultiSelection(tree()->findTreeItemById(101), 1, false, true);
  EXPECT_EQ(selectedIds(model()), (std::vector<int64_t>{101, 102}));
}

TEST_F(TreeState, ExpansionWaitsForTheHostWhenItListensAndIsTakenOnce) {
  TreeShape s;
  s.expandListened = true;
  s.items = {TreeNode::parent(100, TreeNode::leaves(110, 3), false), TreeNode::leaf(101)};
  showTree(s);
  markHeard();
  tree()->requestExpand(tree()->findTreeItemById(100), true);
  pump();
  EXPECT_TRUE(tree()->isExpandAwaitingJava(100));
  EXPECT_EQ(tree()->visibleRowCount(), 2);  // the model waits for the host
  // While awaiting, more input for the item is ignored.
  tree()->requestExpand(tree()->findTreeItemById(100), true);
  tree()->requestExpand(tree()->findTreeItemById(100), false);
  EXPECT_EQ(heardBodiesSince(channel::kTreeExpand), Bodies{itemEventBody(0, 100)});
  EXPECT_TRUE(heardBodiesSince(channel::kTreeCollapse).empty());

  // The host's answer ends the wait and shows the rows.
  expandItem(100, true);
  EXPECT_FALSE(tree()->isExpandAwaitingJava(100));
  EXPECT_EQ(tree()->visibleRowCount(), 5);
  EXPECT_EQ(tree()->findItemIndex(101), 4);
  // Expanding an expanded item sends nothing.
  tree()->requestExpand(tree()->findTreeItemById(100), true);
  EXPECT_EQ(heardBodiesSince(channel::kTreeExpand).size(), 1u);
  // Collapsing is local at once, with its event.
  tree()->requestExpand(tree()->findTreeItemById(100), false);
  pump();
  EXPECT_EQ(tree()->visibleRowCount(), 2);
  EXPECT_EQ(heardBodiesSince(channel::kTreeCollapse), Bodies{itemEventBody(0, 100)});
}

TEST_F(TreeState, WithoutAListenerExpansionIsLocalAndKeypadStarExpandsWhatWasSent) {
  TreeShape s;
  TreeNode inner = TreeNode::parent(110, TreeNode::leaves(120, 2), false);
  s.items = {TreeNode::parent(100, {inner, TreeNode::leaf(111)}, false)};
  showTree(s);
  markHeard();
  tree()->expandSubtree(tree()->findTreeItemById(100));
  pump();
  EXPECT_EQ(tree()->visibleRowCount(), 5);
  EXPECT_EQ(heardBodiesSince(channel::kTreeExpand), (Bodies{itemEventBody(0, 100), itemEventBody(1, 110)}));
  // A stale id expands nothing and sends nothing.
  EXPECT_FALSE(tree()->expandFromInput(12345, true));
}

TEST_F(TreeState, ScrollReportsFollowTheRoundedOffsets) {
  showLeaves(40);
  scrollTo(10.4);
  markHeard();
  scrollTo(10.6);
  EXPECT_EQ(heardBodiesSince(channel::kScrollScroll), Bodies{scrollBody(0, 11)});
  markHeard();
  scrollTo(11.4);
  EXPECT_TRUE(heardBodiesSince(channel::kScrollScroll).empty());
}

TEST_F(TreeState, FocusFromARowPressIsNotReportedButItsLossIs) {
  showLeaves(5);
  markHeard();
  click(rowCenter(1));
  EXPECT_TRUE(tree()->focusNode().hasFocus());
  EXPECT_TRUE(heardSince({channel::kFocusFocusIn}).empty());
  tree()->focusNode().unfocus();
  pump();
  EXPECT_EQ(heardSince({channel::kFocusFocusOut}).size(), 1u);

  // Focus that comes another way is reported.
  markHeard();
  tree()->focusNode().requestFocus();
  pump();
  EXPECT_EQ(heardSince({channel::kFocusFocusIn}).size(), 1u);
}

TEST_F(TreeState, APressTakesFocusOnlyInAnEnabledTreeThatTakesFocus) {
  const struct {
    int64_t style;
    std::optional<bool> enabled;
    bool takes;
  } cases[] = {{0, true, true}, {swt::kNoFocus, true, false}, {0, false, false}, {0, std::nullopt, false}};
  TreeShape s;
  s.items = TreeNode::leaves(100, 3);
  showTree(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << c.enabled.value_or(-1));
    RecordBytes f;
    f.field(1160).byte(c.enabled ? (*c.enabled ? 2 : 1) : 0);
    changeTree(f.field(6208).zigzag(c.style));
    tree()->focusNode().unfocus();
    pump();
    click(rowCenter(0));
    EXPECT_EQ(tree()->focusNode().hasFocus(), c.takes);
  }
}

TEST_F(TreeState, TheTestListingNamesEveryItemAndTheHookExpandsThroughTheHost) {
  TreeShape s;
  s.items = {TreeNode::parent(100, {TreeNode::leaf(110)}, false), TreeNode::leaf(101)};
  showTree(s);
  const TestTreeHandlePtr handle = testTree("Tree/20");
  ASSERT_NE(handle, nullptr);
  const std::vector<TaggedMap> items = handle->items();
  ASSERT_EQ(items.size(), 3u);
  const TaggedMap& child = items[1];
  EXPECT_EQ(child.find("identifier")->asText(), u"TreeItem/110");
  EXPECT_EQ(child.find("parentIdentifier")->asText(), u"TreeItem/100");
  EXPECT_EQ(child.find("level")->asInt(), 1);
  EXPECT_FALSE(child.find("visible")->asBool());
  EXPECT_TRUE(items[2].find("parentIdentifier")->isNull());
  EXPECT_TRUE(items[2].find("visible")->asBool());

  markHeard();
  EXPECT_FALSE(handle->expand("TreeItem/999"));
  EXPECT_TRUE(handle->expand("TreeItem/100"));
  // The host is asked; the local model is left alone.
  EXPECT_EQ(heardBodiesSince(channel::kTreeExpand), Bodies{itemEventBody(0, 100)});
  EXPECT_EQ(tree()->visibleRowCount(), 2);
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

TEST_F(TreeState, AColumnLessScrollingTreeKeepsItsHorizontalScrollerOnceItNeededOne) {
  TreeShape s;
  s.style = swt::kHScroll;
  s.width = 150;
  TreeNode wide = TreeNode::leaf(100);
  wide.text = std::string(60, 'w');
  s.items = {TreeNode::leaf(101), wide};
  showTree(s);
  const tk::ScrollPosition* position = tree()->horizontalScroll()->position();
  ASSERT_NE(position, nullptr);
  EXPECT_GT(position->maxScrollExtent(), 0.0);

  // The wide text goes: the scroller stays, with nothing left to scroll.
  RecordBytes narrow;
  changeItem(100, narrow.field(2881).string("w"));
  RecordBytes lines;  // the row redraws itself; the tree's next build measures again
  changeTree(lines.boolean(5959, true));
  position = tree()->horizontalScroll()->position();
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->maxScrollExtent(), 0.0);
}

TEST_F(TreeState, AColumnLessTreesRowsSitBetweenEdgeGapsOfItsBackground) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 2);
  showTree(s);
  const tk::Element* list = tree()->rowsKey()->currentElement();
  ASSERT_NE(list, nullptr);
  auto* box = dynamic_cast<tk::RenderBox*>(list->renderObject());
  ASSERT_NE(box, nullptr);
  // ceil(300 x 0.0275) = 9 on both sides.
  EXPECT_EQ(box->getTransformTo(nullptr).mapPoint({0, 0}).dx, 9.0);
  EXPECT_EQ(box->size().width, 300.0 - 18);
}

TEST_F(TreeState, RowWidgetsAreKeptOnlyNearTheView) {
  showLeaves(2000);
  for (double offset = 0; offset <= 30000; offset += 1500) scrollTo(offset);
  EXPECT_EQ(tree()->findItemIndex(1600), 1500);
  // A view shows 10 rows: the cache stays near a few views' worth.
  EXPECT_LE(tree()->cachedRowWidgets(), 4u * 11 + 64 + 1);
}

TEST_F(TreeState, InAnUnboundedHeightTheTreeBuildsOnlyTheRowsTheWindowShows) {
  TreeShape s;
  s.height = 0;  // no host height: the tree takes what its content wants
  s.items = TreeNode::leaves(100, 5000);
  showTree(s);
  // The tree alone in a vertical scroll view: its height is unbounded.
  view_->setContent(tk::make<tk::ScrollView>(tk::Axis::vertical, mapWidgetFromValue(modelAt(type::kTree, kTreeId))));
  pump();
  const auto* box = dynamic_cast<const tk::RenderBox*>(tree()->context().renderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size().height, 200.0);
  EXPECT_EQ(tree()->visibleRowCount(), 5000);
  EXPECT_LE(tree()->cachedRowWidgets(), 12u);
}

}  // namespace
}  // namespace kestrel::testing
