// The Table's header end to end: column widths with the check slot and the
// header text floor, resizing from the model width, header taps, column
// moves and horizontal scrolling of header and body together.
#include <gtest/gtest.h>

#include "kestrel/src/images/text_utils.h"
#include "tests/kestrel/src/families/table/table_fixture.h"

namespace kestrel::testing {
namespace {

struct ColumnShape {
  int64_t width = 100;
  std::string text = "Col";
  std::optional<bool> moveable;
};

class TableHeader : public TableTest {
 protected:
  void showColumns(TableShape s, const std::vector<ColumnShape>& columns) {
    s.headerVisible = true;
    for (const auto& c : columns) s.columnWidths.push_back(c.width);
    shape_ = s;
    std::vector<SceneModel> scene{{type::kTable, kTableId, tableFields(s)}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      SceneModel column{type::kTableColumn, kColumnIdBase + static_cast<int64_t>(i), {}, false};
      column.fields.field(2881).string(columns[i].text);
      if (columns[i].moveable) column.fields.boolean(5249, *columns[i].moveable);
      column.fields.field(5251).zigzag(columns[i].width);
      scene.push_back(std::move(column));
    }
    showScene(scene);
    ASSERT_NE(table(), nullptr);
  }
  double shownWidth(std::size_t column) { return table()->columnWidths()->at(column).fixedWidth(); }
  // Frames to the TableColumn of that index on those channels.
  std::vector<testhost::Frame> columnEvents(std::size_t column, const std::set<int64_t>& channels) {
    std::vector<testhost::Frame> out;
    for (auto& f : sent(channels))
      if (f.type == type::kTableColumn && f.id == kColumnIdBase + static_cast<int64_t>(column)) out.push_back(f);
    return out;
  }
  tk::RenderBox& headerBox() {
    auto* box = dynamic_cast<tk::RenderBox*>(table()->headerKey()->currentElement()->renderObject());
    return *box;
  }
  void drag(tk::Offset from, tk::Offset to) {
    press(from);
    moveTo(to);
    release(to);
  }
};

TEST_F(TableHeader, ACheckTablesFirstColumnMakesRoomForItsBox) {
  TableShape s;
  s.style = swt::kCheck;
  showColumns(s, {{100, "A"}, {100, "B"}});
  // 100 + the cell padding's left (8) + 20 for the box; the others as sent.
  EXPECT_EQ(shownWidth(0), 128);
  EXPECT_EQ(shownWidth(1), 100);
}

TEST_F(TableHeader, AResizeStartsFromTheModelWidthAndTheTextFloorLetsGo) {
  showColumns({}, {{60, "Quarterly revenue by region"}, {40, "B"}});
  const double floor = shownWidth(0);
  // The header text holds the column open.
  ASSERT_GT(floor, 80);
  // The handle sits on the shown edge; the drag counts from the model's 60.
  drag({floor, 10}, {floor + 10, 10});
  const auto resizes = columnEvents(0, {channel::kControlResize});
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0].body, testhost::Record().zigzag(1884, 70).bytes());
  EXPECT_EQ(shownWidth(0), 70);
  EXPECT_TRUE(table()->resizedColumns().count(kColumnIdBase));
}

TEST_F(TableHeader, TapsGoToTheColumnAndASecondQuickOneIsADefaultSelection) {
  showColumns({}, {{100, "A"}, {100, "B"}});
  click({150, 10});
  click({150, 10});
  advanceMs(1000);
  click({150, 10});
  const auto events = columnEvents(1, {channel::kSelectionSelection, channel::kSelectionDefaultSelection});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].channel, channel::kSelectionSelection);
  EXPECT_EQ(events[1].channel, channel::kSelectionDefaultSelection);
  EXPECT_EQ(events[2].channel, channel::kSelectionSelection);
  for (const auto& e : events) EXPECT_TRUE(e.body.empty() || e.body == testhost::Message{0});
  EXPECT_TRUE(columnEvents(0, {channel::kSelectionSelection}).empty());
}

TEST_F(TableHeader, DraggingAMoveableHeaderCellReportsTheDropPosition) {
  showColumns({}, {{100, "A", true}, {100, "B"}, {100, "C"}});
  drag({50, 10}, {250, 10});
  const auto moves = columnEvents(0, {channel::kControlMove});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].body, testhost::Record().zigzag(1867, 2).bytes());
  // A column that is not moveable does not move.
  drag({150, 10}, {20, 10});
  EXPECT_TRUE(columnEvents(1, {channel::kControlMove}).empty());
}

struct ExtentCase {
  int64_t style;
  int64_t width;
  double headerWidth;
};

class TableHeaderExtent : public TableHeader, public ::testing::WithParamInterface<ExtentCase> {};

TEST_P(TableHeaderExtent, HScrollGivesHeaderAndBodyTheColumnsWidthAndScrollsThemTogether) {
  const ExtentCase c = GetParam();
  TableShape s;
  s.style = c.style;
  s.width = c.width;
  s.items = 3;
  showColumns(s, {{300, "A"}, {400, "B"}});
  EXPECT_EQ(headerBox().size().width, c.headerWidth);
  table()->horizontalController()->jumpTo(120);
  pump();
  // Only a table wider than its view scrolls, and its header goes along.
  const double shift = c.headerWidth > c.width ? -120 : 0;
  EXPECT_EQ(headerBox().getTransformTo(nullptr).mapPoint({0, 0}).dx, shift);
}

// Without H_SCROLL the columns never scroll: the flexible column fills the view.
INSTANTIATE_TEST_SUITE_P(Widths, TableHeaderExtent,
                         ::testing::Values(ExtentCase{0x100, 500, 700}, ExtentCase{0x100, 900, 900},
                                           ExtentCase{0, 500, 500}));

}  // namespace
}  // namespace kestrel::testing
