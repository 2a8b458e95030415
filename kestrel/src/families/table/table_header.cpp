// The table's columns: widths, display order, header, resize and reorder,
// cell paddings and horizontal scrolling.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/size_probe.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/table/async_image.h"
#include "kestrel/src/families/table/column_order.h"
#include "kestrel/src/families/table/column_tooltip.h"
#include "kestrel/src/families/table/table_tessel.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/settings/table_theme_settings.h"
#include "toolkit/painting/path.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/scrollbar.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/table.h"

namespace kestrel {
namespace {

constexpr std::int64_t kSortUp = 128, kSortDown = 1024;
constexpr std::int64_t kHScroll = 0x100;
// Together with the left cell padding this makes the slot for the check box in column 0 of a CHECK
// table. Width, text floor and header cell must use the same sum, or header text and column width
// drift apart.
constexpr double kCheckBoxRoom = 20;
constexpr double kFallbackFontSize = 16;
constexpr double kFallbackArrowFontSize = 12;
// Model widths stand for absent ones in the centre of a header cell before the first build.
constexpr double kAbsentColumnWidth = 100;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// The sort arrow: an upward or downward chevron.
class SortArrowPainter final : public tk::CustomPainter {
 public:
  SortArrowPainter(bool up, tk::Color color) : up_(up), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double s = std::min(size.width, size.height);
    const tk::Offset c{size.width / 2, size.height / 2};
    // Half the chevron's width and half its height, taken from the shorter side. In a 14 by 14 box
    // the arms reach 3.92 to either side of the centre and 1.96 above and below it, drawn with a
    // pen about 1.56 wide.
    const double a = s * 0.28, b = s * 0.14;
    tk::Path p;
    if (up_) {
      // y grows downwards, so the tip of the upward chevron is at c.dy - b.
      p.moveTo(c.dx - a, c.dy + b);
      p.lineTo(c.dx, c.dy - b);
      p.lineTo(c.dx + a, c.dy + b);
    } else {
      p.moveTo(c.dx - a, c.dy - b);
      p.lineTo(c.dx, c.dy + b);
      p.lineTo(c.dx + a, c.dy - b);
    }
    tk::Paint pen = tk::Paint::stroke(color_, std::max(1.5, s / 9));
    pen.strokeCap = tk::StrokeCap::round;
    pen.strokeJoin = tk::StrokeJoin::round;
    canvas.drawPath(p, pen);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const SortArrowPainter&>(old);
    return o.up_ != up_ || o.color_ != color_;
  }

 private:
  bool up_;
  tk::Color color_;
};

}  // namespace

// The header's text floor and its padding both measure through here, so they agree on a text's
// width; an empty text is 0 without being laid out.
double table_tessel::measureTableText(const std::u16string& text, const tk::TextStyle& style) {
  return text.empty() ? 0 : singleLineTextWidth(text, style);
}

// ---- order and widths ----

std::vector<std::int64_t> TableImpl::displayOrder() {
  const VTable& model = state();
  // Passes null when the model has no order. The result has one entry per current column, whatever
  // the host sent.
  return column_order::columnDisplayOrder(model.columnOrder ? &*model.columnOrder : nullptr,
                                          static_cast<std::int64_t>(getColumns().size()));
}

// Changes the keys from column index to display position, as the Table widget counts its cells by
// place. With order {2, 0, 1}, widths {0: 50, 1: 30, 2: 20} become {0: 20, 1: 50, 2: 30}. A column
// without an entry gets none in the result either.
std::optional<TableColumnWidths> TableImpl::inDisplayOrder(const std::optional<TableColumnWidths>& widths) {
  if (!widths) return std::nullopt;
  const std::vector<std::int64_t> order = displayOrder();
  TableColumnWidths shown;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] < 0) continue;
    const auto it = widths->find(static_cast<std::size_t>(order[i]));
    if (it != widths->end()) shown[i] = it->second;
  }
  const std::size_t n = order.size();
  // Key n is the stretching filler after the last column; it is no column, so it stays last in
  // whatever order the others are shown.
  if (const auto last = widths->find(n); last != widths->end()) shown[n] = last->second;
  return shown;
}

// Indexed by column, with 0 for a missing or flexible width, so the sums over display order need
// no special case.
std::vector<double> TableImpl::fixedColumnWidths(std::int64_t count) {
  std::vector<double> widths;
  for (std::int64_t i = 0; i < count; ++i) widths.push_back(columnWidthAt(i).value_or(0));
  return widths;
}

std::optional<double> TableImpl::columnWidthAt(std::int64_t index) {
  if (!columnWidths_ || index < 0) return std::nullopt;
  const auto it = columnWidths_->find(static_cast<std::size_t>(index));
  if (it == columnWidths_->end() || it->second.isFlex()) return std::nullopt;
  return it->second.fixedWidth();
}

std::int64_t TableImpl::headerDropIndexAt(tk::Offset globalPoint) {
  tk::Element* header = headerKey_ ? headerKey_->currentElement() : nullptr;
  auto* box = header == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(header->renderObject());
  // Without a laid-out header there is nothing to measure against, and position 0 is reported.
  if (box == nullptr || !box->attached() || !box->hasSize()) return 0;
  const auto inverse = box->getTransformTo(nullptr).invert();
  if (!inverse) return 0;
  // Mapping back through the whole transform takes in the sideways shift that scrolledAcross gives
  // the header, so x counts from the header's own left edge and compares directly with summed
  // column widths.
  const double x = inverse->mapPoint(globalPoint).dx;
  const auto count = static_cast<std::int64_t>(getColumns().size());
  return column_order::dropDisplayIndex(fixedColumnWidths(count), displayOrder(), x);
}

std::optional<TableColumnWidths> TableImpl::calculateColumnWidths(
    const std::vector<std::shared_ptr<VTableColumn>>& columns, const TableThemeExtension& theme) {
  return calculateExplicitColumnWidths(columns, theme);
}

std::optional<TableColumnWidths> TableImpl::calculateExplicitColumnWidths(
    const std::vector<std::shared_ptr<VTableColumn>>& columns, const TableThemeExtension& theme) {
  if (columns.empty()) return std::nullopt;
  // The order of steps matters: the check slot is added to the model width first, then the text
  // floor, which has the slot too, is compared with it. With a model width of 40, a text 60 wide
  // and a left padding of 8, column 0 of a CHECK table gets max(40 + 28, 60 + 28) = 88.
  const bool check = hasStyle(swt::kCheck);
  const tk::TextStyle style = headerMeasureStyle(theme);
  TableColumnWidths widths;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const VTableColumn& column = *columns[i];
    const auto index = static_cast<std::int64_t>(i);
    double w = static_cast<double>(column.width.value_or(0));
    if (check && i == 0) w += theme.cellPadding.left + kCheckBoxRoom;
    // A column the user resized keeps the width given to it.
    if (resizedColumns_.count(column.id) == 0) w = std::max(w, headerTextFloor(column, style, theme, check, index));
    widths[i] = TableColumnWidth::fixed(w);
  }
  // The filler takes the width the columns leave free. Its key is one past the last column and
  // matches the empty cell that buildHeaderTable adds at the end.
  widths[columns.size()] = TableColumnWidth::flex(1);
  return widths;
}

double TableImpl::headerTextFloor(const VTableColumn& column, const tk::TextStyle& style,
                                  const TableThemeExtension& theme, bool check, std::int64_t index) {
  // Hidden columns stay hidden.
  if (!column.width || *column.width <= 0) return 0;
  // The accelerator marks are taken out here as in buildHeaderCell, so the width measured is that
  // of the text drawn.
  const std::u16string text = stripAccelerators(column.text);
  if (text.empty()) return 0;
  double floor = table_tessel::measureTableText(text, style);
  if (check && index == 0) floor += theme.cellPadding.left + kCheckBoxRoom;
  // An image is counted as a square of the font size, the height that buildHeaderCell requests for
  // it, plus one left padding.
  if (column.image) floor += style.fontSize.value_or(kFallbackFontSize) + theme.headerCellPadding.left;
  return floor;
}

// Needs a build context, because the colour depends on the control class found there;
// headerMeasureStyle serves callers that have none. Both start from the same theme style and model
// font, so measured and drawn widths agree.
tk::TextStyle TableImpl::headerTextStyle(tk::BuildContext& context, const TableThemeExtension& theme) {
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  const VTable& model = state();
  return widget_utils::getTextStyle(theme.headerTextStyle, model.font.get(),
                                    getTableHeaderTextColor(place, model, theme));
}

tk::TextStyle TableImpl::headerMeasureStyle(const TableThemeExtension& theme) {
  // The colour does not change a width: the theme's stands in.
  return widget_utils::getTextStyle(theme.headerTextStyle, state().font.get(), theme.headerTextColor);
}

double TableImpl::calculateHeaderHeight(const tk::TextStyle& headerStyle, const TableThemeExtension& theme) {
  // A fixed sample with a tall letter and a descender, so the height depends on the style and not
  // on the column texts; the header, its cells and the resize handles get the same height.
  return singleLineTextSize(u"Ag", headerStyle).height + theme.headerCellPadding.vertical();
}

// Adds up the real columns and leaves out the filler. One column without a fixed width makes the
// total unknown, not smaller.
std::optional<double> TableImpl::calculateTotalWidth(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                                     const std::optional<TableColumnWidths>& widths) {
  if (!widths) return std::nullopt;
  double total = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto it = widths->find(i);
    if (it == widths->end() || it->second.isFlex()) return std::nullopt;
    total += it->second.fixedWidth();
  }
  return total;
}

std::optional<double> TableImpl::horizontalExtent(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                                  const std::optional<TableColumnWidths>& widths,
                                                  double availableWidth) {
  if (columns.empty() || !hasStyle(kHScroll) || !std::isfinite(availableWidth)) return std::nullopt;
  const std::optional<double> total = calculateTotalWidth(columns, widths);
  if (!total) return std::nullopt;
  // At least the available width, so the filler still reaches the right edge when the columns are
  // narrow: columns of 300 in a room of 400 give 400, columns of 500 give 500.
  return std::max(*total, availableWidth);
}

// ---- cell paddings ----

tk::EdgeInsets TableImpl::columnCellPadding(std::int64_t column, const TableThemeExtension& theme) {
  // A kept padding is returned without looking at the inputs again. Whatever changes items, widths
  // or styles has to call invalidateCellPaddings before the next lookup, or the old padding stays.
  if (const auto kept = cellPaddings_.find(column); kept != cellPaddings_.end()) return kept->second;
  CellPaddingInputs inputs;
  inputs.bodyStyle = bodyTextStyle_;
  inputs.themeBodyStyle = theme.cellTextStyle;
  inputs.cellPadding = theme.cellPadding;
  inputs.check = hasStyle(swt::kCheck);
  inputs.firstColumnImage = state().firstColumnImage.value_or(false);
  // The index is brought up to date once for a set of inputs; the other columns asked for
  // afterwards reuse it and add just their own width.
  if (paddingsStale_ || paddingInputs_ != inputs) {
    paddingIndex_.update(getItems(), inputs);
    // Comes after update, which still reads inputs; the move leaves them unusable.
    paddingInputs_ = std::move(inputs);
    paddingsStale_ = false;
  }
  const tk::EdgeInsets padding = paddingIndex_.padding(column, columnWidthAt(column));
  cellPaddings_[column] = padding;
  return padding;
}

void TableImpl::invalidateCellPaddings() {
  cellPaddings_.clear();
  // Clearing the map is not enough: the items are not part of the compared inputs, so changed
  // items with equal styles would otherwise be answered from the old index.
  paddingsStale_ = true;
}

// ---- borders ----

tk::TableBorder TableImpl::buildHeaderBorder(bool linesVisible, const TableThemeExtension& theme) {
  tk::TableBorder border = buildBodyBorder(linesVisible, theme);
  // The header has the body's vertical lines, so they meet across the two tables, and adds its own
  // line below.
  border.bottom = tk::BorderSide{theme.headerBorderColor, theme.headerBorderWidth};
  return border;
}

tk::TableBorder TableImpl::buildBodyBorder(bool linesVisible, const TableThemeExtension& theme) {
  tk::TableBorder border;
  if (linesVisible) border.verticalInside = tk::BorderSide{theme.linesColor, theme.linesWidth};
  return border;
}

// ---- header ----

tk::WidgetPtr TableImpl::buildHeader(tk::BuildContext& context,
                                     const std::vector<std::shared_ptr<VTableColumn>>& columns, bool linesVisible,
                                     const TableThemeExtension& theme, const std::optional<TableColumnWidths>& widths) {
  const tk::Color background = getTableHeaderBackgroundColor(state(), theme);
  const tk::TextStyle style = headerTextStyle(context, theme);
  const double height = calculateHeaderHeight(style, theme);
  tk::WidgetPtr table = buildHeaderTable(columns, linesVisible, style, theme, widths);
  // Placed after the table in the stack, so the handles lie over the cells and a drag near an edge
  // reaches them first.
  tk::WidgetPtr handles = buildColumnResizeHandles(columns, theme, height);
  tk::WidgetPtr header = tk::make<tk::ColoredBox>(
      background,
      tk::make<tk::SizedBox>(std::nullopt, height,
                             tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{table, handles}, tk::Alignment::topLeft(),
                                                 tk::StackFit::loose, tk::Clip::hardEdge)));
  // Presses on the header are the header's: no MouseDown, no menu detection of the control's own.
  tk::Listener::Callbacks take;
  take.onPointerDown = [this](const tk::PointerEvent& press) { takePress(press); };
  header = tk::make<tk::Listener>(take, std::move(header), tk::HitTestBehavior::translucent);
  return SizeProbe::wrap(std::move(header));
}

tk::WidgetPtr TableImpl::buildHeaderTable(const std::vector<std::shared_ptr<VTableColumn>>& columns, bool linesVisible,
                                          const tk::TextStyle& style, const TableThemeExtension& theme,
                                          const std::optional<TableColumnWidths>& widths) {
  std::vector<tk::WidgetPtr> cells;
  for (const std::int64_t i : displayOrder()) {
    // The order is made from getColumns(), while the cells come from the list passed in; an index
    // past that list is dropped.
    if (i < 0 || i >= static_cast<std::int64_t>(columns.size())) continue;
    // Cells go in by display position, but i stays the model index, which widths, check slot and
    // menu position are looked up by.
    cells.push_back(buildHeaderCell(columns[static_cast<std::size_t>(i)], style, theme, i));
  }
  // The cell for the flexible filler width; a row has one cell more than there are columns.
  cells.push_back(tk::SizedBox::shrink());
  tk::TableConfig config;
  if (const auto shown = inDisplayOrder(widths)) config.columnWidths = *shown;
  config.border = buildHeaderBorder(linesVisible, theme);
  config.defaultVerticalAlignment = tk::TableCellVerticalAlignment::middle;
  std::vector<tk::TableRow> rows;
  rows.push_back(tk::TableRow{nullptr, std::nullopt, std::move(cells)});
  // headerDropIndexAt finds the laid-out table through this key to turn a drop point into a
  // position.
  return tk::make<tk::Table>(std::move(rows), config, headerKey_);
}

tk::WidgetPtr TableImpl::buildHeaderCell(const std::shared_ptr<VTableColumn>& column, const tk::TextStyle& style,
                                         const TableThemeExtension& theme, std::int64_t index) {
  const VTable& model = state();
  // Stays 0 for a column that is not the sort column, and 0 draws no arrow.
  const std::int64_t direction =
      model.sortColumn && model.sortColumn->id == column->id ? model.sortDirection.value_or(0) : 0;
  const std::optional<double> width = columnWidthAt(index);
  const bool checkSlot = hasStyle(swt::kCheck) && index == 0;
  const double slot = theme.cellPadding.left + kCheckBoxRoom;
  const std::u16string text = stripAccelerators(column->text);
  const double height = calculateHeaderHeight(style, theme);
  tk::EdgeInsets padding = theme.headerCellPadding;
  // The padding is fitted to the room left for the text. In column 0 of a CHECK table the slot
  // comes off first: a width of 128 with a slot of 28 leaves 100.
  if (width)
    padding = widget_utils::fitCellPadding(padding, *width - (checkSlot ? slot : 0),
                                           table_tessel::measureTableText(text, style));

  std::vector<tk::WidgetPtr> content;
  // Empty room above the rows' check boxes, so the header text starts to the right of them.
  if (checkSlot) content.push_back(tk::make<tk::SizedBox>(slot, 0.0));
  if (column->image) {
    // Nothing holds the place of a header image that is not ready.
    ImageRequest request;
    request.height = style.fontSize.value_or(kFallbackFontSize);
    content.push_back(tk::make<AsyncImage>(column->image, request, nullptr));
  }
  tk::TextOptions options;
  options.maxLines = 1;
  options.ellipsis = u"\u2026";
  options.softWrap = false;
  // The text is the one flexible part of the row: in a narrow column it gives way with an ellipsis
  // while slot, image and arrow keep their size.
  content.push_back(tk::make<tk::Flexible>(tk::make<tk::Text>(text, style, options)));
  if (direction == kSortUp || direction == kSortDown) {
    const double side = style.fontSize.value_or(kFallbackArrowFontSize) + 2;
    content.push_back(tk::make<tk::CustomPaint>(
        std::make_shared<SortArrowPainter>(direction == kSortUp, style.color.value_or(theme.headerTextColor)), nullptr,
        nullptr, tk::Size{side, side}));
  }
  tk::RenderFlex::Config row;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  row.mainAxisSize = tk::MainAxisSize::max;
  tk::WidgetPtr box = tk::make<tk::SizedBox>(
      std::nullopt, height,
      tk::make<tk::Padding>(
          padding, tk::make<tk::Align>(tk::Alignment::centerLeft(), tk::make<tk::Row>(std::move(content), row))));
  box = tk::make<tk::ClipRect>(column_tooltip::withColumnToolTip(column->toolTipText, std::move(box)));

  tk::GestureDetector::Callbacks gestures;
  // The closures hold the column by shared pointer, so it outlives a model change during a
  // gesture, but hold this bare.
  gestures.onTap = [this, column] { headerTapped(column); };
  gestures.onSecondaryTapDown = [this, index](const tk::TapDownDetails& down) {
    headerSecondaryPress(index, down.globalPosition);
  };
  // A column that cannot be moved gets no drag callbacks.
  if (column->moveable.value_or(false)) {
    gestures.horizontalDrag.onStart = [this](const tk::DragStartDetails& d) { headerDragPosition_ = d.globalPosition; };
    gestures.horizontalDrag.onUpdate = [this](const tk::DragUpdateDetails& d) {
      headerDragPosition_ = d.globalPosition;
    };
    gestures.horizontalDrag.onEnd = [this, column](const tk::DragEndDetails&) {
      // Takes the last position and clears it in one step, so the next drag cannot begin with a
      // stale point. The end event's own details are not used.
      const std::optional<tk::Offset> at = std::exchange(headerDragPosition_, std::nullopt);
      if (!at) return;
      VEvent move;
      // A display position, not a column index. Nothing is reordered here: the host is told, and
      // the header follows once the model's columnOrder changes.
      move.index = headerDropIndexAt(*at);
      sendColumnEvent(column, channel::kControlMove, &move);
    };
    gestures.horizontalDrag.onCancel = [this] { headerDragPosition_.reset(); };
  }
  return tk::make<tk::GestureDetector>(std::move(gestures), std::move(box), tk::HitTestBehavior::opaque);
}

tk::WidgetPtr TableImpl::buildColumnResizeHandles(const std::vector<std::shared_ptr<VTableColumn>>& columns,
                                                  const TableThemeExtension& theme, double height) {
  std::vector<tk::WidgetPtr> handles;
  // Before the first width calculation there are no edges to put handles on.
  if (columns.empty() || !columnWidths_) return tk::make<tk::Stack>(std::move(handles));
  const double half = theme.resizeHandleHalfWidth;
  double edge = 0;
  for (const std::int64_t i : displayOrder()) {
    if (i < 0 || i >= static_cast<std::int64_t>(columns.size())) continue;
    // Added before the resizable check, since a fixed column still pushes the later edges to the
    // right. Widths 50, 30 and 20 shown in order {2, 0, 1} put the edges at 20, 70 and 100.
    edge += columnWidthAt(i).value_or(0);
    const std::shared_ptr<VTableColumn>& column = columns[static_cast<std::size_t>(i)];
    // The flag is optional: an absent value does not equal false, so such a column can be resized.
    if (column->resizable == false) continue;
    tk::GestureDetector::Callbacks drag;
    drag.horizontalDrag.onStart = [this, column](const tk::DragStartDetails&) { startColumnResize(column); };
    drag.horizontalDrag.onUpdate = [this, column](const tk::DragUpdateDetails& d) {
      updateColumnResize(column, d.primaryDelta.value_or(d.delta.dx));
    };
    drag.horizontalDrag.onEnd = [this](const tk::DragEndDetails&) { endColumnResize(); };
    drag.horizontalDrag.onCancel = [this] { endColumnResize(); };
    tk::WidgetPtr handle =
        tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{},
                                  // The edge follows the pointer from where it went down.
                                  tk::make<tk::GestureDetector>(std::move(drag), nullptr, tk::HitTestBehavior::opaque,
                                                                tk::DragStartBehavior::down),
                                  tk::SystemMouseCursor::resizeColumn, true);
    // Centred on the edge: with a half width of 4, the handle for the edge at 70 covers 66 to 74.
    handles.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{edge - half, 0.0, std::nullopt, std::nullopt, 2 * half, height}, std::move(handle)));
  }
  return tk::make<tk::Positioned>(
      tk::Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
      tk::make<tk::Stack>(std::move(handles), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::none));
}

// ---- resizing ----

void TableImpl::startColumnResize(const std::shared_ptr<VTableColumn>& column) {
  if (column->width) {
    // The drag counts in model widths, which leave out the check slot and the text floor.
    resizeWidth_ = static_cast<double>(*column->width);
    return;
  }
  const auto& columns = getColumns();
  const auto it = std::find(columns.begin(), columns.end(), column);
  const std::optional<double> shown =
      it == columns.end() ? std::nullopt : columnWidthAt(static_cast<std::int64_t>(it - columns.begin()));
  // A column without a model width starts from the width it is shown with, or from 0 when it is no
  // longer in the list.
  resizeWidth_ = std::round(shown.value_or(0));
}

void TableImpl::updateColumnResize(const std::shared_ptr<VTableColumn>& column, double dx) {
  if (!resizeWidth_) return;
  const double w = std::max(0.0, *resizeWidth_ + dx);
  // Keeps the fraction between updates, so slow drags are not lost to rounding: from 100, two
  // steps of 0.4 give 100.4 and 100.8, and the second one reaches 101. The clamp at 0 drops the
  // excess, so moving back widens the column at once.
  resizeWidth_ = w;
  const std::int64_t rounded = roundHalfAway(w);
  // Moves within the same whole unit cause neither a rebuild nor an event.
  if (column->width == rounded) return;
  // Shown at once: the next build takes the model's width, never the text floor again.
  rebuildTable([&] {
    // Makes calculateExplicitColumnWidths skip the text floor for this column, so it can become
    // narrower than its text. The check slot is still added on top.
    resizedColumns_.insert(column->id);
    column->width = rounded;
  });
  VEvent resize;
  resize.width = rounded;
  sendColumnEvent(column, channel::kControlResize, &resize);
}

// Serves both end and cancel. With no start width, a late update returns at once; the width
// reached so far stays in the model.
void TableImpl::endColumnResize() { resizeWidth_.reset(); }

// ---- header events ----

void TableImpl::sendColumnEvent(const std::shared_ptr<VTableColumn>& column, std::int64_t channel,
                                const VEvent* event) {
  // The column is the sender here, while the menu event in headerSecondaryPress comes from the
  // table.
  WidgetSwt::sendEvent(*column, channel, event);
}

void TableImpl::headerTapped(const std::shared_ptr<VTableColumn>& column) {
  const int count = headerTaps_.registerTap(std::nullopt, column->id);
  // A count of 2 sends the default selection in place of a second plain one; the first tap has
  // already sent its Selection.
  sendColumnEvent(column, count == 2 ? channel::kSelectionDefaultSelection : channel::kSelectionSelection, nullptr);
}

void TableImpl::headerSecondaryPress(std::int64_t index, tk::Offset globalPoint) {
  withholdContextMenu(globalPoint, takenPress_ ? takenPress_->pointer : 0);
  VEvent detect;
  // The event carries the centre of the header cell, not the pointer's position.
  detect.x = computeHeaderCellCenterX(index);
  // Half the header's height above the body: a body top of 25 gives 12.5, sent as 13. While the
  // body's top is unknown, 10 is sent.
  detect.y = bodyTop_ ? roundHalfAway(*bodyTop_ / 2) : 10;
  WidgetSwt::sendEvent(state(), channel::kMenuDetectMenuDetect, &detect);
}

std::int64_t TableImpl::computeHeaderCellCenterX(std::int64_t index) {
  const auto& columns = getColumns();
  const auto count = static_cast<std::int64_t>(columns.size());
  // Before widths are calculated, the model's widths are added in model order. With widths 50 and
  // absent, column 1 is centred at 50 + 100 / 2 = 100.
  if (!columnWidths_) {
    double left = 0;
    for (std::int64_t i = 0; i < index && i < count; ++i)
      left += columns[static_cast<std::size_t>(i)]->width
                  ? static_cast<double>(*columns[static_cast<std::size_t>(i)]->width)
                  : kAbsentColumnWidth;
    const double own = index < count && columns[static_cast<std::size_t>(index)]->width
                           ? static_cast<double>(*columns[static_cast<std::size_t>(index)]->width)
                           : kAbsentColumnWidth;
    return roundHalfAway(left + own / 2);
  }
  const std::vector<double> widths = fixedColumnWidths(count);
  const std::vector<double> lefts = column_order::columnLefts(widths, displayOrder());
  // Has to come before the lookups below, which do not check their index.
  if (index < 0 || index >= count) return 0;
  const auto k = static_cast<std::size_t>(index);
  // Shown widths in display order: with widths 50, 30 and 20 in order {2, 0, 1}, column 0 starts
  // at 20 and its centre is 45.
  return roundHalfAway(lefts[k] + widths[k] / 2);
}

// ---- horizontal scrolling ----

tk::WidgetPtr TableImpl::scrolledAcross(tk::WidgetPtr header, double extent) {
  // The header does not scroll by itself: it listens to the body's horizontal controller and is
  // drawn shifted by the same offset, so both stay in line. At offset 120, a column edge at 200
  // appears at 80.
  const std::shared_ptr<tk::ScrollController> controller = horizontalController_;
  tk::WidgetPtr wide =
      tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{extent, extent, std::nullopt, std::nullopt},
                                std::move(header), tk::Alignment::topLeft());
  return tk::make<tk::ClipRect>(
      tk::make<tk::ListenableBuilder>(controller, [controller, wide](tk::BuildContext&) -> tk::WidgetPtr {
        // The offset can be read once a scroll view is attached; until then the header stands at
        // 0. A scroll step rebuilds just the transform around the same header widget.
        const double offset = controller->hasClients() ? controller->offset() : 0;
        return tk::make<tk::Transform>(tk::Matrix::translation(-offset, 0), wide);
      }));
}

tk::WidgetPtr TableImpl::scrollableAcross(tk::WidgetPtr body, double extent) {
  tk::ScrollbarSettings across;
  across.axis = tk::Axis::horizontal;
  across.thumbVisibility = true;
  tk::ScrollbarSettings down;
  down.thumbVisibility = true;
  tk::WidgetPtr scrolled = tk::make<tk::ScrollView>(
      tk::Axis::horizontal, tk::make<tk::SizedBox>(extent, std::nullopt, std::move(body)), horizontalController_);
  scrolled = tk::make<tk::RawScrollbar>(std::move(scrolled), horizontalController_, across);
  // The vertical bar goes around the horizontal scroll view, so it stays at the visible right edge
  // and does not slide away with wide content.
  return tk::make<tk::RawScrollbar>(std::move(scrolled), verticalController_, down);
}

}  // namespace kestrel
