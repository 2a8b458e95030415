// Table: rows of cell widgets laid out by a RenderTable (fixed and flexible
// column widths, rows as tall as their tallest cell, row decorations,
// borders painted inside the cells).
//
//   TableConfig config;
//   config.columnWidths = {{0, TableColumnWidth::fixed(120)}, {1, TableColumnWidth::flex()}};
//   config.border.verticalInside = BorderSide{lines, 1};
//   make<Table>(std::vector<TableRow>{
//       TableRow{rowKey, BoxDecoration{.color = ground}, {cellA, cellB}}}, config);
//
// A row's cells keep their elements (and states) while the row keeps its
// key, wherever the row moves in the list; rows without a key are matched
// by position. A row shorter than the widest row is filled with empty cells.
// TableCell sets a cell's own vertical alignment.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/rendering/table.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct TableRow {
  KeyPtr key;
  std::optional<BoxDecoration> decoration;
  std::vector<WidgetPtr> children;
};

struct TableConfig {
  TableColumnWidths columnWidths;
  TableColumnWidth defaultColumnWidth = TableColumnWidth::flex();
  TableBorder border;
  TableCellVerticalAlignment defaultVerticalAlignment = TableCellVerticalAlignment::top;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  // Every row exactly this tall (none: each row as tall as its tallest cell).
  std::optional<double> rowHeight;
};

class Table final : public MultiChildRenderObjectWidget {
 public:
  explicit Table(std::vector<TableRow> rows, TableConfig config = {}, KeyPtr key = nullptr);
  std::size_t rowCount() const { return rowCount_; }
  std::size_t columnCount() const { return columns_; }
  const TableConfig& config() const { return config_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  RenderTable::Config renderConfig() const;
  TableConfig config_;
  std::vector<std::optional<BoxDecoration>> decorations_;
  std::size_t rowCount_ = 0, columns_ = 0;
};

// Sets the vertical alignment of the cell it wraps (a direct cell of a Table).
class TableCell final : public ParentDataWidget {
 public:
  TableCell(WidgetPtr child, std::optional<TableCellVerticalAlignment> verticalAlignment, KeyPtr key = nullptr)
      : ParentDataWidget(std::move(child), std::move(key)), verticalAlignment_(verticalAlignment) {}
  bool applyParentData(RenderObject& renderObject) const override;

 private:
  std::optional<TableCellVerticalAlignment> verticalAlignment_;
};

}  // namespace tk
