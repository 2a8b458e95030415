/*
 * Builds the tree's widgets during layout and handles drops on its rows. buildTreeView first
 * refreshes the theme, rows, selection, row height and column widths kept in members, then
 * assembles header, row list, overlays and focus from them. The row list asks for one row at a
 * time and reuses cached row widgets whose key is unchanged. The drop code later reads the same
 * theme, row height and header height to turn a pointer position into a row, so it depends on a
 * build having run.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/table/item_list_children.h"
#include "kestrel/src/families/tree/tree_item.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/scrolling/fixed_extent_list.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

namespace {

// The size of the window the tree is shown in: the media's, else the view's
// the tree's render objects sit in, else what the constraints allow.
tk::Size windowSize(tk::BuildContext& context, const tk::BoxConstraints& constraints) {
  if (const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context)) return media->size;
  if (const tk::RenderObject* object = context.renderObject()) {
    while (object->parent() != nullptr) object = object->parent();
    if (const auto* view = dynamic_cast<const tk::RenderView*>(object)) return view->viewSize();
  }
  return {constraints.maxWidth, constraints.maxHeight};
}

tk::WidgetPtr filled(tk::Color color, double width) {
  return tk::make<tk::SizedBox>(width, std::nullopt, tk::make<tk::ColoredBox>(color));
}

}  // namespace

// ---- the tree view ----

tk::WidgetPtr TreeImpl::createTreeView(tk::BuildContext& /*context*/) {
  // The size and column widths depend on the constraints, so the building waits until layout
  // supplies them.
  return tk::make<TimedLayoutBuilder>([this](tk::BuildContext& inner, const tk::BoxConstraints& constraints) {
    return buildTreeView(inner, constraints);
  });
}

// The order matters: the members set in the first half (theme, row height, selected ids, column
// total, content width) are read by the content and row builders called further down.
tk::WidgetPtr TreeImpl::buildTreeView(tk::BuildContext& context, const tk::BoxConstraints& constraints) {
  const auto& record = themeRecordOf<TreeThemeExtension>(context);
  // Shares ownership of the theme record, because flatIndexAt reads it outside any build.
  theme_ = std::static_pointer_cast<const TreeThemeExtension>(record.shared_from_this());
  const TreeThemeExtension& theme = *theme_;
  const VTree& model = state();
  const tk::Size window = windowSize(context, constraints);
  const Columns& columns = getTreeColumns();

  refreshRows();
  // Rebuilt from the model at each build, so that a row can look up its selection by id instead of
  // scanning the selection list.
  selectedIds_.clear();
  if (model.selection) {
    for (const auto& item : *model.selection) {
      if (item) selectedIds_.insert(item->id);
    }
  }

  const bool multiColumn = columns.size() > 1;
  // Kept even while the header is hidden; flatIndexAt checks headerVisible itself before it counts
  // this height.
  headerHeight_ = multiColumn ? theme.headerHeightWithCols : theme.headerHeight;
  rowExtent_ = rowHeight(context, theme, multiColumn);
  const bool headerVisible = model.headerVisible == true;
  const double header = headerVisible ? *headerHeight_ : 0;

  // An unbounded width falls back to the window's, and a bounded one never exceeds it.
  const double width =
      std::isfinite(constraints.maxWidth) ? std::clamp(constraints.maxWidth, 0.0, window.width) : window.width;
  double height = 0;
  if (std::isfinite(constraints.maxHeight)) {
    height = std::clamp(constraints.maxHeight, 0.0, window.height);
  } else {
    // All rows would make the list build every row: the tree takes at most
    // the window's height and scrolls the rest.
    const double rows = static_cast<double>(visibleRowCount()) * *rowExtent_;
    // With a header of 30 and 1000 rows of 24 the full height would be 24030; in a window 800 high
    // the tree takes 800. Ten rows give 270.
    height = std::min(header + rows, std::max(0.0, window.height));
  }

  std::optional<std::vector<double>> effective;
  if (!columns.empty()) {
    const std::vector<double> preferred = computePreferredColumnWidths(context, columns, theme);
    // The model's own width goes before the one offered by the layout. If neither is usable, this
    // stays empty and the width computation gets no limit.
    std::optional<double> available;
    if (model.bounds && model.bounds->width > 0) {
      available = static_cast<double>(model.bounds->width);
    } else if (std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0) {
      available = constraints.maxWidth;
    }
    // Cleared with or without columns, so that a total from an earlier build can't reach
    // calculateTotalWidth or the overflow check in buildContentWithEdgeGaps.
    columnsTotalWidth_.reset();
    effective = computeEffectiveColumnWidths(columns, preferred, available, theme);
  } else {
    columnsTotalWidth_.reset();
  }

  const tk::Color background = widget_utils::getBackgroundColor(
      model.background.get(), enabledForRows() ? theme.backgroundColor : theme.disabledBackgroundColor, &context);
  // The width is measured only when calculateTotalWidth will use it: for a horizontally scrolling
  // tree without columns.
  if (columns.empty() && hasStyle(swt::kHScroll)) {
    contentWidthWithoutColumns_ = computeContentWidthWithoutColumns(context, theme);
  } else {
    contentWidthWithoutColumns_.reset();
  }

  std::vector<tk::WidgetPtr> parts;
  if (headerVisible) {
    parts.push_back(tk::make<tk::SizedBox>(
        std::nullopt, header, buildHeaderWithLines(columns, effective, theme, multiColumn, background, width)));
  }
  tk::PointerListenerCallbacks press;
  press.onPointerDown = [this](const tk::PointerEvent& event) { takeFocusOnRowsPress(event); };
  parts.push_back(tk::make<tk::Expanded>(tk::make<OwnPressListener>(
      std::move(press), buildContentWithEdgeGaps(context, columns, theme, width, effective, multiColumn, background))));
  tk::RenderFlex::Config column;
  column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // Hands the effective widths down to the widgets below, next to the ones passed to the header
  // and content directly.
  tk::WidgetPtr body = tk::make<TreeEffectiveColumnWidthsProvider>(
      effective,
      tk::make<tk::SizedBox>(width, height, tk::make<tk::ColoredBox>(background, tk::make<tk::Column>(parts, column))));

  // The body comes first and the editor overlays after it, so they paint over the rows; the stack
  // clips them at the tree's edge.
  std::vector<tk::WidgetPtr> stacked{std::move(body)};
  for (auto& overlay : buildEditorOverlays()) stacked.push_back(std::move(overlay));
  tk::WidgetPtr view =
      tk::make<tk::Stack>(std::move(stacked), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);

  tk::FocusOptions focus;
  focus.debugLabel = "Tree";
  focus.focusNode = &focusNode_;
  focus.onKeyEvent = [this](tk::FocusNode& node, const tk::KeyEvent& event) { return handleKeyEvent(node, event); };
  focus.onFocusChange = [this](bool focused) { focusChanged(focused); };
  view = tk::make<tk::Focus>(std::move(focus), std::move(view));

  // These are the controls that belong to editors; empty entries and editors without a control are
  // skipped. The child layer is stacked outside the Focus widget, unlike the editor overlays.
  std::vector<std::shared_ptr<VControl>> editorControls;
  if (model.editors) {
    for (const auto& editor : *model.editors) {
      if (editor && editor->editor) editorControls.push_back(editor->editor);
    }
  }
  if (tk::WidgetPtr layer = item_list_children::buildChildControlLayer(
          std::static_pointer_cast<VComposite>(stateModel()), editorControls)) {
    view = tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(view), std::move(layer)});
  }
  return view;
}

// A positive owner-drawn height wins outright, without padding or rounding. Otherwise the row fits
// the text line plus padding, but is no lower than the theme's minimum unless the rows are
// compact, and is rounded up. A line of 16.4 with a padding of 4 gives 20.4: with a minimum of 24
// the row is 24 high, and 21 when compact.
double TreeImpl::rowHeight(tk::BuildContext& /*context*/, const TreeThemeExtension& theme, bool multiColumn) {
  const VTree& model = state();
  if (model.ownerDrawItemHeight.value_or(0) > 0) return static_cast<double>(*model.ownerDrawItemHeight);
  const tk::EdgeInsets& padding = multiColumn ? theme.rowPaddingWithCols : theme.rowPadding;
  // The minimum with columns is taken as it is, while the one without columns has the row padding
  // added.
  const double minimum = multiColumn ? theme.rowHeightWithCols : theme.itemHeight + theme.rowPadding.vertical();
  const tk::TextStyle style = widget_utils::getTextStyle(theme.itemTextStyle, model.font.get(), theme.itemTextColor);
  double content = FontUtils::lineHeight(style) + padding.vertical();
  if (model.compactRows != true) content = std::max(content, minimum);
  return std::ceil(content);
}

// ---- content area ----

tk::WidgetPtr TreeImpl::buildContentWithEdgeGaps(tk::BuildContext& context, const Columns& columns,
                                                 const TreeThemeExtension& theme, double width,
                                                 const std::optional<std::vector<double>>& effectiveWidths,
                                                 bool multiColumn, tk::Color background) {
  const VTree& model = state();
  const double fraction = multiColumn ? theme.edgeGapFractionWithCols : theme.edgeGapFraction;
  // Rounded up to whole units: a width of 401 with a fraction of 0.01 gives a gap of 5.
  const double gap = std::ceil(width * fraction);
  // With columns the content starts at the left edge, and only the trailing gap remains.
  const double leading = columns.empty() ? gap : 0;
  const double trailing = gap;

  const double rowH = *rowExtent_;
  tk::WidgetPtr rows = buildListViewWithColumnLines(context, theme);
  const tk::Color dropColor = theme.itemSelectedBackgroundColor;
  const auto alpha = static_cast<int>(theme.dropFillAlpha);
  const double lineWidth = theme.dropLineWidth;
  // The drop marks lie over the rows in the same stack, so they share the rows' width and move
  // with them sideways. Row height, row count and vertical scroll are passed in so that the layer
  // can find a row's place by itself.
  tk::WidgetPtr dropLayer = tk::make<DropRowLayer>(
      dropFeedback_, rowH, visibleRowCount(),
      [dropColor, alpha, lineWidth](std::int64_t bits) {
        return dropFeedbackDecoration(dropColor, bits, alpha, lineWidth);
      },
      verticalScroll_);
  tk::WidgetPtr stack =
      tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(rows), tk::Positioned::fill(std::move(dropLayer))},
                          tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge);

  const double available = width - leading - trailing;
  const bool hScroll = hasStyle(swt::kHScroll);
  const std::optional<double> total = calculateTotalWidth(hScroll, columns, theme, effectiveWidths, available);
  // With columns this is the column total even without horizontal scrolling, where
  // calculateTotalWidth answers nothing.
  const std::optional<double> contentTotal = columns.empty() ? total : columnsTotalWidth_;
  // A width is published only for a tree with columns: their total, else the model's width.
  std::optional<double> observable;
  if (!columns.empty()) {
    if (contentTotal) {
      observable = contentTotal;
    } else if (model.bounds) {
      observable = static_cast<double>(model.bounds->width);
    }
  }
  scrollContentWidth_ = contentTotal;
  // The comparison keeps listeners from being told during a build about a width that hasn't
  // changed.
  if (contentWidthNotifier_->value() != observable) contentWidthNotifier_->setValue(observable);

  // Once a tree without columns has needed the scroller, it stays in place. If content of 500 in a
  // room of 400 shrinks to 300, the total becomes empty, yet the rows remain inside a scroller,
  // now 400 wide, instead of moving to another place in the widget tree.
  if (hScroll && columns.empty() && total) horizontalScrollKept_ = true;
  const bool scrolls = hScroll && (total || (columns.empty() && horizontalScrollKept_));
  tk::WidgetPtr content;
  if (scrolls) {
    // Without a total the content is as wide as the room it is given.
    content = horizontalScroller(std::move(stack), total.value_or(std::max(0.0, available)));
  } else if (columnsTotalWidth_ && *columnsTotalWidth_ > available) {
    // Without a scroller, columns wider than the room still get their full width; equal limits
    // force it, and the clip cuts off what sticks out on the right.
    tk::RenderConstrainedOverflowBox::Limits limits;
    limits.minWidth = *columnsTotalWidth_;
    limits.maxWidth = *columnsTotalWidth_;
    content = tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(limits, std::move(stack), tk::Alignment::topLeft()));
  } else {
    content = std::move(stack);
  }
  // Wrapped around the horizontal scroller, not inside it, so the vertical bar stays at the
  // visible edge when the content is scrolled sideways.
  if (hasStyle(swt::kVScroll)) content = tk::make<SteadyScrollbar>(std::move(content), verticalScroll_);

  tk::RenderFlex::Config row;
  row.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{filled(background, leading), tk::make<tk::Expanded>(std::move(content)),
                                 filled(background, trailing)},
      row);
}

tk::WidgetPtr TreeImpl::horizontalScroller(tk::WidgetPtr content, double width) {
  // The fixed width gives the content a definite size along the scrolled axis, where a scroll view
  // sets no bound.
  tk::WidgetPtr sized = tk::make<tk::SizedBox>(width, std::nullopt, std::move(content));
  tk::WidgetPtr view = tk::make<tk::ScrollView>(tk::Axis::horizontal, std::move(sized), horizontalScroll_);
  return tk::make<SteadyScrollbar>(std::move(view), horizontalScroll_, true, tk::Axis::horizontal);
}

// Answers the width to scroll over, or nothing when no scrolling is needed. With columns the first
// known value wins: the column total, the model's width, then a sum. Without columns there is a
// total only if the content is wider than the room: 500 in 400 gives 500, while 300 in 400 gives
// nothing.
std::optional<double> TreeImpl::calculateTotalWidth(bool hScroll, const Columns& columns,
                                                    const TreeThemeExtension& theme,
                                                    const std::optional<std::vector<double>>& effectiveWidths,
                                                    double availableWidth) {
  if (!hScroll) return std::nullopt;
  const VTree& model = state();
  if (!columns.empty()) {
    if (columnsTotalWidth_) return columnsTotalWidth_;
    if (model.bounds && model.bounds->width > 0) return static_cast<double>(model.bounds->width);
    double sum = theme.expanderSize + theme.expanderGap;
    // The effective widths count only if there is one for each column. Otherwise the columns' own
    // widths are added, with the rounded default for those that have none: an expander of 16, a
    // gap of 4 and columns of 100 and 50 make 170.
    if (effectiveWidths && effectiveWidths->size() == columns.size()) {
      for (const double w : *effectiveWidths) sum += w;
      return sum;
    }
    for (const auto& column : columns) {
      sum += column->width ? static_cast<double>(*column->width) : std::round(theme.defaultColumnWidth);
    }
    return sum;
  }
  if (contentWidthWithoutColumns_ && availableWidth < *contentWidthWithoutColumns_) return contentWidthWithoutColumns_;
  return std::nullopt;
}

// ---- the row list ----

tk::WidgetPtr TreeImpl::buildListViewWithColumnLines(tk::BuildContext& context, const TreeThemeExtension& /*theme*/) {
  const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
  tk::FixedExtentListSettings settings;
  if (media) settings.maxBuildExtent = media->size.height;
  return tk::make<tk::FixedExtentList>(
      visibleRowCount(), *rowExtent_,
      [this](tk::BuildContext& inner, std::int64_t index) { return buildFlatTreeItemWidget(inner, index); },
      verticalScroll_, rowsKey_, settings);
}

// The cached widget is returned only while its key equals a fresh one. The key therefore has to
// hold whatever, besides the item's id, should cause a row to be made again; raising the epoch
// outdates all cached rows at once.
tk::WidgetPtr TreeImpl::buildFlatTreeItemWidget(tk::BuildContext& /*context*/, std::int64_t index) {
  const std::optional<FlatTreeItem> row = flatRowAt(index);
  if (!row) return tk::SizedBox::shrink();
  const VTreeItem& item = *row->item;
  RowKey key;
  key.item = &item;
  key.depth = row->depth;
  key.epoch = rowEpoch_;
  key.selected = selectedIds_.contains(item.id);
  const std::optional<FlatTreeItem> next = flatRowAt(index + 1);
  // The row below is part of the key, so a row is also made anew when its neighbour's selection
  // changes. The last row has no neighbour and gets false.
  key.nextSelected = next && selectedIds_.contains(next->item->id);
  key.treeFocused = focusNode_.hasFocus();
  const auto cached = rowWidgets_.find(item.id);
  if (cached != rowWidgets_.end() && cached->second.first == key) return cached->second.second;
  ++rowWidgetsMade_;
  // Pruning may erase the entry that `cached` points to, so the iterator must not be used from
  // here on. The new row is stored afterwards and can't be pruned by this call.
  pruneRowWidgets();
  const VTree& model = state();
  tk::WidgetPtr made = tk::make<TreeItemSwtWrapper>(
      row->item, row->depth, hasStyle(swt::kTreeCheck), std::static_pointer_cast<const TreeSwt>(context().widgetPtr()),
      std::static_pointer_cast<VTree>(stateModel()), this, model.font, TreeItemSwtWrapper::rowKey(item.id));
  rowWidgets_[item.id] = {key, made};
  return made;
}

// Keeps the cache from growing with the distance scrolled. A view 600 high with rows of 24 gives
// perView 26 and a limit of 168 entries. With row 100 at the top, rows 48 to 177 are kept, which
// is 130, so some 38 further rows fit before the next pass.
void TreeImpl::pruneRowWidgets() {
  // Rows far from the view are built afresh when they come back.
  const tk::ScrollPosition* position = verticalScroll_->position();
  // Without a scroll position or a usable row height there is no telling which rows are near, so
  // nothing is dropped.
  if (position == nullptr || !rowExtent_ || !(*rowExtent_ > 0)) return;
  const double h = *rowExtent_;
  const auto perView = static_cast<std::int64_t>(std::ceil(position->viewportDimension() / h)) + 1;
  const auto limit = static_cast<std::size_t>(4 * perView + 64);
  if (rowWidgets_.size() <= limit) return;
  const auto top = static_cast<std::int64_t>(std::floor(position->pixels() / h));
  const std::int64_t first = top - 2 * perView;
  const std::int64_t end = top + 3 * perView;
  FlatRowIndex& index = rows();
  std::erase_if(rowWidgets_, [&](const auto& entry) {
    const std::int64_t row = index.indexOf(entry.first);
    return row < first || row >= end;
  });
}

// ---- drops ----

tk::WidgetPtr TreeImpl::wrapTreeForDrop(tk::WidgetPtr view) {
  // During a drag, resolveItemId marks the row under the pointer and the negotiated answer sets
  // the kind of mark. Leaving and dropping both reset the two, so that no mark stays behind.
  DropTargetOptions options;
  options.resolvePosition = [this](const DragDetails& details) -> std::optional<tk::Offset> {
    auto* box = mounted() ? dynamic_cast<tk::RenderBox*>(context().renderObject()) : nullptr;
    if (box == nullptr || !box->attached() || !box->hasSize()) return std::nullopt;
    // The transform leads from the tree to the root, so its inverse turns the global pointer
    // position into one within the tree.
    const std::optional<tk::Matrix> inverse = box->getTransformTo(nullptr).invert();
    if (!inverse) return std::nullopt;
    return inverse->mapPoint(details.position);
  };
  options.resolveItemId = [this](const DragDetails& details) { return resolveItemId(details.position); };
  options.onAnswer = [this](const DndNegotiationState& answer) { dropFeedback_->answer(answer.feedback); };
  options.onLeave = [this] {
    dropFeedback_->hover(std::nullopt);
    dropFeedback_->answer(0);
  };
  DropHandler onDrop = [this](const DndDragPayload&, std::optional<std::int64_t>, std::optional<std::int64_t> itemId,
                              tk::Offset local) {
    dropFeedback_->hover(std::nullopt);
    dropFeedback_->answer(0);
    sendItemDrop(itemId, local);
  };
  return wrapDropTarget(std::move(view), std::move(onDrop), state(), std::move(options));
}

// Answers the id of the item under a global position, with 0 for none, and moves the hover mark as
// a side effect. A position that can't be converted, or that hits no item, clears the mark.
std::int64_t TreeImpl::resolveItemId(tk::Offset global) {
  auto* box = mounted() ? dynamic_cast<tk::RenderBox*>(context().renderObject()) : nullptr;
  std::optional<tk::Matrix> inverse;
  if (box != nullptr && box->attached() && box->hasSize()) inverse = box->getTransformTo(nullptr).invert();
  if (!inverse) {
    dropFeedback_->hover(std::nullopt);
    return 0;
  }
  const tk::Offset local = inverse->mapPoint(global);
  const std::optional<std::int64_t> index = flatIndexAt(local.dy);
  const ItemPtr item = index ? getItemAtFlatIndex(*index) : nullptr;
  dropFeedback_->hover(item ? index : std::nullopt);
  return item ? item->id : 0;
}

// Takes a y within the tree and counts header and scrolling: with a header of 30, an offset of 240
// and rows of 24, y 100 gives (100 - 30 + 240) / 24, so row 12. The result has no upper bound;
// resolveItemId checks that an item exists there.
std::optional<std::int64_t> TreeImpl::flatIndexAt(double y) {
  if (!theme_) return std::nullopt;
  const bool known = rowExtent_ && std::isfinite(*rowExtent_) && *rowExtent_ > 0;
  const double rowH = known ? *rowExtent_ : theme_->itemHeight + theme_->rowPadding.vertical();
  const double header = state().headerVisible == true ? headerHeight_.value_or(theme_->headerHeight) : 0;
  // Written as a negation so that NaN is turned away too, along with positions on the header.
  if (!(y - header >= 0)) return std::nullopt;
  return static_cast<std::int64_t>(std::floor((y - header + verticalOffset()) / rowH));
}

void TreeImpl::sendItemDrop(std::optional<std::int64_t> itemId, tk::Offset local) {
  const auto& target = state().dropTargetId;
  if (!target) return;
  VDropTarget dropTarget;
  dropTarget.id = *target;
  VEvent drop;
  drop.x = static_cast<std::int64_t>(std::llround(local.dx));
  drop.y = static_cast<std::int64_t>(std::llround(local.dy));
  // An id of 0 means no item, so the event then goes out without one and carries just the
  // position.
  if (itemId && *itemId != 0) drop.itemId = *itemId;
  WidgetSwt::sendEvent(dropTarget, channel::kDropDrop, &drop);
}

}  // namespace kestrel
