// The tree's columns: preferred, effective and content widths, the header
// in display order with its resize handles, the drop index of a dragged
// header cell, the editor overlays and the columns' scope values.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/size_probe.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/table/column_order.h"
#include "kestrel/src/families/tree/flat_row_index.h"
#include "kestrel/src/families/tree/tree_column.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/color.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// Host changes noted between builds beyond which one whole pass is cheaper.
constexpr std::size_t kMaxNotedItems = 4096;

// What a row without text points to while it is measured; it outlives the call, so a pointer to it
// stays valid.
const std::u16string kNoText;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

// ---- scope values ----

bool TreeEffectiveColumnWidthsProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  // NaN never equals itself, so an entry that is no number always notifies.
  return static_cast<const TreeEffectiveColumnWidthsProvider&>(old).widths != widths;
}

// Empty both when there is no scope above and when the scope holds no widths; a caller cannot tell
// the two apart.
std::optional<std::vector<double>> TreeEffectiveColumnWidthsProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TreeEffectiveColumnWidthsProvider>();
  return scope != nullptr ? scope->widths : std::nullopt;
}

bool TreeColumnIsLastProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const TreeColumnIsLastProvider&>(old).isLast != isLast;
}

bool TreeColumnIsLastProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TreeColumnIsLastProvider>();
  // Without a scope above, a column does not count as the last one.
  return scope != nullptr && scope->isLast;
}

bool TreeHasMultiColumnProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const TreeHasMultiColumnProvider&>(old).multiColumn != multiColumn;
}

bool TreeHasMultiColumnProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TreeHasMultiColumnProvider>();
  return scope != nullptr && scope->multiColumn;
}

bool TreeLinesVisibleProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const TreeLinesVisibleProvider&>(old).linesVisible != linesVisible;
}

bool TreeLinesVisibleProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TreeLinesVisibleProvider>();
  return scope != nullptr && scope->linesVisible;
}

bool TreeHeaderCellProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  // A new callback alone tells no cell.
  const auto& before = static_cast<const TreeHeaderCellProvider&>(old);
  return before.sortDirection != sortDirection || before.headerForeground != headerForeground;
}

// Null outside a header cell's scope. The caller is rebuilt when the sort direction or the
// foreground changes, but not for a new callback alone.
const TreeHeaderCellProvider* TreeHeaderCellProvider::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<TreeHeaderCellProvider>();
}

// ---- widths ----

void TreeImpl::noteItemChanged(const VTreeItem& item) {
  // Comes before the early return because the content width index keeps its own list, which a
  // pending sync of the column widths does not cover.
  contentWidthIndex_.note(item);
  if (widthsNeedSync_) return;
  // With 4096 items held, the next change empties the list and asks for a whole sync; changes
  // after that return above until a build has run it.
  if (widthChangedItems_.size() >= kMaxNotedItems) {
    widthChangedItems_.clear();
    widthsNeedSync_ = true;
    return;
  }
  widthChangedItems_.push_back(&item);
}

void TreeImpl::noteAllItemsChanged() {
  contentWidthIndex_.noteAll();
  // A whole sync compares every item, so the single notes are of no more use.
  widthChangedItems_.clear();
  widthsNeedSync_ = true;
}

// Brings the column width index in step with the model and turns its widest cells into preferred
// widths. The notes gathered since the last build are used up here, so each call starts the next
// round of noting.
std::vector<double> TreeImpl::computePreferredColumnWidths(tk::BuildContext&, const Columns& columns,
                                                           const TreeThemeExtension& theme) {
  if (columns.empty()) {
    // Without columns there are no cells to keep, and the noted addresses must not wait for a
    // later build, when their items may be gone.
    columnWidthIndex_.clear();
    widthChangedItems_.clear();
    return {};
  }
  const VTree& model = state();
  const TreeColumnWidthInputs inputs = treeColumnWidthInputs(model, theme, static_cast<std::int64_t>(columns.size()));
  // Single notes suffice only if the index was measured for these same inputs; another theme, font
  // or column count makes a whole sync necessary.
  if (widthsNeedSync_ || !columnWidthIndex_.readyFor(inputs)) {
    columnWidthIndex_.sync(model.items, inputs);
  } else {
    // The top-level list is compared each time: its changes are no item's.
    columnWidthIndex_.update(model.items, true, widthChangedItems_, inputs);
  }
  // Cleared only after the index has read them; both the list and the flag then stand for changes
  // after this build.
  widthChangedItems_.clear();
  widthsNeedSync_ = false;
  std::vector<std::optional<std::int64_t>> hostWidths;
  // A null column still takes its place in the list, so that host widths and measured widths keep
  // the same indices.
  for (const auto& column : columns) hostWidths.push_back(column ? column->width : std::nullopt);
  return preferredTreeColumnWidths(columnWidthIndex_.widest(), hostWidths, theme);
}

// Chooses the widths the columns are shown with: the preferred ones when the room is unknown or no
// wider than the expander, the host's own as soon as one column has a positive width, else equal
// shares of the room.
std::vector<double> TreeImpl::computeEffectiveColumnWidths(const Columns& columns, const std::vector<double>& preferred,
                                                           std::optional<double> available,
                                                           const TreeThemeExtension& theme) {
  if (columns.empty() || preferred.empty()) return {};
  const double expander = theme.expanderSize + theme.expanderGap;
  if (!available || *available <= expander) return preferred;
  const bool multiColumn = columns.size() > 1;
  const bool hostSized =
      std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c && c->width.value_or(0) > 0; });
  if (hostSized) {
    std::vector<double> widths;
    double sum = 0;
    for (const auto& column : columns) {
      // Once one column is host-sized, the measured widths play no part: a column without a host
      // width gets 0 here.
      widths.push_back(static_cast<double>(column ? column->width.value_or(0) : 0));
      sum += widths.back();
    }
    const double gap = std::ceil(*available * (multiColumn ? theme.edgeGapFractionWithCols : theme.edgeGapFraction));
    const double inset = multiColumn ? theme.rowPaddingWithCols.right : theme.rowPadding.right;
    // The rows fill the view even when the columns are narrower. With 500 available, a gap of 10
    // and an inset of 6, columns of 300 in sum give 6 + 484 = 490, and columns of 600 give 606.
    // `buildHeaderWithLines` reads this total to make the header as wide.
    columnsTotalWidth_ = inset + std::max(sum, *available - gap - inset);
    return widths;
  }
  const double room = *available - expander;
  // With 420 available and 20 for the expander, four columns get 100 each, whatever their
  // preferred widths are.
  if (multiColumn) return std::vector<double>(columns.size(), room / static_cast<double>(columns.size()));
  // One column gets exactly the room, scaled down or grown.
  return {room};
}

// Hands `contentWidthIndex_` a function that measures one row and lets it decide which rows need
// it. The result is also kept in `contentWidthCache_`.
double TreeImpl::computeContentWidthWithoutColumns(tk::BuildContext&, const TreeThemeExtension& theme) {
  const VTree& model = state();
  const TreeColumnWidthInputs inputs = treeColumnWidthInputs(model, theme, 0);
  FlatRowIndex& index = rows();
  // These inputs go into every row's width, so a change drops all kept measures; the per-row check
  // below does not look at them.
  if (textWidthInputs_ != inputs) {
    contentWidthIndex_.clear();
    textWidthInputs_ = inputs;
  }
  // The part that is the same for every row, whatever its text, depth or icon.
  const double fixed = theme.rowPadding.horizontal() + theme.textPadding.horizontal() + inputs.expanderRoom +
                       (inputs.check ? inputs.checkRoom : 0);
  const auto rowWidth = [&](const VTreeItem& item, std::int64_t depth, TreeContentWidthIndex::TextMeasure& kept) {
    // The item's own text wins, even when it is empty; the first of its cell texts is used only
    // when the item has none.
    const std::u16string* text = &kNoText;
    if (item.text) {
      text = &*item.text;
    } else if (item.texts && !item.texts->empty() && (*item.texts)[0]) {
      text = &*(*item.texts)[0];
    }
    // A font list that is not empty decides alone: if its first entry is null, the row is measured
    // with the tree's style and `item.font` is not asked.
    const std::shared_ptr<VFont>& font = item.fonts && !item.fonts->empty() ? (*item.fonts)[0] : item.font;
    // Font and foreground are compared by pointer, the text by content. The kept measure shares
    // ownership of both objects, so a new font cannot appear at the address of the old one and
    // pass for it.
    if (!kept.valid || kept.font != font || kept.foreground != item.foreground || kept.text != *text) {
      // An item's own font is laid over the theme's style, not over the tree's font.
      const tk::TextStyle style =
          font ? widget_utils::getTextStyle(theme.itemTextStyle, font.get(), std::nullopt) : inputs.treeTextStyle;
      kept = TreeContentWidthIndex::TextMeasure{font, item.foreground, *text,
                                                text->empty() ? 0 : singleLineTextWidth(*text, style), true};
    }
    // Depth and icon are added outside the kept measure, so an item that moves to another depth
    // needs no new text measure. With a fixed part of 30, a text of 80 and an indent of 16, a row
    // at depth 2 without an icon is 142 wide.
    return fixed + kept.width + inputs.indentWidth * static_cast<double>(depth) + (item.image ? inputs.iconRoom : 0);
  };
  // The model's address serves as its identity: another model makes the index walk all rows again.
  const double widest = contentWidthIndex_.widest(index, stateModel().get(), rowWidth);
  contentWidthCache_ = widest;
  return widest;
}

// ---- display order ----

std::vector<std::int64_t> TreeImpl::displayOrder() {
  const VTree& model = state();
  return column_order::columnDisplayOrder(model.columnOrder ? &*model.columnOrder : nullptr,
                                          static_cast<std::int64_t>(getTreeColumns().size()));
}

// Last means last on screen: in the display order 2, 0, 1 it is column 1, not column 2.
bool TreeImpl::isLastShown(std::int64_t index) {
  const std::vector<std::int64_t> order = displayOrder();
  return !order.empty() && order.back() == index;
}

// ---- header ----

tk::WidgetPtr TreeImpl::getWidgetForTreeColumn(const std::shared_ptr<VTreeColumn>& column, std::int64_t index) {
  const VTree& model = state();
  // The sort column is matched by id, not by object; every other column gets direction 0. `column`
  // must not be null, which `buildHeaderWithLines` checks before it calls.
  const std::int64_t direction =
      model.sortColumn && model.sortColumn->id == column->id ? model.sortDirection.value_or(0) : 0;
  const std::optional<tk::Color> foreground =
      model.headerForeground ? std::optional<tk::Color>(widget_utils::colorOf(*model.headerForeground)) : std::nullopt;
  // The callback can outlive the tree's widget, so it asks the watch before it touches `this` and
  // answers 0 once the tree is gone.
  TreeHeaderCellProvider::DropIndexAt dropIndexAt = [watch = life_.watch(), this](tk::Offset global) {
    return watch.alive() ? headerDropIndexAt(global) : std::int64_t{0};
  };
  return tk::make<TreeColumnIsLastProvider>(
      isLastShown(index),
      tk::make<TreeHeaderCellProvider>(direction, foreground, std::move(dropIndexAt), mapWidgetFromValue(column)));
}

tk::WidgetPtr TreeImpl::buildHeaderWithLines(const Columns& columns, const std::optional<std::vector<double>>& widths,
                                             const TreeThemeExtension& theme, bool multiColumn, tk::Color background,
                                             double width) {
  const VTree& model = state();
  const double height = multiColumn ? theme.headerHeightWithCols : theme.headerHeight;
  const tk::Color ground = widget_utils::getBackgroundColor(
      model.headerBackground.get(), multiColumn ? theme.headerBackgroundColorWithCols : theme.headerBackgroundColor);

  // One width per column in model order: the given width first, then the host's, then the theme's
  // default in whole pixels. Null columns get one too, so that the indices stay those of
  // `columns`.
  std::vector<double> cellWidths;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (widths && i < widths->size()) {
      cellWidths.push_back((*widths)[i]);
    } else if (columns[i] && columns[i]->width) {
      cellWidths.push_back(static_cast<double>(*columns[i]->width));
    } else {
      cellWidths.push_back(static_cast<double>(roundHalfAway(theme.defaultColumnWidth)));
    }
  }
  // Kept for `headerDropIndexAt`, which must place a drop by the same widths the cells are drawn
  // with.
  headerColumnWidths_ = cellWidths;

  const std::vector<std::int64_t> order = displayOrder();
  std::vector<tk::WidgetPtr> cells;
  double left = 0;
  for (const std::int64_t index : order) {
    const auto k = static_cast<std::size_t>(index);
    // A negative index turns into a huge unsigned value, so the one comparison rejects both ends
    // of the range.
    if (k >= columns.size() || !columns[k]) continue;
    cells.push_back(
        tk::make<tk::Positioned>(tk::Positioned::Edges{left, 0.0, std::nullopt, std::nullopt, cellWidths[k], height},
                                 getWidgetForTreeColumn(columns[k], index)));
    // Cells are placed in display order with widths looked up by model index: for widths 100, 50,
    // 80 and the order 2, 0, 1 the cells start at 0, 80 and 180.
    left += cellWidths[k];
  }
  // The key sits on the stack of cells itself, so `headerDropIndexAt` gets a box whose left edge
  // is that of the first shown cell.
  tk::WidgetPtr row = tk::make<tk::Stack>(std::move(cells), tk::Alignment::topLeft(), tk::StackFit::expand,
                                          tk::Clip::none, headerRowKey_);
  row = tk::make<TreeLinesVisibleProvider>(model.linesVisible.value_or(false),
                                           tk::make<TreeHasMultiColumnProvider>(columns.size() > 1, std::move(row)));
  row = SizeProbe::wrap(tk::make<tk::ColoredBox>(ground, tk::make<tk::SizedBox>(std::nullopt, height, std::move(row))));

  std::vector<tk::WidgetPtr> layers{std::move(row)};
  // The border line lies over the bottom of the cells and ignores the pointer, so a press on it
  // still reaches them.
  const double line = multiColumn ? theme.headerBorderWidthWithCols : theme.headerBorderWidth;
  if (line > 0)
    layers.push_back(
        tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, std::nullopt, 0.0, 0.0, std::nullopt, line},
                                 tk::make<tk::IgnorePointer>(tk::make<tk::ColoredBox>(theme.headerBorderColor))));
  // Added last, so that the handles lie above the cells and catch a drag near an edge before the
  // cell does.
  for (tk::WidgetPtr& handle : buildColumnResizeHandles(columns, cellWidths, order, theme, height))
    layers.push_back(std::move(handle));
  tk::WidgetPtr header = tk::make<tk::SizedBox>(
      std::nullopt, height,
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge));

  if (columnsTotalWidth_) {
    // Host-sized columns: as wide as the rows, following their horizontal offset.
    const double total = *columnsTotalWidth_;
    // The total includes this inset, so it is taken off again as padding and the cells keep the
    // room that the rows have.
    const double inset = multiColumn ? theme.rowPaddingWithCols.right : theme.rowPadding.right;
    // Equal minimum and maximum force the header to its total width, even when the view around it
    // is narrower.
    tk::WidgetPtr wide = tk::make<tk::OverflowBox>(
        tk::RenderConstrainedOverflowBox::Limits{total, total, height, height},
        tk::make<tk::ColoredBox>(ground, tk::make<tk::Padding>(tk::EdgeInsets{0, 0, inset, 0}, std::move(header))),
        tk::Alignment::topLeft());
    const std::shared_ptr<tk::ScrollController> across = horizontalScroll_;
    // Listening to the controller moves the header on each scroll without a build of the whole
    // tree. The builder holds `wide` ready-made, so only the shift is new each time.
    tk::WidgetPtr moved = across ? tk::make<tk::ListenableBuilder>(
                                       across,
                                       [across, wide](tk::BuildContext&) -> tk::WidgetPtr {
                                         // Before a scroll view is attached there is no offset to
                                         // read, and the header stays at 0. An offset of 40 moves
                                         // it 40 to the left.
                                         const double offset = across->hasClients() ? across->offset() : 0;
                                         return tk::make<tk::Transform>(tk::Matrix::translation(-offset, 0), wide);
                                       })
                                 : wide;
    // The wide header reaches past the view, so it is clipped here; the ground colour fills what
    // it leaves free when it is scrolled.
    header =
        tk::make<tk::ClipRect>(tk::make<tk::ColoredBox>(ground, tk::make<tk::SizedBox>(std::nullopt, height, moved)));
  }
  if (!multiColumn) return header;
  // Rounded up with the same fraction as the gap in `computeEffectiveColumnWidths`, so that header
  // and rows leave the same strip for the same width.
  const double gap = std::ceil(width * theme.edgeGapFractionWithCols);
  tk::RenderFlex::Config config;
  config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::SizedBox>(
      std::nullopt, height,
      tk::make<tk::Row>(
          std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(std::move(header)),
                                     tk::make<tk::SizedBox>(gap, height, tk::make<tk::ColoredBox>(background))},
          config));
}

// Makes a drag handle centred on the right edge of each resizable column, in display order. With
// widths 100 and 50 and a half width of 4, the handles start at 96 and 146 and are 8 wide.
std::vector<tk::WidgetPtr> TreeImpl::buildColumnResizeHandles(const Columns& columns, const std::vector<double>& widths,
                                                              const std::vector<std::int64_t>& order,
                                                              const TreeThemeExtension& theme, double headerHeight) {
  std::vector<tk::WidgetPtr> handles;
  const double half = theme.resizeHandleHalfWidth;
  double edge = 0;
  for (const std::int64_t index : order) {
    const auto k = static_cast<std::size_t>(index);
    if (k >= columns.size() || k >= widths.size() || !columns[k]) continue;
    // Added before the check for resizable: a fixed column gets no handle, but it still moves the
    // edges after it.
    edge += widths[k];
    const std::shared_ptr<VTreeColumn> column = columns[k];
    if (column->resizable == false) continue;
    const double shown = widths[k];
    tk::GestureDetector::Callbacks drag;
    // The drag starts from the host's width if there is one, else from the shown width in whole
    // pixels. The callbacks share ownership of the column, so it stays alive as long as they do.
    drag.horizontalDrag.onStart = [this, column, shown](const tk::DragStartDetails&) {
      resizeWidth_ = column->width ? static_cast<double>(*column->width) : static_cast<double>(roundHalfAway(shown));
    };
    drag.horizontalDrag.onUpdate = [this, column](const tk::DragUpdateDetails& d) {
      updateColumnResize(column, d.primaryDelta.value_or(d.delta.dx));
    };
    // Without a running width `updateColumnResize` does nothing, so an update that comes after the
    // end or a cancel has no effect.
    drag.horizontalDrag.onEnd = [this](const tk::DragEndDetails&) { resizeWidth_.reset(); };
    drag.horizontalDrag.onCancel = [this] { resizeWidth_.reset(); };
    tk::WidgetPtr handle =
        tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{},
                                  // The edge follows the pointer from where it went down.
                                  tk::make<tk::GestureDetector>(std::move(drag), nullptr, tk::HitTestBehavior::opaque,
                                                                tk::DragStartBehavior::down),
                                  tk::SystemMouseCursor::resizeColumn, true);
    handles.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{edge - half, 0.0, std::nullopt, std::nullopt, 2 * half, headerHeight},
        std::move(handle)));
  }
  return handles;
}

// Adds one pointer step to the running width and passes it on to the column and the host when the
// whole pixel changes.
void TreeImpl::updateColumnResize(const std::shared_ptr<VTreeColumn>& column, double dx) {
  if (!resizeWidth_) return;
  // The running width keeps its fractions, so slow drags add up: from 100, two steps of 0.3 give
  // 100.3, still 100, and then 100.6, which becomes 101. It stops at 0, so a move back to the
  // right widens the column at once.
  resizeWidth_ = std::max(0.0, *resizeWidth_ + dx);
  const std::int64_t rounded = roundHalfAway(*resizeWidth_);
  // A column without a host width never equals a number, so its first update sets one even if the
  // pixel is the same.
  if (column->width == rounded) return;
  // Shown at once; the host hears every whole pixel.
  rebuildTree([&] { column->width = rounded; });
  // Sent after the column has its new width, so the model and the event carry the same number.
  VEvent resize;
  resize.width = rounded;
  WidgetSwt::sendEvent(*column, channel::kControlResize, &resize);
}

// Turns a point on the screen into a display position among the header cells. Answers 0 while the
// header is not built, attached and laid out, or has no widths yet.
std::int64_t TreeImpl::headerDropIndexAt(tk::Offset globalPoint) {
  tk::Element* element = headerRowKey_ ? headerRowKey_->currentElement() : nullptr;
  auto* box = element == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(element->renderObject());
  if (box == nullptr || !box->attached() || !box->hasSize() || !headerColumnWidths_) return 0;
  // The way from the row to the screen includes the horizontal shift of a scrolled header, so its
  // inverse gives an x among the cells as if unscrolled. A transform without an inverse, such as a
  // scale of 0, gives 0.
  const auto inverse = box->getTransformTo(nullptr).invert();
  if (!inverse) return 0;
  return column_order::dropDisplayIndex(*headerColumnWidths_, displayOrder(), inverse->mapPoint(globalPoint).dx);
}

// ---- editors ----

std::vector<tk::WidgetPtr> TreeImpl::buildEditorOverlays() {
  std::vector<tk::WidgetPtr> overlays;
  const VTree& model = state();
  if (!model.editors) return overlays;
  for (const auto& editor : *model.editors) {
    // An editor needs its control, the control's bounds and its item to be placed; one that lacks
    // any of these is passed over and the others are still built.
    if (!editor || !editor->editor || !editor->editor->bounds || !editor->item) continue;
    // An item inside a collapsed parent has no row to edit.
    if (!findFlatIndexForItem(editor->item->id).found) continue;
    const VRectangle& at = *editor->editor->bounds;
    // Placed by the bounds the model holds for the control, not by the row's position; the row
    // lookup only decides whether the editor is shown.
    overlays.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{static_cast<double>(at.x), static_cast<double>(at.y), std::nullopt, std::nullopt,
                              static_cast<double>(at.width), static_cast<double>(at.height)},
        tk::make<tk::KeyedSubtree>(mapWidgetFromValue(editor->editor),
                                   tk::make<tk::ValueKey<std::int64_t>>(editor->id))));
  }
  return overlays;
}

}  // namespace kestrel
