/*
 * Builds the widget tree of a scrolling table: a header, a vertically scrolled body that holds
 * widgets only for the rows near the view, and layers for drop feedback, owner-drawn backgrounds
 * and editors. Each build first stores theme, column widths, text style and row height in members,
 * because the layout callbacks run later and read them from there. Layout then picks the row
 * window from the scroll offset, and virtual tables ask the host for rows they have not requested
 * yet. Scrolling leads to a rebuild and to events for the host, while a top index set by the host
 * travels the other way as a jump. Work that moves the scroll position or answers a layout is put
 * off until the frame is over.
 */
#include "kestrel/src/families/table/table_tessel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/table/item_list_children.h"
#include "kestrel/src/families/table/table_item.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/table_theme_settings.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/table.h"

namespace kestrel {

namespace {

// Shared empty lists, so that getItems and getColumns can return a reference even when the model
// has no list.
const std::vector<std::shared_ptr<VTableItem>> kNoItems;
const std::vector<std::shared_ptr<VTableColumn>> kNoColumns;

// The tallest view a row window fills: a height that is not bounded (or
// not a number) builds no more rows than this shows, whatever the count.
constexpr double kTallestView = 8192;

// Guards every division by a row height: zero, negative, infinite and NaN heights all count as
// unknown.
bool knownRowHeight(double h) { return std::isfinite(h) && h > 0; }

std::int64_t roundedOffset(double offset) { return static_cast<std::int64_t>(std::llround(offset)); }

}  // namespace

// The controllers exist before the first build, so initState can attach its listeners to them at
// once.
TableImpl::TableImpl()
    : headerKey_(std::make_shared<const tk::GlobalKey>()),
      verticalController_(std::make_shared<tk::ScrollController>()),
      horizontalController_(std::make_shared<tk::ScrollController>()),
      dropFeedback_(std::make_shared<DropRowFeedback>()) {}

TableImpl::~TableImpl() = default;

// ---- life cycle ----

void TableImpl::initState() {
  CompositeImpl::initState();
  // The overlay's listener list is static and so not tied to this table. The listener hears of
  // rows that may belong elsewhere, and dispose has to take it out again.
  shownListener_ = std::make_shared<const std::function<void(std::int64_t)>>(
      life_.guard([this](std::int64_t rowId) { overlayShownChanged(rowId); }));
  OwnerDrawnRowOverlay::addShownListener(shownListener_);
  // The rebuild comes before the report, and both run for jumps made by this class as well;
  // jumpingToTop_ tells those apart.
  verticalListener_ = verticalController_->addListener(life_.guard([this] {
    verticalScrolled();
    reportUserScroll();
  }));
  horizontalListener_ = horizontalController_->addListener(life_.guard([this] { horizontalScrolled(); }));
  if (state().topIndex) scrollToTopIndexAfterLayout();
}

void TableImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  // The host may leave these out of a new model; the table keeps showing them.
  const std::shared_ptr<VWidget> before = stateModel();
  CompositeImpl::didUpdateWidget(oldWidget);
  const std::shared_ptr<VWidget> after = stateModel();
  // The same model object on both sides means there is nothing to carry over.
  if (before == after) return;
  const auto& old = static_cast<const VTable&>(*before);
  auto& now = static_cast<VTable&>(*after);
  // Only an absent value is filled in. A list that is present but empty counts as given, so a host
  // clears the table by sending an empty list, not by leaving it out.
  if (!now.items && old.items) now.items = old.items;
  if (!now.columns && old.columns) now.columns = old.columns;
  if (!now.editors && old.editors) now.editors = old.editors;
  if (!now.ownerDrawItemHeight && old.ownerDrawItemHeight) now.ownerDrawItemHeight = old.ownerDrawItemHeight;
}

void TableImpl::dispose() {
  // Listeners go first, while the controllers and this object are still whole; only then does the
  // life guard end and the base clean up.
  if (shownListener_) OwnerDrawnRowOverlay::removeShownListener(shownListener_);
  if (verticalListener_) verticalController_->removeListener(*verticalListener_);
  if (horizontalListener_) horizontalController_->removeListener(*horizontalListener_);
  life_.end();
  CompositeImpl::dispose();
}

void TableImpl::extraSetState() {
  const auto& selection = state().selection;
  // The first selected row is the anchor. With no selection it is -1, which equals no row index,
  // so the anchor tests in the row code fail for every row.
  anchorRow_ = selection && !selection->empty() ? selection->front() : -1;
}

void TableImpl::setValue(const VWidget& current) {
  // A change record that is missing or has a negative count does not say what changed, so the rows
  // are treated as changed. The next build then drops the cached cell paddings.
  if (!lastChange || lastChange->count < 0 || lastChange->touches(5191)) rowsDirty_ = true;
  CompositeImpl::setValue(current);
  // Runs after the base has taken the new value, because the scroll reads topIndex from state().
  if (!lastChange || lastChange->touches(5195)) scrollToTopIndexAfterLayout();
}

// ---- model reads ----

const std::vector<std::shared_ptr<VTableItem>>& TableImpl::getItems() {
  const auto& items = state().items;
  return items ? *items : kNoItems;
}

const std::vector<std::shared_ptr<VTableColumn>>& TableImpl::getColumns() {
  const auto& columns = state().columns;
  return columns ? *columns : kNoColumns;
}

std::int64_t TableImpl::rowCount(const std::vector<std::shared_ptr<VTableItem>>& items) {
  // The host can announce more rows than it has delivered: with 50 items and an itemCount of 1000
  // the table has 1000 rows, and rows 50 to 999 are built as pending rows.
  return std::max<std::int64_t>(static_cast<std::int64_t>(items.size()), state().itemCount.value_or(0));
}

bool TableImpl::hasStyle(std::int64_t bit) { return (state().style & bit) != 0; }
// An unset enabled flag counts as disabled for selection and rows but as enabled for cells, so
// these helpers cannot be swapped for one another.
bool TableImpl::enabledForSelection() { return state().enabled == true; }
bool TableImpl::enabledForRows() { return state().enabled.value_or(false); }
bool TableImpl::enabledForCells() { return state().enabled.value_or(true); }

// Refreshes the selection lookup only when the model's address, its version or the storage of its
// selection or items has changed. An edit made in place must therefore raise the version, or the
// old answers stay. The item maps are only emptied here; isItemSelected fills rowByItem_ when it
// first needs it.
void TableImpl::indexModel() {
  const VTable& model = state();
  const void* selection = model.selection ? static_cast<const void*>(model.selection->data()) : nullptr;
  const void* items = model.items ? static_cast<const void*>(model.items->data()) : nullptr;
  if (indexedModel_ == &model && indexedVersion_ == model.version && indexedSelection_ == selection &&
      indexedItems_ == items)
    return;
  indexedModel_ = &model;
  indexedVersion_ = model.version;
  indexedSelection_ = selection;
  indexedItems_ = items;
  selectedRows_.clear();
  if (model.selection) selectedRows_.insert(model.selection->begin(), model.selection->end());
  rowByItem_.clear();
  rowByItemId_.clear();
}

bool TableImpl::isRowSelected(std::int64_t row) {
  indexModel();
  return selectedRows_.contains(row);
}

bool TableImpl::isItemSelected(const VTableItem& item) {
  indexModel();
  // Without a selection the answer is known, which spares building a map over all items.
  if (selectedRows_.empty()) return false;
  if (rowByItem_.empty()) {
    const auto& items = getItems();
    rowByItem_.reserve(items.size());
    // emplace keeps an existing entry, so an item that is listed twice resolves to its first row.
    for (std::size_t i = 0; i < items.size(); ++i) rowByItem_.emplace(items[i].get(), static_cast<std::int64_t>(i));
  }
  const auto found = rowByItem_.find(&item);
  return found != rowByItem_.end() && selectedRows_.contains(found->second);
}

// ---- sizes ----

double TableImpl::calculateRowHeight(const tk::TextStyle& style, const TableThemeExtension& theme) {
  // The sample has a capital and a descender, so the height covers a full text line. A line of 16
  // with 4 of padding above and below gives 24.
  return singleLineTextSize(u"Ag", style).height + theme.cellPadding.vertical();
}

double TableImpl::frameBorderWidth(const TableThemeExtension& theme) {
  return hasStyle(swt::kBorder) ? theme.borderWidth : 0;
}

double TableImpl::calculateHeight(std::int64_t rows, const TableThemeExtension& theme, const tk::TextStyle& style) {
  // A height set by the host wins over the content; without bounds, 10 rows of 24 give 240.
  if (const auto& bounds = state().bounds) return static_cast<double>(bounds->height);
  return static_cast<double>(rows) * calculateRowHeight(style, theme);
}

// Before a scroll view is attached there is no position, and the offset reads as 0, so the first
// window starts at the top row.
double TableImpl::verticalScrollOffset() const {
  const tk::ScrollPosition* position = verticalController_->position();
  return position ? position->pixels() : 0;
}

double TableImpl::horizontalScrollOffset() const {
  const tk::ScrollPosition* position = horizontalController_->position();
  return position ? position->pixels() : 0;
}

// Gives no value until a usable row height and a scroll position both exist. A partly hidden row
// still counts as the top one: offset 50 with rows of 20 gives row 2.
std::optional<std::int64_t> TableImpl::topRow() const {
  if (!rowHeight_ || !knownRowHeight(*rowHeight_) || verticalController_->position() == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(verticalScrollOffset() / *rowHeight_));
}

// ---- the row window ----

RowWindow TableImpl::rowWindow(const tk::BoxConstraints& constraints, std::int64_t n, double h) {
  // A row height that is no positive number shows no row: building every
  // row would make one widget per row of the table.
  if (n <= 0 || !knownRowHeight(h)) return {0, 0};
  double v = constraints.maxHeight;
  // An unbounded height is replaced by that of all rows and then capped. With 100000 rows of 20
  // the 2000000 shrinks to 8192, which makes 410 rows plus the spare one.
  if (!std::isfinite(v)) v = static_cast<double>(n) * h;
  v = std::min(v, kTallestView);
  const auto d = static_cast<std::int64_t>(std::ceil(v / h));
  // Virtual tables build about half a view more on each side, so that rows are asked for before
  // they scroll into sight.
  const std::int64_t e = hasStyle(swt::kVirtual) ? (d + 1) / 2 : 0;
  const auto top = static_cast<std::int64_t>(std::floor(verticalScrollOffset() / h));
  const std::int64_t first = std::clamp<std::int64_t>(top - e, 0, n);
  // The extra row covers a view that starts inside a row. With 100 rows of 20, a view of 200 and
  // offset 50, d is 10 and the window is rows 2 to 12, end 13. In a virtual table at offset 1000,
  // e is 5, top is 50 and the window runs from 45 to end 66.
  const std::int64_t end = std::min(n, first + d + 1 + 2 * e);
  return {first, end};
}

// Puts a step off until the frame is done. The life guard and the mounted check drop the step if
// the table has gone away by then.
void TableImpl::afterThisFrame(std::function<void()> step) {
  widget_utils::afterNextFrame(life_.guard([this, step = std::move(step)] {
    if (mounted()) step();
  }));
}

void TableImpl::requestRows(std::int64_t end) {
  // Asks only when the window reaches past the furthest end requested so far: after 21, an end of
  // 15 sends nothing and 30 does. The mark is set at once, not in the delayed step, so a second
  // layout in the same frame does not ask again.
  if (requestedRows_ >= end || !hasStyle(swt::kVirtual)) return;
  requestedRows_ = end;
  afterThisFrame([this, end] {
    const std::optional<std::int64_t> top = topRow();
    // Remembering the row sent here keeps verticalScrolled from reporting the same top row a
    // second time.
    if (top) lastTopRow_ = top;
    VEvent event;
    event.index = top.value_or(-1);
    event.end = end;
    widget().sendSetDataSetData(state(), event);
  });
}

void TableImpl::followTopIndex(double rowHeight) {
  const std::int64_t t = state().topIndex.value_or(0);
  // lastTopRow_ holds the row last reported or jumped to. After a user's scroll verticalScrolled
  // writes the same row to it and to the model, so this test stops the next layout from pulling
  // the table back.
  if (lastTopRow_ == t) return;
  lastTopRow_ = t;
  afterThisFrame([this, t, rowHeight] {
    tk::ScrollPosition* position = verticalController_->position();
    if (position == nullptr) return;
    // The host's top index: its jump is no scroll of the user's.
    jumpingToTop_ = true;
    // The limit keeps a top index near the end from scrolling past the last row: with a largest
    // offset of 1800 and rows of 20, index 95 asks for 1900 and lands on 1800.
    position->jumpTo(std::clamp(static_cast<double>(t) * rowHeight, 0.0, position->maxScrollExtent()));
    jumpingToTop_ = false;
  });
}

// Unlike followTopIndex, this compares the wanted row with the real scroll position and not with
// lastTopRow_, so it also works when the host sets an index that was already followed once. Model
// and row height are read inside the step, since both may change before the frame ends.
void TableImpl::scrollToTopIndexAfterLayout() {
  if (!state().topIndex) return;
  afterThisFrame([this] {
    const std::optional<std::int64_t> t = state().topIndex;
    tk::ScrollPosition* position = verticalController_->position();
    if (!t || position == nullptr || !rowHeight_ || !knownRowHeight(*rowHeight_)) return;
    const double h = *rowHeight_;
    if (static_cast<std::int64_t>(std::floor(position->pixels() / h)) == *t) return;
    jumpingToTop_ = true;
    try {
      position->jumpTo(
          std::clamp(static_cast<double>(*t) * h, position->minScrollExtent(), position->maxScrollExtent()));
    } catch (...) {
      // The flag must not stay set after a failed jump, or later scrolls by the user would be
      // reported as the host's.
      jumpingToTop_ = false;
      throw;
    }
    jumpingToTop_ = false;
  });
}

void TableImpl::verticalScrolled() {
  if (!mounted()) return;
  // The rebuild lets layout choose a new row window for the new offset.
  rebuildWith([] {});
  // However many scroll notifications arrive before the frame ends, one top row report goes out,
  // with the row found at that time.
  if (topReportPending_) return;
  topReportPending_ = true;
  afterThisFrame([this] {
    topReportPending_ = false;
    const std::optional<std::int64_t> top = topRow();
    if (!top || top == lastTopRow_) return;
    lastTopRow_ = top;
    // The model is updated along with lastTopRow_; if only one of them changed, followTopIndex
    // would see a difference and jump.
    static_cast<VTable&>(*stateModel()).topIndex = *top;
    VEvent event;
    event.index = *top;
    event.end = requestedRows_;
    widget().sendSetDataSetData(state(), event);
  });
}

void TableImpl::reportUserScroll() { reportScrollOffset(!jumpingToTop_); }

void TableImpl::horizontalScrolled() {
  reportScrollOffset(false);
  // Editor overlays lie in the outer stack of the build, outside the scrolled content, so a
  // sideways scroll needs a new build to place them again.
  if (mounted() && state().editors && !state().editors->empty()) rebuildWith([] {});
}

void TableImpl::reportScrollOffset(bool byUser) {
  if (!mounted() || verticalController_->position() == nullptr) return;
  const std::int64_t y = roundedOffset(verticalScrollOffset());
  const std::int64_t x = roundedOffset(horizontalScrollOffset());
  // Offsets are compared in whole pixels, so a move from 40.1 to 40.4 sends nothing.
  if (y == lastReportedY_ && x == lastReportedX_) return;
  VEvent event;
  event.x = x;
  event.y = y;
  // The direction comes from the last reported offset: from 40, a user's scroll to 60 is a page
  // down and one to 20 a page up. Jumps, sideways scrolls and checks after a build carry 0. The
  // last offset is overwritten only after this comparison.
  event.detail = byUser ? (y < lastReportedY_ ? swt::kPageUp : swt::kPageDown) : 0;
  lastReportedY_ = y;
  lastReportedX_ = x;
  WidgetSwt::sendEvent(state(), channel::kScrollScroll, &event);
}

void TableImpl::overlayShownChanged(std::int64_t rowId) {
  if (overlayRebuildPending_ || !mounted()) return;
  const auto& items = getItems();
  // Only the rows of the window have overlays.
  const std::int64_t first = std::min<std::int64_t>(lastRowWindow_.first, static_cast<std::int64_t>(items.size()));
  const std::int64_t end = std::min<std::int64_t>(lastRowWindow_.end, static_cast<std::int64_t>(items.size()));
  bool painted = false;
  for (std::int64_t i = first; i < end && !painted; ++i) {
    const auto& item = items[static_cast<std::size_t>(i)];
    painted = item && item->id == rowId && item->paintedImages && !item->paintedImages->empty();
  }
  // Only a row with painted images makes a rebuild worthwhile; other ids, including those of rows
  // outside this table, end here.
  if (!painted) return;
  overlayRebuildPending_ = true;
  afterThisFrame([this] {
    overlayRebuildPending_ = false;
    rebuildWith([this] { rowsDirty_ = true; });
  });
}

void TableImpl::rebuildTable(const std::function<void()>& body) { rebuildWith(body); }

// ---- the build ----

tk::BoxDecoration TableImpl::buildBorder(const TableThemeExtension& theme) {
  tk::BoxDecoration decoration;
  if (hasStyle(swt::kBorder)) decoration.border = tk::Border::all(theme.borderColor, theme.borderWidth);
  return decoration;
}

tk::WidgetPtr TableImpl::build(tk::BuildContext& context) {
  // Layout can change the offset without any scroll by the user, so it is checked again once the
  // frame is done.
  afterThisFrame([this] { reportScrollOffset(false); });
  const VTable& model = state();
  const auto& record = themeRecordOf<TableThemeExtension>(context);
  // The member keeps the theme alive for the layout callbacks, which run after this method's
  // locals are gone.
  theme_ = forRows(std::static_pointer_cast<const TableThemeExtension>(record.shared_from_this()),
                   model.compactRows.value_or(false));
  const TableThemeExtension& theme = *theme_;

  const auto& columns = getColumns();
  const auto& items = getItems();
  const bool headerVisible = model.headerVisible.value_or(false);
  const bool linesVisible = model.linesVisible.value_or(false);
  columnWidths_ = calculateColumnWidths(columns, theme);

  const tk::Color textColor =
      widget_utils::getForegroundColor(context, theme.rowTextColor, model.foreground.get(), theme.minTextContrast);
  const tk::TextStyle bodyStyle = widget_utils::getTextStyle(theme.cellTextStyle, model.font.get(), textColor);
  bodyTextStyle_ = bodyStyle;

  TableRowShape shape{items.size(), bodyStyle, theme.cellPadding, hasStyle(swt::kCheck)};
  std::vector<std::optional<double>> fixed;
  if (columnWidths_) {
    for (const auto& [index, width] : *columnWidths_) {
      // Flexible widths are recorded as empty, so only a change of a fixed width, or of which
      // columns are fixed, counts as a difference.
      fixed.push_back(width.isFlex() ? std::nullopt : std::optional<double>(width.fixedWidth()));
    }
  }
  // Cell paddings are kept between builds until the rows are marked dirty or the item count, text
  // style, padding, check style or a fixed width changes.
  if (rowsDirty_ || rowShape_ != shape || fixedWidths_ != fixed) {
    invalidateCellPaddings();
    rowShape_ = std::move(shape);
    fixedWidths_ = std::move(fixed);
    rowsDirty_ = false;
  }

  // The owner-draw height acts as a minimum: with 24 from the text, 30 gives 30 and 10 leaves 24.
  // It must be set before buildBody, which reads it together with bodyTextStyle_.
  rowHeight_ =
      std::max(calculateRowHeight(bodyStyle, theme), static_cast<double>(model.ownerDrawItemHeight.value_or(0)));
  const double frame = frameBorderWidth(theme);
  double headerHeight = 0;
  if (headerVisible) headerHeight = calculateHeaderHeight(headerTextStyle(context, theme), theme);
  // Distance from the table's top edge to the first row: a frame of 1, a header of 24 and a header
  // border of 1 give 26.
  bodyTop_ = frame + (headerVisible ? headerHeight + theme.headerBorderWidth : 0);

  std::vector<tk::WidgetPtr> overlays = buildEditorOverlays(theme);
  const std::int64_t n = rowCount(items);
  tk::WidgetPtr body = buildBody(context, theme);
  const double rowsHeight = static_cast<double>(n) * *rowHeight_;
  tk::WidgetPtr header = headerVisible ? buildHeader(context, columns, linesVisible, theme, columnWidths_) : nullptr;

  tk::WidgetPtr layout = tk::make<TimedLayoutBuilder>(
      [this, header, body, rowsHeight](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetPtr {
        std::vector<tk::WidgetPtr> parts;
        const std::optional<double> extent = horizontalExtent(getColumns(), columnWidths_, constraints.maxWidth);
        // The header is placed beside the body, outside its vertical scroll view, so it stays put
        // while rows scroll. If the columns need a set extent, header and rows get the same one
        // and stay aligned.
        if (header) parts.push_back(extent ? scrolledAcross(header, *extent) : header);
        tk::WidgetPtr rows = extent ? scrollableAcross(body, *extent) : body;
        const bool bounded = std::isfinite(constraints.maxHeight);
        // A bounded height lets the rows take what the header leaves. An unbounded one has no
        // remainder to share out, so the rows get their full height instead.
        parts.push_back(bounded ? tk::WidgetPtr(tk::make<tk::Expanded>(std::move(rows)))
                                : tk::WidgetPtr(tk::make<tk::SizedBox>(std::nullopt, rowsHeight, std::move(rows))));
        tk::RenderFlex::Config config;
        config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        config.mainAxisSize = bounded ? tk::MainAxisSize::max : tk::MainAxisSize::min;
        return tk::make<tk::Column>(std::move(parts), config);
      });
  // The border insets what the box holds by its width.
  tk::WidgetPtr framed =
      tk::make<tk::DecoratedBox>(buildBorder(theme), tk::make<tk::Padding>(tk::EdgeInsets::all(frame), layout));
  tk::WidgetPtr dropped = wrapTableForDrop(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{framed}), n);

  std::vector<std::shared_ptr<VControl>> editorControls;
  if (model.editors) {
    for (const auto& editor : *model.editors) {
      // Entries without a control are skipped, so the child layer receives no null controls.
      if (editor && editor->editor) editorControls.push_back(editor->editor);
    }
  }
  tk::WidgetPtr layer =
      item_list_children::buildChildControlLayer(std::static_pointer_cast<VComposite>(stateModel()), editorControls);
  tk::WidgetPtr surface = wrapSurfaceFocus(std::move(dropped), model.tabStop.value_or(false));
  if (layer) surface = tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(surface), std::move(layer)});

  std::vector<tk::WidgetPtr> stacked{wrap(context, std::move(surface), 1.0, false)};
  // Overlays are added last and therefore lie above the table surface.
  for (auto& overlay : overlays) stacked.push_back(std::move(overlay));
  return inOwnLayer(tk::make<tk::Stack>(std::move(stacked)));
}

tk::WidgetPtr TableImpl::buildBody(tk::BuildContext& context, const TableThemeExtension& theme) {
  const VTable& model = state();
  const tk::Color background = getTableBackgroundColor(model, theme);
  const auto& items = getItems();
  const std::int64_t n = rowCount(items);
  const tk::TextStyle style = bodyTextStyle_.value_or(theme.cellTextStyle);
  const double height = calculateHeight(n, theme, style);
  const double h = rowHeight_.value_or(calculateRowHeight(style, theme));
  // An empty table still paints its background at the calculated height but gets no scroll view,
  // so the scroll offsets read as 0.
  if (n == 0) {
    return tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::ColoredBox>(background, tk::SizedBox::shrink()));
  }
  tk::WidgetPtr rows = tk::make<TimedLayoutBuilder>(
      [this, n, h](tk::BuildContext& inner, const tk::BoxConstraints& constraints) -> tk::WidgetPtr {
        const auto& items = getItems();
        const RowWindow window = rowWindow(constraints, n, h);
        // Kept for overlayShownChanged, which looks only at rows that were really built.
        lastRowWindow_ = window;
        if (knownRowHeight(h)) {
          requestRows(window.end);
          followTopIndex(h);
        }
        const TableThemeExtension& theme = *theme_;
        tk::WidgetPtr rowsTable = buildRowsTable(inner, items, window, theme, h);
        tk::WidgetPtr drawn = withOwnerDrawnRows(std::move(rowsTable), items, window, theme, h);
        const double rowExtent = knownRowHeight(h) ? h : 0;
        // Padding stands in for the rows that are not built, so the scroll range stays that of the
        // whole table. With 100 rows of 20 and the window 2 to 13, 40 above, 220 of rows and 1740
        // below make 2000.
        tk::WidgetPtr padded = tk::make<tk::Padding>(tk::EdgeInsets{0, static_cast<double>(window.first) * rowExtent, 0,
                                                                    static_cast<double>(n - window.end) * rowExtent},
                                                     std::move(drawn));
        // The drop layer fills the padded box and so spans all rows, not just the window. It
        // receives the number of delivered items, which leaves pending rows out of its count.
        tk::WidgetPtr stacked = tk::make<tk::Stack>(
            std::vector<tk::WidgetPtr>{
                std::move(padded),
                tk::Positioned::fill(dropRowLayer(static_cast<std::int64_t>(items.size()), theme, rowExtent))},
            tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
        return tk::make<tk::ScrollView>(tk::Axis::vertical, std::move(stacked), verticalController_);
      });
  (void)context;
  return tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::ColoredBox>(background, std::move(rows)));
}

tk::WidgetPtr TableImpl::buildRowsTable(tk::BuildContext& context,
                                        const std::vector<std::shared_ptr<VTableItem>>& items, RowWindow window,
                                        const TableThemeExtension& theme, double rowHeight) {
  const auto& columns = getColumns();
  tk::TableConfig config;
  if (!columns.empty() && columnWidths_) {
    if (auto ordered = inDisplayOrder(columnWidths_)) config.columnWidths = std::move(*ordered);
  } else {
    // Without columns, one flexible column takes the whole width, and the empty closing cell of
    // each row gets a column of width 0.
    config.columnWidths = {{0, tk::TableColumnWidth::flex(1)}, {1, tk::TableColumnWidth::fixed(0)}};
  }
  config.border = buildBodyBorder(state().linesVisible.value_or(false), theme);
  if (knownRowHeight(rowHeight)) config.rowHeight = rowHeight;
  std::vector<tk::TableRow> rows;
  rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, window.end - window.first)));
  for (std::int64_t i = window.first; i < window.end; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // A row past the delivered items, or one whose item is null, gets a placeholder of the same
    // height.
    rows.push_back(index < items.size() && items[index] ? buildRow(context, i, items[index], theme)
                                                        : buildPendingRow(i, theme));
  }
  return tk::make<tk::Table>(std::move(rows), std::move(config));
}

tk::Color TableImpl::rowBackgroundColor(std::int64_t row, const VTableItem& item, const TableThemeExtension& theme) {
  const bool selected = row == anchorRow_ || isRowSelected(row);
  return getTableRowBackgroundColor(item, theme, selected, enabledForRows(), row % 2 == 1);
}

tk::TableRow TableImpl::buildRow(tk::BuildContext& context, std::int64_t index, const std::shared_ptr<VTableItem>& item,
                                 const TableThemeExtension& theme) {
  const VTable& model = state();
  const bool selected = index == anchorRow_ || isRowSelected(index);
  // A row with painted texts stays transparent here, because withOwnerDrawnRows paints its
  // background beneath the table and an opaque colour would cover it.
  const tk::Color color = item->paintedTexts ? 0 : rowBackgroundColor(index, *item, theme);
  const TableItemSwtWrapper wrapper(item, index, *this, widget(), std::static_pointer_cast<VTable>(stateModel()),
                                    model.font, model.foreground);
  std::vector<tk::WidgetPtr> cells = wrapper.buildCells(context, theme);
  const std::vector<std::int64_t> order = displayOrder();
  // The order lists column indexes by screen position: 2, 0, 1 puts the third cell first. If its
  // length does not match the cells, they keep the order in which they were built.
  if (order.size() == cells.size()) {
    std::vector<tk::WidgetPtr> ordered;
    ordered.reserve(cells.size());
    for (const std::int64_t k : order) ordered.push_back(cells[static_cast<std::size_t>(k)]);
    cells = std::move(ordered);
  }
  for (auto& cell : cells) cell = wrapCellForRowDrag(std::move(cell), index);
  cells.push_back(tk::SizedBox::shrink());
  tk::BoxDecoration decoration;
  decoration.color = color;
  decoration.border = getTableRowBorder(selected, theme, model.linesVisible.value_or(false));
  // The key is the item's id and not the row index, so a row keeps its identity when items are
  // inserted above it.
  return tk::TableRow{tk::make<tk::ValueKey<std::int64_t>>(item->id), decoration, std::move(cells)};
}

tk::TableRow TableImpl::buildPendingRow(std::int64_t index, const TableThemeExtension& theme) {
  tk::BoxDecoration decoration;
  decoration.border = getTableRowBorder(false, theme, state().linesVisible.value_or(false));
  // At least one cell plus the closing one, which also fits the two-column layout of a table
  // without columns.
  const std::size_t count = std::max<std::size_t>(1, getColumns().size());
  const double h = rowHeight_.value_or(0);
  std::vector<tk::WidgetPtr> cells;
  cells.reserve(count + 1);
  for (std::size_t k = 0; k < count; ++k) cells.push_back(tk::make<tk::SizedBox>(std::nullopt, h));
  cells.push_back(tk::SizedBox::shrink());
  return tk::TableRow{tk::make<tk::ValueKey<std::string>>("pending " + std::to_string(index)), decoration,
                      std::move(cells)};
}

// Hands out the same fill object until one of its colours changes, so all rows share it across
// builds. No fill colour drops the kept object.
std::shared_ptr<OwnerDrawnRowFill> TableImpl::ownerDrawnRowFillOf(std::optional<tk::Color> fill,
                                                                  std::optional<tk::Color> hoverFill) {
  if (!fill) {
    rowFill_.reset();
    return nullptr;
  }
  if (!rowFill_ || rowFill_->rowColor() != *fill || rowFill_->hoverColor() != hoverFill)
    rowFill_ = std::make_shared<OwnerDrawnRowFill>(*fill, hoverFill);
  return rowFill_;
}

tk::WidgetPtr TableImpl::withOwnerDrawnRows(tk::WidgetPtr rowsTable,
                                            const std::vector<std::shared_ptr<VTableItem>>& items, RowWindow window,
                                            const TableThemeExtension& theme, double rowHeight) {
  const VTable& model = state();
  const std::shared_ptr<OwnerDrawnRowFill> fill =
      ownerDrawnRowFillOf(theme.ownerDrawnRowFillColor, theme.ownerDrawnRowHoverFillColor);
  const bool enabled = enabledForRows();
  const tk::Color tableGround = widget_utils::getBackgroundColor(
      model.background.get(), model.enabled == false ? theme.disabledBackgroundColor : theme.backgroundColor);
  std::vector<tk::WidgetPtr> boxes;
  // Pending rows have no item to draw, so the loop stops at the last delivered one.
  const std::int64_t last = std::min<std::int64_t>(window.end, static_cast<std::int64_t>(items.size()));
  for (std::int64_t i = window.first; i < last; ++i) {
    const auto& item = items[static_cast<std::size_t>(i)];
    if (!item || !item->paintedTexts) continue;
    const bool selected = i == anchorRow_ || isRowSelected(i);
    const tk::Color rowBackground = getTableRowBackgroundColor(*item, theme, selected, enabled, i % 2 == 1);
    const VColor* hostColor = item->background ? item->background.get() : model.background.get();
    OwnerDrawnRowOverlay::Row row;
    row.rowId = item->id;
    // The row colour may be translucent; it is laid over the table's ground to get the colour that
    // is really seen.
    row.rowColor = theme_record::over(rowBackground, tableGround);
    // Selection comes first with a fixed colour, then the item's own background, then the table's,
    // and last opaque white.
    row.hostRowColor = selected ? 0xFF3399FF : hostColor ? remapAppColor(colorOf(*hostColor)) : 0xFFFFFFFF;
    row.rowHeight = rowHeight;
    if (hostColor) row.itemBackground = colorFromVColor(hostColor);
    row.rowFill = fill;
    row.selected = selected;
    row.clip = getColumns().empty();
    tk::WidgetPtr overlay = tk::make<tk::ColoredBox>(rowBackground, tk::make<OwnerDrawnRowOverlay>(std::move(row)));
    boxes.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{0.0, static_cast<double>(i - window.first) * rowHeight, 0.0, std::nullopt, std::nullopt,
                              rowHeight},
        tk::make<tk::KeyedSubtree>(std::move(overlay), tk::make<tk::ValueKey<std::int64_t>>(item->id))));
  }
  if (boxes.empty()) return rowsTable;
  // The rows go in last, so their cells paint over the owner-drawn boxes.
  boxes.push_back(std::move(rowsTable));
  return tk::make<tk::Stack>(std::move(boxes), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr TableImpl::dropRowLayer(std::int64_t itemCount, const TableThemeExtension& theme, double rowHeight) {
  // Colour and width are copied into the callback, since the next build may replace the theme they
  // come from.
  const tk::Color color = theme.selectedBackgroundColor;
  const double width = theme.dropLineWidth;
  return tk::make<DropRowLayer>(dropFeedback_, rowHeight, itemCount, [color, width](std::int64_t bits) {
    return dropFeedbackDecoration(color, bits, 90, width);
  });
}

}  // namespace kestrel
