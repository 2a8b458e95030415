// The cells of one table row. TableImpl.buildRow hands each row's item model
// to a TableItemSwtWrapper, which makes a TableItemImpl for it (not mounted
// as a live state) with a TableItemContext naming the table, and returns
// its cells, one per column in model order. A TableItem mounted on its own
// shows its first text and image.
//
// A cell shows its text in one line (cut with an ellipsis) in the host's
// font and colours, its image, and in column 0 of a CHECK table the row's
// check box; the content zooms under the mouse (cell_hover_zoom). Cells
// report presses to the host on the table: MouseDown with the row, the
// double click, MenuDetect, and the check box's Selection (detail CHECK).
// Built cells are kept per item model and reused while their inputs are
// equal, but only for rows near the row window: scrolling through a long
// table keeps no more than a few windows of cells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kestrel/src/families/table/table_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/table_theme_extension.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The row a cell belongs to and the table it reports to.
struct TableItemContext {
  std::int64_t rowIndex = 0;
  const TableSwt* table = nullptr;
  std::shared_ptr<VTable> tableModel;
  TableImpl* tableState = nullptr;
  std::shared_ptr<VFont> tableFont;
  std::shared_ptr<VColor> tableForeground;
};

// Everything a built cell depends on: equal records give the same cell.
struct TableCellRecord {
  std::u16string text;
  const VFont* font = nullptr;
  tk::Color textColor = 0;
  std::int64_t alignment = 0;
  std::int64_t rowIndex = 0;
  bool enabled = false;
  bool selected = false;
  bool check = false;
  std::optional<std::pair<bool, bool>> checkState;
  const VImage* image = nullptr;
  const VImageData* imageData = nullptr;
  tk::Color background = 0;
  std::optional<double> fixedWidth;
  tk::EdgeInsets padding;
  const TableThemeExtension* theme = nullptr;
  const void* config = nullptr;
  std::int64_t measureEpoch = 0;
  const TableSwt* table = nullptr;
  bool operator==(const TableCellRecord&) const = default;
};

// The cells kept between builds, by item model (weakly) and only for rows
// near the last row window.
struct KeptCellStore {
  struct Slot {
    std::optional<TableCellRecord> record;
    tk::WidgetPtr cell;
  };
  struct Kept {
    std::weak_ptr<VTableItem> item;
    std::int64_t row = 0;
    std::vector<Slot> slots;
  };
  // The item's slots when it has `count`, else `count` empty ones.
  std::vector<Slot>& slotsFor(const std::shared_ptr<VTableItem>& item, std::size_t count, std::int64_t row,
                              RowWindow window);
  std::size_t size() const { return kept.size(); }

  std::unordered_map<const VTableItem*, Kept> kept;
};

class TableItemImpl : public WidgetSwtStateOf<TableItemSwt, VTableItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // One cell per column of the table (at least one).
  std::vector<tk::WidgetPtr> buildCells(tk::BuildContext& context, const TableThemeExtension& theme);
  void setContext(TableItemContext context) { context_ = std::move(context); }
  void setItem(std::shared_ptr<VTableItem> item) { item_ = item, setFixedValue(std::move(item)); }

  tk::WidgetPtr buildCell(std::int64_t column, const std::u16string& text, const tk::TextStyle& style,
                          const TableThemeExtension& theme, std::int64_t rowIndex, bool checkColumn,
                          const tk::EdgeInsets& padding, std::int64_t alignment);
  static tk::WidgetPtr buildImageIcon(const std::shared_ptr<VImage>& image, bool enabled, const tk::TextStyle& style,
                                      const TableThemeExtension& theme);
  tk::WidgetPtr buildCheckbox(const TableThemeExtension& theme, bool enabled);
  std::optional<tk::Color> getCellBackground(std::int64_t column);
  tk::Color getCellBackgroundColor(std::int64_t column);
  std::shared_ptr<VColor> getCellForeground(std::int64_t column);
  tk::Color getCellTextColor(tk::BuildContext& context, std::int64_t column, const TableThemeExtension& theme,
                             bool selected, bool enabled, tk::Color ground);

 private:
  bool keepsEmptyImageSlot(std::int64_t column);
  std::shared_ptr<VImage> cellImageForColumn(std::int64_t column);
  bool overlayDraws(const OptionalList<std::int64_t>& columns, std::int64_t column);
  std::int64_t computeCellCenterX(std::int64_t column);
  std::int64_t computeCellCenterY(std::int64_t row);
  const VTableItem& item() { return state(); }

  std::optional<TableItemContext> context_;
  std::shared_ptr<VTableItem> item_;
};

class TableItemSwtWrapper {
 public:
  TableItemSwtWrapper(std::shared_ptr<VTableItem> item, std::int64_t rowIndex, TableImpl& tableState,
                      const TableSwt& table, std::shared_ptr<VTable> tableModel, std::shared_ptr<VFont> tableFont,
                      std::shared_ptr<VColor> tableForeground);
  std::vector<tk::WidgetPtr> buildCells(tk::BuildContext& context, const TableThemeExtension& theme) const;

 private:
  std::shared_ptr<VTableItem> item_;
  TableItemContext context_;
};

}  // namespace kestrel
