/*
 * Flattens a table's rows into one row-major list of keyed cells and hands the layout settings to
 * a RenderTable. The constructor wraps each cell in a slot key, so the framework can match cells
 * by row key and column when rows move. Creating and updating the render object both go through
 * one freshly built config.
 */
#include "toolkit/widgets/table.h"

#include <algorithm>

#include "toolkit/widgets/basic.h"

namespace tk {

namespace {

// Names a cell by its row's key (or, without one, the row's position) and
// its column, so that a row's cells keep their elements as the row moves.
class TableSlotKey final : public Key {
 public:
  TableSlotKey(KeyPtr rowKey, std::size_t row, std::size_t column)
      : rowKey_(std::move(rowKey)), row_(row), column_(column) {}
  bool equals(const Key& other) const override {
    const auto* o = dynamic_cast<const TableSlotKey*>(&other);
    // A keyed row never equals an unkeyed one, even at the same position, and among keyed rows the
    // position is ignored.
    if (o == nullptr || o->column_ != column_ || !o->rowKey_ != !rowKey_) return false;
    return rowKey_ ? keysEqual(rowKey_, o->rowKey_) : o->row_ == row_;
  }
  std::size_t hash() const override {
    const std::size_t row = rowKey_ ? rowKey_->hash() : std::hash<std::size_t>()(row_);
    return row * 31 + column_;
  }

 private:
  KeyPtr rowKey_;
  std::size_t row_, column_;
};

std::size_t widestRow(const std::vector<TableRow>& rows) {
  std::size_t columns = 0;
  for (const TableRow& row : rows) columns = std::max(columns, row.children.size());
  return columns;
}

std::vector<WidgetPtr> cellsOf(const std::vector<TableRow>& rows) {
  const std::size_t columns = widestRow(rows);
  std::vector<WidgetPtr> cells;
  cells.reserve(rows.size() * columns);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const TableRow& row = rows[r];
    for (std::size_t c = 0; c < columns; ++c) {
      // Short rows and null children get an empty box, so the cell at row r, column c always sits
      // at index r * columns + c. Rows of 3 and 1 children give 6 cells, the last two being
      // fill-ins.
      WidgetPtr cell = c < row.children.size() ? row.children[c] : nullptr;
      if (!cell) cell = SizedBox::shrink();
      cells.push_back(make<KeyedSubtree>(std::move(cell), std::make_shared<TableSlotKey>(row.key, r, c)));
    }
  }
  return cells;
}

}  // namespace

Table::Table(std::vector<TableRow> rows, TableConfig config, KeyPtr key)
    : MultiChildRenderObjectWidget(cellsOf(rows), std::move(key)),
      config_(std::move(config)),
      rowCount_(rows.size()),
      columns_(widestRow(rows)) {
  decorations_.reserve(rows.size());
  // Moving the decorations out is possible only here, after the initializers have read the rows
  // for cells, count and width.
  for (TableRow& row : rows) decorations_.push_back(std::move(row.decoration));
}

RenderTable::Config Table::renderConfig() const {
  RenderTable::Config c;
  c.columns = columns_;
  c.columnWidths = config_.columnWidths;
  c.defaultColumnWidth = config_.defaultColumnWidth;
  c.border = config_.border;
  c.defaultVerticalAlignment = config_.defaultVerticalAlignment;
  c.textBaseline = config_.textBaseline;
  c.rowHeight = config_.rowHeight;
  c.rowDecorations = decorations_;
  return c;
}

std::unique_ptr<RenderObject> Table::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderTable>(renderConfig());
}

void Table::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderTable&>(renderObject).setConfig(renderConfig());
}

// Returns true only when the alignment really changed; parent data of another type is left alone.
bool TableCell::applyParentData(RenderObject& renderObject) const {
  auto* data = dynamic_cast<TableCellParentData*>(renderObject.parentData());
  if (data == nullptr || data->verticalAlignment == verticalAlignment_) return false;
  data->verticalAlignment = verticalAlignment_;
  return true;
}

}  // namespace tk
