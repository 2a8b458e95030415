/*
 * Checks a table from the column arithmetic up to painted pixels and hit tests. Column widths are
 * first computed on a bare render object without a widget tree; the other tests show a Table
 * aligned to the top left of a harness view, so table coordinates equal view coordinates. They
 * read back sizes and offsets through global keys, or sample pixels around the lines. Expected
 * numbers follow from fixed columns taking their width first, flexible ones sharing the rest, and
 * rows stacking downwards.
 */
#include "toolkit/rendering/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/table.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kWhite = 0xffffffff, kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;

// The cast is unchecked, so the key must belong to a Table that is currently shown.
RenderTable& tableOf(const GlobalKeyPtr& key) { return static_cast<RenderTable&>(*key->currentRenderObject()); }

// No width is given, so the column decides it; the height is the cell's own wish, which a row may
// overrule. The key lands on the sized box and thus reports the cell's size and place.
WidgetPtr box(std::optional<double> height, Color color = kWhite, KeyPtr key = nullptr) {
  return make<SizedBox>(std::nullopt, height, make<ColoredBox>(color), std::move(key));
}

TEST(TableColumns, FixedColumnsKeepTheirWidthAndFlexibleOnesShareTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    TableColumnWidths widths;
    std::size_t columns;
    double maxWidth;
    std::vector<double> expected;
  };
  // Columns without an entry are flexible with factor 1. In "flex factors", 250 - 50 leaves 200
  // for factors 1 and 3, hence 50 and 150. In the overflow case 150 + 100 exceeds 200: the fixed
  // columns are not shrunk, and the flexible one gets 0 instead of a negative width.
  const std::vector<Case> cases = {
      {"fixed then flexible", {{0, TableColumnWidth::fixed(50)}}, 2, 200, {50, 150}},
      {"flex factors", {{0, TableColumnWidth::fixed(50)}, {2, TableColumnWidth::flex(3)}}, 3, 250, {50, 50, 150}},
      {"fixed overflow leaves flexible at 0",
       {{0, TableColumnWidth::fixed(150)}, {1, TableColumnWidth::fixed(100)}},
       3,
       200,
       {150, 100, 0}},
      {"unbounded width gives flexible 0", {{0, TableColumnWidth::fixed(30)}}, 2, kInfinity, {30, 0}},
      {"bad fixed widths count as 0",
       {{0, TableColumnWidth::fixed(-5)}, {1, TableColumnWidth::fixed(nan)}, {2, TableColumnWidth::fixed(kInfinity)}},
       4,
       40,
       {0, 0, 0, 40}},
      {"all fixed", {{0, TableColumnWidth::fixed(10)}, {1, TableColumnWidth::fixed(20)}}, 2, 200, {10, 20}},
  };
  for (const Case& c : cases) {
    RenderTable::Config config;
    config.columns = c.columns;
    config.columnWidths = c.widths;
    const RenderTable table(config);
    // Exact comparison of doubles works because the expected widths are whole numbers without
    // rounding.
    EXPECT_EQ(table.computeColumnWidths(c.maxWidth), c.expected) << c.name;
  }
}

TEST(TableLayout, CellsGetTheirColumnWidthAndRowsTheTallestCell) {
  Harness h({200, 100});
  auto key = make<GlobalKey>();
  auto tall = make<GlobalKey>();
  TableConfig config;
  config.columnWidths = {{0, TableColumnWidth::fixed(60)}, {1, TableColumnWidth::flex()}};
  h.show(make<Align>(Alignment::topLeft(),
                     make<Table>(std::vector<TableRow>{{nullptr, std::nullopt, {box(10), box(30, kWhite, tall)}},
                                                       {nullptr, std::nullopt, {box(12), box(5)}}},
                                 config, key)));
  RenderTable& table = tableOf(key);
  EXPECT_EQ(table.size(), (Size{200, 42}));
  EXPECT_EQ(table.columnWidths(), (std::vector<double>{60, 140}));
  // The tallest cell sets the row: 30 out of 10 and 30, 12 out of 12 and 5. The second row starts
  // at 30, and the total is 42.
  EXPECT_EQ(table.rowHeights(), (std::vector<double>{30, 12}));
  EXPECT_EQ(table.rowTops(), (std::vector<double>{0, 30}));
  const auto* cell = static_cast<RenderBox*>(tall->currentRenderObject());
  EXPECT_EQ(cell->size(), (Size{140, 30}));
  EXPECT_EQ(cell->getTransformTo(&table).mapPoint({}), (Offset{60, 0}));
  // The fixed 60 alone: the flexible column adds nothing to the intrinsic width here.
  EXPECT_EQ(table.getMaxIntrinsicWidth(kInfinity), 60);
  EXPECT_EQ(table.getMaxIntrinsicHeight(200), 42);
  // A dry layout must predict the size that the real layout gave.
  EXPECT_EQ(table.getDryLayout(BoxConstraints::loose({200, 100})), (Size{200, 42}));
}

TEST(TableLayout, CellsAlignInTheirRowAndAFixedRowHeightWins) {
  Harness h({200, 100});
  auto key = make<GlobalKey>();
  auto top = make<GlobalKey>(), middle = make<GlobalKey>(), bottom = make<GlobalKey>(), fill = make<GlobalKey>();
  TableConfig config;
  config.rowHeight = 40;
  // Applies to the bare box in the second column; the cells wrapped in TableCell name their own
  // alignment.
  config.defaultVerticalAlignment = TableCellVerticalAlignment::middle;
  h.show(make<Align>(
      Alignment::topLeft(),
      make<Table>(std::vector<TableRow>{{nullptr,
                                         std::nullopt,
                                         {make<TableCell>(box(10, kWhite, top), TableCellVerticalAlignment::top),
                                          box(10, kWhite, middle),
                                          make<TableCell>(box(10, kWhite, bottom), TableCellVerticalAlignment::bottom),
                                          make<TableCell>(box(10, kWhite, fill), TableCellVerticalAlignment::fill)}}},
                  config, key)));
  RenderTable& table = tableOf(key);
  EXPECT_EQ(table.rowHeights(), (std::vector<double>{40}));
  // Maps the cell's origin into the table, so the result includes the shift that the alignment
  // caused. With a row of 40 and a cell of 10, middle gives (40 - 10) / 2 = 15 and bottom gives
  // 30.
  const auto yOf = [&](const GlobalKeyPtr& k) {
    return static_cast<RenderBox*>(k->currentRenderObject())->getTransformTo(&table).mapPoint({}).dy;
  };
  EXPECT_EQ(yOf(top), 0);
  EXPECT_EQ(yOf(middle), 15);
  EXPECT_EQ(yOf(bottom), 30);
  EXPECT_EQ(yOf(fill), 0);
  // A fill cell is stretched to the row (its own height 10 is overruled by
  // the tight constraints).
  EXPECT_EQ(static_cast<RenderBox*>(fill->currentRenderObject())->size().height, 40);
}

TEST(TablePaint, RowDecorationsUnderCellsAndInsideLinesOverThem) {
  Harness h({100, 40});
  TableConfig config;
  // The third column has no entry and takes the remaining 40 of the 100. Its cells are
  // transparent, so what lies beneath them can be sampled at column 80.
  config.columnWidths = {{0, TableColumnWidth::fixed(30)}, {1, TableColumnWidth::fixed(30)}};
  config.border.verticalInside = BorderSide{kRed, 2};
  config.border.horizontalInside = BorderSide{kBlue, 1};
  BoxDecoration ground;
  ground.color = kGreen;
  // Cells cover the first two columns; the row decoration shows beyond.
  h.show(make<Align>(Alignment::topLeft(),
                     make<Table>(std::vector<TableRow>{{nullptr, ground, {box(10), box(10), box(10, 0x00000000)}},
                                                       {nullptr, ground, {box(10), box(10), box(10, 0x00000000)}}},
                                 config)));
  // Column lines start at the left edge of the column they precede.
  EXPECT_EQ(h.view().pixel(30, 5), kRed);
  EXPECT_EQ(h.view().pixel(31, 5), kRed);
  // The line is 2 wide and covers columns 30 and 31, so white must begin again at 32.
  EXPECT_EQ(h.view().pixel(32, 5), kWhite);
  EXPECT_EQ(h.view().pixel(29, 5), kWhite);
  EXPECT_EQ(h.view().pixel(60, 15), kRed);
  EXPECT_EQ(h.view().pixel(0, 5), kWhite);  // no outer side
  // The row line lies inside the second row.
  EXPECT_EQ(h.view().pixel(10, 10), kBlue);
  EXPECT_EQ(h.view().pixel(10, 9), kWhite);
  EXPECT_EQ(h.view().pixel(10, 11), kWhite);
  EXPECT_EQ(h.view().pixel(80, 5), kGreen);
  // Blue over the green ground: the inside line is painted above the row decoration, even where
  // the cell is transparent.
  EXPECT_EQ(h.view().pixel(80, 10), kBlue);
}

TEST(TablePaint, OuterSidesLieInsideTheTable) {
  Harness h({60, 40});
  TableConfig config;
  config.columnWidths = {{0, TableColumnWidth::fixed(40)}};
  config.border.bottom = BorderSide{kRed, 2};
  h.show(make<Align>(Alignment::topLeft(),
                     make<Table>(std::vector<TableRow>{{nullptr, std::nullopt, {box(20)}}}, config)));
  EXPECT_EQ(h.view().pixel(10, 17), kWhite);
  // The table is 20 high, so a bottom side of width 2 takes rows 18 and 19, painted over the cell
  // and adding nothing to the height.
  EXPECT_EQ(h.view().pixel(10, 18), kRed);
  EXPECT_EQ(h.view().pixel(10, 19), kRed);
  EXPECT_NE(h.view().pixel(10, 20), kRed);
  EXPECT_NE(h.view().pixel(45, 19), kRed);  // only as wide as the columns
}

TEST(TableHitTest, PointsFindTheirCell) {
  Harness h({200, 100});
  auto key = make<GlobalKey>();
  std::vector<GlobalKeyPtr> cells;
  std::vector<TableRow> rows;
  for (int r = 0; r < 2; ++r) {
    TableRow row;
    for (int c = 0; c < 3; ++c) {
      // Keys are stored row by row, three to a row, which the index row * 3 + column relies on
      // further down.
      cells.push_back(make<GlobalKey>());
      row.children.push_back(box(20, kWhite, cells.back()));
    }
    rows.push_back(std::move(row));
  }
  TableConfig config;
  config.columnWidths = {{0, TableColumnWidth::fixed(50)}, {1, TableColumnWidth::fixed(0)}};
  h.show(make<Align>(Alignment::topLeft(), make<Table>(std::move(rows), config, key)));
  RenderTable& table = tableOf(key);
  struct Case {
    Offset at;
    std::optional<TableCellIndex> cell;
  };
  // The third column takes the remaining 150 from x 50 on. Lower bounds belong to a cell and upper
  // ones do not: 50 falls to column 2, while y 40, the bottom of the two rows of 20, finds
  // nothing.
  const std::vector<Case> cases = {
      {{10, 10}, TableCellIndex{0, 0}},  {{49.5, 39}, TableCellIndex{1, 0}},
      {{50, 5}, TableCellIndex{0, 2}},  // the zero-width column is never hit
      {{199, 25}, TableCellIndex{1, 2}}, {{10, 40}, std::nullopt},
      {{-1, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.cellIndexAt(c.at), c.cell) << c.at.dx << "," << c.at.dy;
    const HitTestResult result = h.view().hitTest(c.at);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Without an expected cell this is false throughout, so a point outside the table must hit
      // none of the six boxes. The tree's hit test is thus held to the same answer as cellIndexAt.
      const bool expected = c.cell && c.cell->row * 3 + c.cell->column == i;
      bool hit = false;
      for (const HitTestEntry& e : result.path()) hit = hit || e.target() == cells[i]->currentRenderObject();
      EXPECT_EQ(hit, expected) << "cell " << i << " at " << c.at.dx << "," << c.at.dy;
    }
  }
  EXPECT_EQ(table.cellRect(1, 2), Rect::fromLTWH(50, 20, 150, 20));
}

}  // namespace
}  // namespace tk
