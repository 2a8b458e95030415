// The SWT Table: a header of columns over a body of rows, both laid out as
// fixed-width columns plus one flexible column that takes the rest.
//
// Only the rows that the view can show are built (the row window); padding
// above and below them keeps the scroll extent of all rows. A VIRTUAL table
// asks the host for rows with SetData (89) whenever the window reaches past
// what it asked before (the end asked only grows); rows the host has not
// sent yet show as pending rows. The top row is reported with SetData as it
// changes, scroll offsets with Scroll (84): PAGE_UP or PAGE_DOWN for the
// user's scrolls, 0 for the table's own jumps to the host's top index.
//
// The renderer keeps no selection of its own: a press selects its row in
// the local copy of the model, so it paints selected at once, and the host's
// next model replaces that. Cells (table_item) send the row presses; the
// header (table_header) the column events.
//
// No cost grows with the row count: the items list is read in place, the
// window's selected rows come from an index built once per model change,
// an editor finds its row through an index of the items.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/drop_row_feedback.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/table/cell_paddings.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"
#include "kestrel/src/theme/records/table_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/table.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/table.h"

namespace kestrel {

namespace swt {
// kBorder, kPageUp, kPageDown and kButton1 are the input layer's.
inline constexpr std::int64_t kCheck = 0x20;
inline constexpr std::int64_t kVirtual = 0x10000000;
}  // namespace swt

// Column widths by column index (the toolkit table's): in a table of n
// columns, 0 to n - 1 are fixed and n is the flexible last column.
using TableColumnWidth = tk::TableColumnWidth;
using TableColumnWidths = tk::TableColumnWidths;

namespace table_tessel {
// 0 for an empty text, else its width in one line of the style.
double measureTableText(const std::u16string& text, const tk::TextStyle& style);
}  // namespace table_tessel

// The rows a build makes: first inclusive, end exclusive.
struct RowWindow {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool operator==(const RowWindow&) const = default;
};

// What the cell paddings and kept cells depend on besides the items: the
// build clears them when it changes.
struct TableRowShape {
  std::size_t itemCount = 0;
  tk::TextStyle bodyTextStyle;
  tk::EdgeInsets cellPadding;
  bool check = false;
  bool operator==(const TableRowShape&) const = default;
};

struct KeptCellStore;  // table_item.h
class TableItemImpl;

class TableImpl : public CompositeImplOf<TableSwt, VTable> {
 public:
  TableImpl();
  ~TableImpl() override;

  // ---- life cycle ----
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  void extraSetState() override;
  void setValue(const VWidget& current) override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  bool forwardsMouseDownOf(const tk::PointerEvent& press) override;
  // Rows are the drag sources and drop targets, not the table as a whole.
  bool wrapsDnd() const override { return false; }

  // ---- model reads ----
  // The model's items or columns; an empty list when absent (never copied).
  const std::vector<std::shared_ptr<VTableItem>>& getItems();
  const std::vector<std::shared_ptr<VTableColumn>>& getColumns();
  // The larger of the items' length and the item count.
  std::int64_t rowCount(const std::vector<std::shared_ptr<VTableItem>>& items);
  bool hasStyle(std::int64_t bit);
  // Local selection and the selection events need it true.
  bool enabledForSelection();
  // Row backgrounds count an absent flag as disabled.
  bool enabledForRows();
  // Cells (check box, images, pointer events) count an absent flag as enabled.
  bool enabledForCells();

  // ---- body and virtual rows (table_tessel.cpp) ----
  static double calculateRowHeight(const tk::TextStyle& style, const TableThemeExtension& theme);
  double frameBorderWidth(const TableThemeExtension& theme);
  double calculateHeight(std::int64_t rowCount, const TableThemeExtension& theme, const tk::TextStyle& style);
  double verticalScrollOffset() const;
  double horizontalScrollOffset() const;
  RowWindow rowWindow(const tk::BoxConstraints& constraints, std::int64_t rowCount, double rowHeight);
  tk::WidgetPtr buildBody(tk::BuildContext& context, const TableThemeExtension& theme);
  tk::TableRow buildRow(tk::BuildContext& context, std::int64_t index, const std::shared_ptr<VTableItem>& item,
                        const TableThemeExtension& theme);
  tk::TableRow buildPendingRow(std::int64_t index, const TableThemeExtension& theme);
  tk::WidgetPtr withOwnerDrawnRows(tk::WidgetPtr rowsTable, const std::vector<std::shared_ptr<VTableItem>>& items,
                                   RowWindow window, const TableThemeExtension& theme, double rowHeight);
  tk::Color rowBackgroundColor(std::int64_t row, const VTableItem& item, const TableThemeExtension& theme);
  // Whether the row of the item (its index in the items list) is selected,
  // by the selection index of the current model.
  bool isItemSelected(const VTableItem& item);
  bool isRowSelected(std::int64_t row);
  tk::BoxDecoration buildBorder(const TableThemeExtension& theme);

  // The state of the last build, read by the header, the cells and tests.
  const std::optional<double>& rowHeight() const { return rowHeight_; }
  const std::optional<double>& bodyTop() const { return bodyTop_; }
  const std::optional<tk::TextStyle>& bodyTextStyle() const { return bodyTextStyle_; }
  std::int64_t anchorRow() const { return anchorRow_; }
  std::int64_t requestedRows() const { return requestedRows_; }
  const std::optional<std::int64_t>& lastTopRow() const { return lastTopRow_; }
  const RowWindow& lastRowWindow() const { return lastRowWindow_; }
  const std::shared_ptr<tk::ScrollController>& verticalController() const { return verticalController_; }
  const std::shared_ptr<tk::ScrollController>& horizontalController() const { return horizontalController_; }
  const std::shared_ptr<DropRowFeedback>& dropFeedback() const { return dropFeedback_; }
  // The table's theme of the last build (through forRows).
  const std::shared_ptr<const TableThemeExtension>& theme() const { return theme_; }
  // Rebuilds the table after `body` changed what it shows.
  void rebuildTable(const std::function<void()>& body);

  // ---- selection, row drag, drops and editors (table_selection.cpp) ----
  void takePress(const tk::PointerEvent& press);
  int registerRowTap(std::int64_t row, std::optional<tk::Micros> timeStamp);
  void selectRowLocally(std::int64_t row);
  void handleRowTap(std::int64_t row);
  void handleRowDoubleTap(std::int64_t row);
  tk::WidgetPtr wrapCellForRowDrag(tk::WidgetPtr cell, std::int64_t row);
  tk::WidgetPtr wrapTableForDrop(tk::WidgetPtr stack, std::int64_t rowCount);
  void sendRowDrop(std::int64_t index, tk::Offset point);
  // The row under a y in the table's coordinates: row count below the last
  // row and while the row height is unknown, 0 on the header band.
  std::int64_t rowIndexForLocalY(std::int64_t rowCount, double y);
  // The row of an item by its id, through an index of the items.
  std::optional<std::int64_t> rowOfItem(std::int64_t itemId);
  const std::set<std::int64_t>& focusedEditors() const { return focusedEditors_; }

  // ---- header and columns (table_header.cpp) ----
  std::vector<std::int64_t> displayOrder();
  std::optional<TableColumnWidths> inDisplayOrder(const std::optional<TableColumnWidths>& widths);
  std::vector<double> fixedColumnWidths(std::int64_t count);
  std::int64_t headerDropIndexAt(tk::Offset globalPoint);
  std::optional<TableColumnWidths> calculateColumnWidths(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                                         const TableThemeExtension& theme);
  // The header's text style: the theme's with the model font and the header
  // text colour.
  tk::TextStyle headerTextStyle(tk::BuildContext& context, const TableThemeExtension& theme);
  static double calculateHeaderHeight(const tk::TextStyle& headerStyle, const TableThemeExtension& theme);
  tk::EdgeInsets columnCellPadding(std::int64_t column, const TableThemeExtension& theme);
  // Called by the build when the row shape changed or the rows were marked
  // dirty: the paddings must follow the new items.
  void invalidateCellPaddings();
  tk::WidgetPtr buildHeader(tk::BuildContext& context, const std::vector<std::shared_ptr<VTableColumn>>& columns,
                            bool linesVisible, const TableThemeExtension& theme,
                            const std::optional<TableColumnWidths>& widths);
  tk::WidgetPtr buildHeaderCell(const std::shared_ptr<VTableColumn>& column, const tk::TextStyle& style,
                                const TableThemeExtension& theme, std::int64_t index);
  // Lines inside the cells: the header's bottom, and between columns when lines are visible.
  tk::TableBorder buildHeaderBorder(bool linesVisible, const TableThemeExtension& theme);
  tk::TableBorder buildBodyBorder(bool linesVisible, const TableThemeExtension& theme);
  std::optional<double> horizontalExtent(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                         const std::optional<TableColumnWidths>& widths, double availableWidth);
  std::optional<double> calculateTotalWidth(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                            const std::optional<TableColumnWidths>& widths);
  // Header and body across a horizontal extent.
  tk::WidgetPtr scrolledAcross(tk::WidgetPtr header, double extent);
  tk::WidgetPtr scrollableAcross(tk::WidgetPtr body, double extent);
  const std::optional<TableColumnWidths>& columnWidths() const { return columnWidths_; }
  const std::set<std::int64_t>& resizedColumns() const { return resizedColumns_; }
  const tk::GlobalKeyPtr& headerKey() const { return headerKey_; }

  // ---- cells (table_item.cpp) ----
  // The kept cells of an item: one slot per cell, reused while a cell's
  // record is unchanged.
  KeptCellStore& keptCellStore();

  // Scroll reports (public for the header's scroll-metrics listener).
  void reportScrollOffset(bool byUser = false);
  std::optional<std::int64_t> topRow() const;

 private:
  friend class TableItemImpl;

  // ---- body and virtual rows ----
  void requestRows(std::int64_t end);
  void followTopIndex(double rowHeight);
  void scrollToTopIndexAfterLayout();
  void verticalScrolled();
  void reportUserScroll();
  void horizontalScrolled();
  void overlayShownChanged(std::int64_t rowId);
  // Runs `step` after the current frame while the state is mounted.
  void afterThisFrame(std::function<void()> step);
  std::shared_ptr<OwnerDrawnRowFill> ownerDrawnRowFillOf(std::optional<tk::Color> fill,
                                                         std::optional<tk::Color> hoverFill);
  tk::WidgetPtr dropRowLayer(std::int64_t itemCount, const TableThemeExtension& theme, double rowHeight);
  tk::WidgetPtr buildRowsTable(tk::BuildContext& context, const std::vector<std::shared_ptr<VTableItem>>& items,
                               RowWindow window, const TableThemeExtension& theme, double rowHeight);
  // The selection index and items index, built once per model change.
  void indexModel();

  // ---- selection, drops and editors ----
  std::vector<tk::WidgetPtr> buildEditorOverlays(const TableThemeExtension& theme);
  void releaseEditorOnOutsideTap(std::int64_t controlId);
  void selectLocally(std::int64_t row);

  // ---- header and columns ----
  std::optional<TableColumnWidths> calculateExplicitColumnWidths(
      const std::vector<std::shared_ptr<VTableColumn>>& columns, const TableThemeExtension& theme);
  double headerTextFloor(const VTableColumn& column, const tk::TextStyle& style, const TableThemeExtension& theme,
                         bool check, std::int64_t index);
  std::optional<double> columnWidthAt(std::int64_t index);
  tk::WidgetPtr buildHeaderTable(const std::vector<std::shared_ptr<VTableColumn>>& columns, bool linesVisible,
                                 const tk::TextStyle& style, const TableThemeExtension& theme,
                                 const std::optional<TableColumnWidths>& widths);
  tk::WidgetPtr buildColumnResizeHandles(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                         const TableThemeExtension& theme, double height);
  void startColumnResize(const std::shared_ptr<VTableColumn>& column);
  void updateColumnResize(const std::shared_ptr<VTableColumn>& column, double dx);
  void endColumnResize();
  std::int64_t computeHeaderCellCenterX(std::int64_t index);
  void headerTapped(const std::shared_ptr<VTableColumn>& column);
  void headerSecondaryPress(std::int64_t index, tk::Offset globalPoint);
  // The header style that measures texts (its colour changes no width).
  tk::TextStyle headerMeasureStyle(const TableThemeExtension& theme);
  void sendColumnEvent(const std::shared_ptr<VTableColumn>& column, std::int64_t channel, const VEvent* event);
  // ---- header and columns (table_header.cpp) ----
  std::optional<TableColumnWidths> columnWidths_;
  // The paddings of this build's columns, answered by the index, which
  // follows the items incrementally.
  std::map<std::int64_t, tk::EdgeInsets> cellPaddings_;
  CellPaddingIndex paddingIndex_{[](std::int64_t id) { return OwnerDrawnRowOverlay::isShown(id); }};
  std::optional<CellPaddingInputs> paddingInputs_;
  bool paddingsStale_ = true;
  DoubleTapDetector headerTaps_{5};
  std::optional<double> resizeWidth_;
  std::set<std::int64_t> resizedColumns_;
  tk::GlobalKeyPtr headerKey_;
  std::optional<tk::Offset> headerDragPosition_;
  // ---- end of header and columns ----

  // ---- cells (table_item.cpp) ----
  std::shared_ptr<KeptCellStore> keptCellsByItem_;
  // ---- end of cells ----

  // ---- body, selection and scrolling ----
  std::int64_t anchorRow_ = -1;
  std::optional<double> rowHeight_;
  std::optional<double> bodyTop_;
  std::optional<tk::TextStyle> bodyTextStyle_;
  std::optional<TableRowShape> rowShape_;
  std::optional<std::vector<std::optional<double>>> fixedWidths_;
  bool rowsDirty_ = false;
  bool overlayRebuildPending_ = false;
  std::shared_ptr<tk::ScrollController> verticalController_;
  std::shared_ptr<tk::ScrollController> horizontalController_;
  std::optional<tk::ListenerId> verticalListener_;
  std::optional<tk::ListenerId> horizontalListener_;
  DoubleTapDetector rowTaps_{5};
  std::int64_t requestedRows_ = 0;
  std::optional<std::int64_t> lastTopRow_;
  bool topReportPending_ = false;
  tk::PointerEventPtr takenPress_;
  std::int64_t lastReportedY_ = 0;
  std::int64_t lastReportedX_ = 0;
  bool jumpingToTop_ = false;
  std::shared_ptr<OwnerDrawnRowFill> rowFill_;
  std::shared_ptr<DropRowFeedback> dropFeedback_;
  std::set<std::int64_t> focusedEditors_;
  OwnerDrawnRowOverlay::ShownListener shownListener_;
  std::shared_ptr<const TableThemeExtension> theme_;
  RowWindow lastRowWindow_;
  // The model the indices below were built for, by identity and version.
  const VTable* indexedModel_ = nullptr;
  std::int64_t indexedVersion_ = -1;
  const void* indexedItems_ = nullptr;
  const void* indexedSelection_ = nullptr;
  std::unordered_set<std::int64_t> selectedRows_;
  // Built on first use after a model change: rows by item object and by id.
  std::unordered_map<const VTableItem*, std::int64_t> rowByItem_;
  std::unordered_map<std::int64_t, std::int64_t> rowByItemId_;
  tk::Lifetime life_;
};

// The states of objects that draw nothing: editors are placed by the table,
// header cells are built by it, and a TableCursor is a plain canvas.
class TableEditorImpl : public NamedPlaceholder<TableEditorSwt, VTableEditor> {
 public:
  TableEditorImpl() : NamedPlaceholder(u"TableEditor") {}
};

class TableColumnImpl : public NamedPlaceholder<TableColumnSwt, VTableColumn> {
 public:
  TableColumnImpl() : NamedPlaceholder(u"TableColumn") {}
};

class TableCursorImpl : public CanvasImplOf<TableCursorSwt, VTableCursor> {};

}  // namespace kestrel
