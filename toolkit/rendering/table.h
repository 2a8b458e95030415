// RenderTable: a grid of cell boxes in rows and columns.
//
// Each column is either fixed (its width, negative or not finite counting
// as 0) or flexible (a share, by its factor, of the width the fixed ones
// leave; never below 0, and 0 when the width is unbounded). A row is as
// tall as its tallest cell, or exactly `rowHeight` when one is set; cells
// sit in their row by their vertical alignment. Borders take no room: the
// outer sides and the inside lines are painted over the cells, after each
// row's decoration (under its cells) and the cells themselves.
//
//   RenderTable::Config config;
//   config.columns = 2;
//   config.columnWidths = {{0, TableColumnWidth::fixed(80)}, {1, TableColumnWidth::flex()}};
//   config.border.verticalInside = BorderSide{0xFF808080, 1};
//   table.setConfig(config);          // children: rows × columns, row by row
//   table.cellAt(position)            // which cell a local point falls in
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

class TableColumnWidth {
 public:
  // A flexible column of factor 1.
  TableColumnWidth() = default;
  static TableColumnWidth fixed(double width) { return TableColumnWidth(false, width); }
  static TableColumnWidth flex(double factor = 1) { return TableColumnWidth(true, factor); }
  bool isFlex() const { return flex_; }
  // The width of a fixed column (never negative nor NaN); 0 for a flexible one.
  double fixedWidth() const { return flex_ || !(value_ > 0) || !std::isfinite(value_) ? 0 : value_; }
  // The factor of a flexible column (0 when not above 0 or not finite); 0 for a fixed one.
  double flexFactor() const { return !flex_ || !(value_ > 0) || !std::isfinite(value_) ? 0 : value_; }
  bool operator==(const TableColumnWidth&) const = default;

 private:
  TableColumnWidth(bool flex, double value) : flex_(flex), value_(value) {}
  bool flex_ = true;
  double value_ = 1;
};

// Widths by column index; a column without an entry takes the default.
using TableColumnWidths = std::map<std::size_t, TableColumnWidth>;

struct TableBorder {
  static constexpr BorderSide none() { return BorderSide{colors::black, 0, BorderStyle::none}; }
  BorderSide top = none(), right = none(), bottom = none(), left = none();
  BorderSide horizontalInside = none();  // between rows
  BorderSide verticalInside = none();    // between columns
  static TableBorder all(Color color, double width = 1) {
    const BorderSide s{color, width};
    return {s, s, s, s, s, s};
  }
  bool isNone() const;
  // Paints into `rect`: the lines between rows just above each of `rowTops`
  // after the first, the lines between columns just left of each of
  // `columnLefts` after the first (all relative to rect's top left).
  void paint(Canvas& canvas, const Rect& rect, const std::vector<double>& rowTops,
             const std::vector<double>& columnLefts) const;
  bool operator==(const TableBorder&) const = default;
};

enum class TableCellVerticalAlignment { top, middle, bottom, baseline, fill };

struct TableCellParentData : BoxParentData {
  // Overrides the table's default for this cell.
  std::optional<TableCellVerticalAlignment> verticalAlignment;
  // Where the cell sits, set by the table.
  std::size_t row = 0, column = 0;
};

struct TableCellIndex {
  std::size_t row = 0, column = 0;
  bool operator==(const TableCellIndex&) const = default;
};

class RenderTable final : public RenderBox {
 public:
  struct Config {
    std::size_t columns = 0;
    TableColumnWidths columnWidths;
    TableColumnWidth defaultColumnWidth = TableColumnWidth::flex();
    TableBorder border;
    TableCellVerticalAlignment defaultVerticalAlignment = TableCellVerticalAlignment::top;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    // Every row exactly this tall (not finite or negative: from the cells).
    std::optional<double> rowHeight;
    // One entry per row (missing entries: no decoration), painted under the
    // row's cells across the table's width.
    std::vector<std::optional<BoxDecoration>> rowDecorations;
    bool operator==(const Config&) const = default;
  };

  RenderTable() = default;
  explicit RenderTable(Config config) : config_(std::move(config)) {}
  void setConfig(Config config);
  const Config& config() const { return config_; }

  // Rows as the children make them: children / columns, rounded up.
  std::size_t rowCount() const;
  // The cell at (row, column), null when there is none.
  RenderBox* cellAt(std::size_t row, std::size_t column) const;
  // Which cell a local point falls in (none outside the grid).
  std::optional<TableCellIndex> cellIndexAt(Offset position) const;
  // The box of a cell after the last layout, in local coordinates.
  std::optional<Rect> cellRect(std::size_t row, std::size_t column) const;
  // The last layout's column widths and lefts, row tops and heights.
  const std::vector<double>& columnWidths() const { return columnWidths_; }
  const std::vector<double>& columnLefts() const { return columnLefts_; }
  const std::vector<double>& rowTops() const { return rowTops_; }
  const std::vector<double>& rowHeights() const { return rowHeights_; }

  // The widths that `maxWidth` gives the columns (what layout uses).
  std::vector<double> computeColumnWidths(double maxWidth) const;

  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  std::string typeName() const override { return "RenderTable"; }

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 private:
  struct Grid {
    std::vector<double> widths, lefts, tops, heights;
    Size size;
  };
  Grid computeGrid(const BoxConstraints& constraints, bool dry);
  TableCellVerticalAlignment alignmentOf(const RenderBox& cell) const;
  std::optional<double> fixedRowHeight() const;

  Config config_;
  std::vector<double> columnWidths_, columnLefts_, rowTops_, rowHeights_;
  std::optional<double> firstBaseline_;
};

}  // namespace tk
