/*
 * Lays out, paints and looks up positions in a grid whose cells are one flat list of children, row
 * by row. Column widths come first, from the configuration and the available width alone;
 * computeGrid then sizes the cells of each row under those widths, settles the row's height and
 * places its cells before the next row. performLayout keeps the resulting widths, lefts, tops and
 * heights, and cellIndexAt, cellRect and paint read them, so positions are those of the last
 * layout. A dry pass runs the same computeGrid but neither places cells nor keeps the grid.
 */
#include "toolkit/rendering/table.h"

#include <algorithm>
#include <utility>

#include "toolkit/rendering/painting_context.h"

namespace tk {

namespace {

bool drawsSide(const BorderSide& side) { return side.paintedWidth() > 0; }

void fillRect(Canvas& canvas, const Rect& rect, Color color) {
  if (rect.isEmpty()) return;
  Paint paint;
  paint.color = color;
  canvas.drawRect(rect, paint);
}

// Each start is the sum of the values before it: widths 80, 0 and 120 give 0, 80 and 80. An empty
// column shares its start with the next one.
std::vector<double> prefixSums(const std::vector<double>& values) {
  std::vector<double> starts;
  starts.reserve(values.size());
  double at = 0;
  for (const double v : values) {
    starts.push_back(at);
    at += v;
  }
  return starts;
}

double total(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum;
}

}  // namespace

// ---------------------------------------------------------------- border

bool TableBorder::isNone() const {
  return !drawsSide(top) && !drawsSide(right) && !drawsSide(bottom) && !drawsSide(left) &&
         !drawsSide(horizontalInside) && !drawsSide(verticalInside);
}

void TableBorder::paint(Canvas& canvas, const Rect& rect, const std::vector<double>& rowTops,
                        const std::vector<double>& columnLefts) const {
  // Inside lines start at the edge of the row or column they precede, so
  // they lie within its cells and take no room of their own.
  if (drawsSide(verticalInside)) {
    for (std::size_t i = 1; i < columnLefts.size(); ++i) {
      const double x = rect.left + columnLefts[i];
      if (x >= rect.right) break;
      fillRect(canvas, Rect::fromLTRB(x, rect.top, std::min(rect.right, x + verticalInside.width), rect.bottom),
               verticalInside.color);
    }
  }
  if (drawsSide(horizontalInside)) {
    for (std::size_t i = 1; i < rowTops.size(); ++i) {
      const double y = rect.top + rowTops[i];
      if (y >= rect.bottom) break;
      fillRect(canvas, Rect::fromLTRB(rect.left, y, rect.right, std::min(rect.bottom, y + horizontalInside.width)),
               horizontalInside.color);
    }
  }
  if (drawsSide(top) || drawsSide(right) || drawsSide(bottom) || drawsSide(left)) {
    BoxDecoration outer;
    outer.border = Border::sides(top, right, bottom, left);
    outer.paint(canvas, rect);
  }
}

// ---------------------------------------------------------------- table

void RenderTable::setConfig(Config config) {
  if (config == config_) return;
  // Lists the fields that shape the grid. Border and row decorations take no room, so a change in
  // them alone only repaints. A new field that affects a cell's size or place has to be added
  // here, and the comparison has to come before config_ is overwritten.
  const bool relayout = config.columns != config_.columns || config.columnWidths != config_.columnWidths ||
                        config.defaultColumnWidth != config_.defaultColumnWidth ||
                        config.defaultVerticalAlignment != config_.defaultVerticalAlignment ||
                        config.textBaseline != config_.textBaseline || config.rowHeight != config_.rowHeight;
  config_ = std::move(config);
  if (relayout) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderTable::setupParentData(RenderObject& child) { ensureParentData<TableCellParentData>(child); }

std::size_t RenderTable::rowCount() const {
  const std::size_t columns = config_.columns;
  // Rounds up so that a short last row counts: 5 cells in 2 columns give (5 + 1) / 2 = 3 rows. The
  // test for 0 columns avoids dividing by zero.
  return columns == 0 ? 0 : (childCount() + columns - 1) / columns;
}

RenderBox* RenderTable::cellAt(std::size_t row, std::size_t column) const {
  // Without this check, column 2 of row 0 in a two-column table would reach child 2, which is the
  // first cell of row 1.
  if (column >= config_.columns) return nullptr;
  return child(row * config_.columns + column);
}

std::optional<double> RenderTable::fixedRowHeight() const {
  // A height of 0 is accepted and gives empty rows; NaN and infinity fail isfinite, so the cells
  // decide instead.
  if (!config_.rowHeight || !std::isfinite(*config_.rowHeight) || *config_.rowHeight < 0) return std::nullopt;
  return config_.rowHeight;
}

TableCellVerticalAlignment RenderTable::alignmentOf(const RenderBox& cell) const {
  const auto* data = dynamic_cast<const TableCellParentData*>(cell.parentData());
  return data != nullptr && data->verticalAlignment ? *data->verticalAlignment : config_.defaultVerticalAlignment;
}

std::vector<double> RenderTable::computeColumnWidths(double maxWidth) const {
  std::vector<double> widths(config_.columns, 0.0);
  double fixedSum = 0, flexSum = 0;
  const auto widthOf = [&](std::size_t i) -> const TableColumnWidth& {
    const auto at = config_.columnWidths.find(i);
    return at == config_.columnWidths.end() ? config_.defaultColumnWidth : at->second;
  };
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const TableColumnWidth& w = widthOf(i);
    if (w.isFlex()) {
      flexSum += w.flexFactor();
    } else {
      widths[i] = w.fixedWidth();
      fixedSum += widths[i];
    }
  }
  // Flexible columns share what the fixed ones leave of a bounded width.
  if (flexSum > 0 && std::isfinite(maxWidth)) {
    // With maxWidth 380, a fixed column of 80 and factors 1 and 2, the room is 300 and the shares
    // are 100 and 200. Fixed columns wider than maxWidth leave no room but keep their widths, so
    // the sum can exceed maxWidth.
    const double room = std::max(0.0, maxWidth - fixedSum);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const TableColumnWidth& w = widthOf(i);
      if (w.isFlex()) widths[i] = room * w.flexFactor() / flexSum;
    }
  }
  return widths;
}

// Goes over each row twice: the first loop sizes cells to find the row height, the second places
// them, which needs that height for middle, bottom and fill. A dry pass skips the second loop.
RenderTable::Grid RenderTable::computeGrid(const BoxConstraints& constraints, bool dry) {
  Grid grid;
  grid.widths = computeColumnWidths(constraints.maxWidth);
  grid.lefts = prefixSums(grid.widths);
  const std::size_t columns = config_.columns;
  const std::size_t rows = rowCount();
  const std::optional<double> fixedHeight = fixedRowHeight();
  grid.heights.assign(rows, 0.0);
  std::vector<std::optional<double>> baselines(columns);
  double top = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    double height = 0, above = 0, below = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      RenderBox* cell = cellAt(r, c);
      if (cell == nullptr) continue;
      if (!dry) {
        auto& data = cell->parentDataAs<TableCellParentData>();
        data.row = r;
        data.column = c;
      }
      const TableCellVerticalAlignment alignment = alignmentOf(*cell);
      // The vector is reused for every row, so a baseline left from the row above must be cleared
      // first.
      baselines[c].reset();
      // A fill cell takes its height from the row and so has no say in it; a row of nothing but
      // fill cells is 0 tall unless rowHeight is set.
      if (alignment == TableCellVerticalAlignment::fill) continue;
      const BoxConstraints cellConstraints{grid.widths[c], grid.widths[c], 0, fixedHeight.value_or(kInfinity)};
      Size cellSize;
      if (dry) {
        cellSize = cell->getDryLayout(cellConstraints);
      } else {
        cell->layout(cellConstraints, true);
        cellSize = cell->size();
      }
      if (!dry && alignment == TableCellVerticalAlignment::baseline) {
        baselines[c] = cell->getDistanceToBaseline(config_.textBaseline);
      }
      if (baselines[c]) {
        // Cells on a shared baseline need the greatest rise plus the greatest drop, not the
        // tallest cell. Heights 20 and 30 with baselines 15 and 10 give above 15 and below 20: a
        // row of 35, with the cells at y 0 and 5.
        above = std::max(above, *baselines[c]);
        below = std::max(below, cellSize.height - *baselines[c]);
      } else {
        height = std::max(height, cellSize.height);
      }
    }
    height = fixedHeight.value_or(std::max(height, above + below));
    grid.heights[r] = height;
    const double rowTop = std::exchange(top, top + height);
    if (dry) continue;
    for (std::size_t c = 0; c < columns; ++c) {
      RenderBox* cell = cellAt(r, c);
      if (cell == nullptr) continue;
      double y = 0;
      switch (alignmentOf(*cell)) {
        case TableCellVerticalAlignment::fill:
          // This cell's layout was held back until now because the row height was not yet known.
          cell->layout(BoxConstraints::tight({grid.widths[c], height}), true);
          break;
        case TableCellVerticalAlignment::top: break;
        case TableCellVerticalAlignment::middle: y = (height - cell->size().height) / 2; break;
        case TableCellVerticalAlignment::bottom: y = height - cell->size().height; break;
        case TableCellVerticalAlignment::baseline: y = baselines[c] ? above - *baselines[c] : 0; break;
      }
      cell->parentDataAs<TableCellParentData>().offset = {grid.lefts[c], rowTop + y};
    }
  }
  grid.tops = prefixSums(grid.heights);
  grid.size = constraints.constrain({total(grid.widths), total(grid.heights)});
  return grid;
}

void RenderTable::performLayout() {
  Grid grid = computeGrid(constraints(), false);
  // The four vectors are replaced together because cellRect and paint use the length of one to
  // index another.
  columnWidths_ = std::move(grid.widths);
  columnLefts_ = std::move(grid.lefts);
  rowTops_ = std::move(grid.tops);
  rowHeights_ = std::move(grid.heights);
  setSize(grid.size);
}

Size RenderTable::computeDryLayout(const BoxConstraints& constraints) { return computeGrid(constraints, true).size; }

// An infinite width gives flexible columns 0, so the result is the sum of the fixed ones.
double RenderTable::computeMinIntrinsicWidth(double /*height*/) { return total(computeColumnWidths(kInfinity)); }

double RenderTable::computeMaxIntrinsicWidth(double /*height*/) { return total(computeColumnWidths(kInfinity)); }

double RenderTable::computeMinIntrinsicHeight(double width) { return computeMaxIntrinsicHeight(width); }

double RenderTable::computeMaxIntrinsicHeight(double width) {
  if (const auto fixed = fixedRowHeight()) return *fixed * static_cast<double>(rowCount());
  const std::vector<double> widths = computeColumnWidths(width);
  double sum = 0;
  for (std::size_t r = 0; r < rowCount(); ++r) {
    double height = 0;
    for (std::size_t c = 0; c < config_.columns; ++c) {
      if (RenderBox* cell = cellAt(r, c)) height = std::max(height, cell->getMaxIntrinsicHeight(widths[c]));
    }
    sum += height;
  }
  return sum;
}

std::optional<double> RenderTable::computeDistanceToActualBaseline(TextBaseline baseline) {
  return defaultComputeDistanceToFirstActualBaseline(baseline);
}

std::optional<TableCellIndex> RenderTable::cellIndexAt(Offset position) const {
  if (columnLefts_.empty() || rowTops_.empty()) return std::nullopt;
  const double right = columnLefts_.back() + columnWidths_.back();
  const double bottom = rowTops_.back() + rowHeights_.back();
  if (position.dx < 0 || position.dy < 0 || position.dx >= right || position.dy >= bottom) return std::nullopt;
  // The last start at or before the point; zero-width columns are never hit.
  const auto column =
      std::upper_bound(columnLefts_.begin(), columnLefts_.end(), position.dx) - columnLefts_.begin() - 1;
  // The first top is 0 and negative positions have been turned away, so the index cannot fall
  // below 0. Tops 0, 40 and 40 with dy 40 give row 2, passing over the empty row 1.
  const auto row = std::upper_bound(rowTops_.begin(), rowTops_.end(), position.dy) - rowTops_.begin() - 1;
  return TableCellIndex{static_cast<std::size_t>(row), static_cast<std::size_t>(column)};
}

std::optional<Rect> RenderTable::cellRect(std::size_t row, std::size_t column) const {
  // Checked against the stored layout rather than config_, whose column count may have changed
  // since.
  if (row >= rowTops_.size() || column >= columnLefts_.size()) return std::nullopt;
  return Rect::fromLTWH(columnLefts_[column], rowTops_[row], columnWidths_[column], rowHeights_[row]);
}

bool RenderTable::hitTestChildren(HitTestResult& result, Offset position) {
  return defaultHitTestChildren(result, position);
}

void RenderTable::paint(PaintingContext& context, Offset offset) {
  for (std::size_t r = 0; r < rowHeights_.size() && r < config_.rowDecorations.size(); ++r) {
    const auto& decoration = config_.rowDecorations[r];
    if (!decoration) continue;
    decoration->paint(context.canvas(),
                      Rect::fromLTWH(offset.dx, offset.dy + rowTops_[r], size().width, rowHeights_[r]));
  }
  defaultPaint(context, offset);
  if (config_.border.isNone() || rowHeights_.empty()) return;
  // The border frames the grid itself, not size(), which the constraints may have stretched: a
  // grid 200 wide in a box held to 300 gets its right side at 200, while row decorations run the
  // full 300.
  const double width = columnLefts_.empty() ? 0 : columnLefts_.back() + columnWidths_.back();
  const double height = rowTops_.back() + rowHeights_.back();
  config_.border.paint(context.canvas(), Rect::fromLTWH(offset.dx, offset.dy, width, height), rowTops_, columnLefts_);
}

}  // namespace tk
