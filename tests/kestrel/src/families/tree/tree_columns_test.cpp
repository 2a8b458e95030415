// The Tree's columns end to end: widths shared out, taken from the host or
// measured over every item, the header's resize handles and reordering,
// header clicks, sort arrows and the editor overlays.
#include <gtest/gtest.h>

#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/buttons/button_tessel.h"
#include "kestrel/src/images/text_utils.h"
#include "tests/kestrel/src/families/tree/tree_columns_fixture.h"

namespace kestrel::testing {
namespace {

class TreeColumns : public TreeColumnsTest {};

struct WidthCase {
  const char* what;
  int64_t treeWidth;
  std::vector<ColumnShape> columns;
  std::vector<double> widths;
  std::optional<double> total;
};

class TreeColumnWidths : public TreeColumnsTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(TreeColumnWidths, AreSharedOutTakenFromTheHostOrMeasured) {
  const WidthCase& c = GetParam();
  ColumnsScene scene;
  scene.shape.width = c.treeWidth;
  scene.shape.items = TreeNode::leaves(100, 3);
  scene.columns = c.columns;
  showColumns(scene);
  EXPECT_EQ(headerWidths(), c.widths);
  EXPECT_EQ(tree()->columnsTotalWidth(), c.total);
  // Without an available width at all, the preferred widths as they come.
  const std::vector<double> preferred(c.columns.size(), 123);
  EXPECT_EQ(tree()->computeEffectiveColumnWidths(tree()->getTreeColumns(), preferred, std::nullopt, *tree()->theme()),
            preferred);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeColumnWidths,
    ::testing::Values(WidthCase{"ThreeColumnsShareTheRoom", 620, {{}, {}, {}}, {200, 200, 200}, std::nullopt},
                      WidthCase{"OneColumnTakesItAll", 620, {{}}, {600}, std::nullopt},
                      // The multi-column inset 12 plus the larger of 150 and 620 - ceil(3.1) - 12.
                      WidthCase{"OneHostWidthDecidesForAll", 620, {{150}, {}, {}}, {150, 0, 0}, 616.0},
                      WidthCase{"HostWidthsWiderThanTheTree", 300, {{250}, {250}}, {250, 250}, 512.0},
                      // Short texts: the default width, every column but the last 8 more.
                      WidthCase{"NoRoomKeepsThePreferredWidths", 20, {{}, {}, {}}, {108, 108, 100}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TreeColumns, PreferredWidthsCountCollapsedItemsAndExpandingMeasuresNothing) {
  ColumnsScene scene;
  scene.shape.width = 20;
  TreeNode folder = TreeNode::parent(100, {TreeNode::leaf(101), TreeNode::leaf(102)}, false);
  folder.children[1].text = "A child with a long name, hidden under its folder";
  scene.shape.items = {folder, TreeNode::leaf(103)};
  scene.columns = {{}, {}};
  showColumns(scene);
  const std::vector<double> before = headerWidths();
  // The hidden child's text holds the first column open.
  EXPECT_GT(before[0], 250);
  EXPECT_EQ(before[1], 100);
  const int64_t measured = tree()->columnWidthIndex().measuredCells();
  expandItem(100, true);
  EXPECT_EQ(headerWidths(), before);
  // Only the expanded item itself (its new version) is measured again.
  EXPECT_LE(tree()->columnWidthIndex().measuredCells() - measured, 2);
  // New children are measured when they come, and only they.
  const int64_t beforeSend = tree()->columnWidthIndex().measuredCells();
  TreeNode wide = TreeNode::leaf(104);
  wide.text = "An even longer child name that the host sends later on";
  sendChildren(103, {wide}, 1);
  EXPECT_GT(headerWidths()[0], before[0]);
  EXPECT_LE(tree()->columnWidthIndex().measuredCells() - beforeSend, 2 + 2);
}

TEST_F(TreeColumns, AResizeFollowsEveryWholePixelAndStopsAtZero) {
  ColumnsScene scene;
  scene.shape.items = TreeNode::leaves(100, 3);
  scene.columns = {{100}, {100}, {100}};
  showColumns(scene);
  // The handle is centred on the first column's right edge.
  drag({{100, 20}, {70, 20}, {40.4, 20}, {-30, 20}, {-60, 20}});
  EXPECT_EQ(columnEvents(0, channel::kControlResize),
            (std::vector<testhost::Message>{widthBody(70), widthBody(40), widthBody(0)}));
  EXPECT_EQ(model().columns->at(0)->width, 0);
  EXPECT_EQ(headerWidths()[0], 0);
}

TEST_F(TreeColumns, HandlesAndCursorsFollowResizableAndMoveable) {
  ColumnsScene scene;
  scene.shape.items = TreeNode::leaves(100, 3);
  scene.columns = {{100, "Fixed", std::nullopt, false}, {100, "Moves", true}, {100}};
  showColumns(scene);
  EXPECT_NE(cursorAt({100, 20}), tk::SystemMouseCursor::resizeColumn);
  EXPECT_EQ(cursorAt({200, 20}), tk::SystemMouseCursor::resizeColumn);
  EXPECT_EQ(cursorAt({50, 20}), tk::SystemMouseCursor::hand);
  EXPECT_EQ(cursorAt({150, 20}), tk::SystemMouseCursor::move);
  // No handle, so no resize; and a column that is not moveable does not drag.
  drag({{99, 20}, {130, 20}, {160, 20}});
  drag({{250, 20}, {200, 20}, {150, 20}});
  EXPECT_TRUE(sent({channel::kControlResize}).empty());
  EXPECT_TRUE(sent({channel::kControlMove}).empty());
}

TEST_F(TreeColumns, ADraggedCellReportsWhereItWasDropped) {
  ColumnsScene scene;
  scene.shape.items = TreeNode::leaves(100, 3);
  scene.columns = {{100, "A", true}, {100, "B", true}, {80, "C", true}};
  // Shown as C, A, B.
  scene.columnOrder = std::vector<int64_t>{2, 0, 1};
  showColumns(scene);
  struct Case {
    tk::Offset from, to;
    std::size_t column;
    int64_t index;
  };
  const Case cases[] = {
      {{120, 20}, {150, 20}, 0, 1},  // over its own place: its own display index
      {{40, 20}, {140, 20}, 2, 1},   // C over A's place
      {{200, 20}, {300, 20}, 1, 2},  // past the last cell: the last index
      {{120, 20}, {10, 20}, 0, 0},
      // Edges in display order (C 80, A 180, B 280), not model order.
      {{120, 20}, {90, 20}, 0, 1},
      {{140, 20}, {190, 20}, 0, 2},
  };
  for (const Case& c : cases) {
    markHeard();
    press(c.from);
    moveTo({(c.from.dx + c.to.dx) / 2, c.from.dy});
    // The dragged cell shows its own ground while nothing else moves.
    EXPECT_TRUE(stateOf<TreeColumnImpl>(columnId(c.column))->dragging());
    moveTo(c.to);
    release(c.to);
    EXPECT_FALSE(stateOf<TreeColumnImpl>(columnId(c.column))->dragging());
    const auto moves = heardSince({channel::kControlMove});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].id, columnId(c.column));
    EXPECT_EQ(moves[0].body, indexBody(c.index));
  }
  // The header waits for the host's new order.
  EXPECT_EQ(tree()->displayOrder(), (std::vector<int64_t>{2, 0, 1}));
}

TEST_F(TreeColumns, ClicksSortArrowsAndOrdersTheHostGives) {
  ColumnsScene scene;
  scene.shape.items = TreeNode::leaves(100, 3);
  scene.columns = {{100}, {90}, {100}};
  scene.sortColumn = 1;
  scene.sortDirection = 1024;
  // Not a permutation: model order.
  scene.columnOrder = std::vector<int64_t>{0, 0, 2};
  showColumns(scene);
  EXPECT_EQ(tree()->displayOrder(), (std::vector<int64_t>{0, 1, 2}));
  EXPECT_TRUE(tree()->isLastShown(2));
  EXPECT_EQ(cellProvider(1)->sortDirection, 1024);
  EXPECT_EQ(cellProvider(0)->sortDirection, 0);
  // The arrow shows on the sort column only, and only for UP or DOWN.
  EXPECT_EQ(paintsInCell(1), 1);
  EXPECT_EQ(paintsInCell(0), 0);
  RecordBytes other;
  changeTree(other.field(5963).zigzag(5));
  EXPECT_EQ(paintsInCell(1), 0);
  RecordBytes up;
  changeTree(up.field(5963).zigzag(128));
  EXPECT_EQ(paintsInCell(1), 1);
  // A double click: Selection, then DefaultSelection; a third quick one Selection.
  click({150, 20});
  click({150, 20});
  click({150, 20});
  const testhost::Message event =
      testhost::Record().zigzag(1866, 20).zigzag(1884, 90).zigzag(1885, 0).zigzag(1887, 0).bytes();
  EXPECT_EQ(columnEvents(1, channel::kSelectionSelection), (std::vector<testhost::Message>{event, event}));
  EXPECT_EQ(columnEvents(1, channel::kSelectionDefaultSelection), (std::vector<testhost::Message>{event}));
  EXPECT_EQ(columnsHeard(channel::kSelectionSelection), (std::vector<std::size_t>{1, 1}));
  // After a resize, a click carries the new width.
  drag({{190, 20}, {210, 20}, {230, 20}});
  advanceMs(1000);
  click({150, 20});
  EXPECT_EQ(columnEvents(1, channel::kSelectionSelection).back(),
            testhost::Record().zigzag(1866, 20).zigzag(1884, 130).zigzag(1885, 0).zigzag(1887, 0).bytes());
}

TEST_F(TreeColumns, EditorsShowOnlyOverVisibleItems) {
  ColumnsScene scene;
  scene.shape.items = {TreeNode::parent(100, {TreeNode::leaf(101)}, false), TreeNode::leaf(102)};
  scene.columns = {{100}, {100}};
  scene.editors = {{kEditorIdBase, 102, 950, 100, 60, 80, 20}, {kEditorIdBase + 1, 101, 951, 100, 80, 80, 20}};
  showColumns(scene);
  EXPECT_EQ(tree()->buildEditorOverlays().size(), 1u);
  EXPECT_NE(stateOf<ButtonImpl>(950), nullptr);
  EXPECT_EQ(stateOf<ButtonImpl>(951), nullptr);
  expandItem(100, true);
  EXPECT_EQ(tree()->buildEditorOverlays().size(), 2u);
}

TEST_F(TreeColumns, AColumnLessTreeScrollsAcrossItsWidestVisibleRow) {
  TreeShape s;
  s.style = 0x100;  // H_SCROLL
  TreeNode folder = TreeNode::parent(100, {TreeNode::leaf(101)}, false);
  folder.children[0].text = "A long child text that only counts once its folder is open";
  s.items = {folder, TreeNode::leaf(102)};
  showTree(s);
  const TreeThemeExtension& theme = *tree()->theme();
  const tk::TextStyle style = widget_utils::getTextStyle(theme.itemTextStyle, nullptr, std::nullopt);
  // Row and text paddings, the expander and its gap, the indent by depth.
  const double fixed =
      theme.rowPadding.horizontal() + theme.textPadding.horizontal() + theme.expanderSize + theme.expanderGap;
  EXPECT_EQ(tree()->contentWidthWithoutColumns(),
            fixed + std::max(singleLineTextWidth(u"item100", style), singleLineTextWidth(u"item102", style)));
  expandItem(100, true);
  EXPECT_EQ(tree()->contentWidthWithoutColumns(),
            fixed + theme.indentWidth +
                singleLineTextWidth(u"A long child text that only counts once its folder is open", style));
  // A host rename of a row is measured again at the tree's next build.
  const std::string renamed = "A top-level item renamed by the host to something much wider than any other row";
  RecordBytes text;
  changeItem(102, text.field(2881).string(renamed));
  RecordBytes lines;
  changeTree(lines.field(5959).byte(1));
  EXPECT_EQ(tree()->contentWidthWithoutColumns(),
            fixed + singleLineTextWidth(std::u16string(renamed.begin(), renamed.end()), style));
}

}  // namespace
}  // namespace kestrel::testing
