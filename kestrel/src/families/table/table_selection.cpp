// Presses on rows, local selection, row drags, drops onto rows and the
// editor overlays of a Table.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/families/table/column_order.h"
#include "kestrel/src/families/table/table_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {

namespace {

constexpr tk::Color kEditorBorder = 0xFF2196F3;

// Tells of every press that lands outside its child, without taking it.
class OutsideTapRegion final : public tk::StatefulWidget {
 public:
  OutsideTapRegion(std::function<void()> onTapOutside, tk::WidgetPtr child)
      : onTapOutside(std::move(onTapOutside)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::function<void()> onTapOutside;
  const tk::WidgetPtr child;
};

class OutsideTapRegionState final : public tk::StateOf<OutsideTapRegion> {
 public:
  // The dispatcher is shared and outlives this state, so the route has to be removed in dispose. A
  // global route hears presses that never reach the child, which hit testing on the child could
  // not offer.
  void initState() override {
    route_ = tk::PointerDispatcher::instance().pointerRouter().addGlobalRoute(
        life_.guard([this](const tk::PointerEvent& event) { onPointer(event); }));
  }
  void dispose() override {
    if (route_) tk::PointerDispatcher::instance().pointerRouter().removeGlobalRoute(*route_);
    life_.end();
  }
  tk::WidgetPtr build(tk::BuildContext&) override { return widget().child; }

 private:
  // Only presses count, and only while the child has a laid-out box to compare with; if its
  // transform cannot be inverted, nothing is reported.
  void onPointer(const tk::PointerEvent& event) {
    if (!event.isDownLike() || !mounted()) return;
    auto* box = dynamic_cast<tk::RenderBox*>(context().renderObject());
    if (box == nullptr || !box->attached() || !box->hasSize()) return;
    const std::optional<tk::Matrix> inverse = box->getTransformTo(nullptr).invert();
    if (!inverse) return;
    const tk::Offset local = inverse->mapPoint(event.position);
    const tk::Size size = box->size();
    // The right and bottom edges belong to the outside: in a box 100 wide, x = 0 is inside and x =
    // 100 is not.
    const bool inside = local.dx >= 0 && local.dy >= 0 && local.dx < size.width && local.dy < size.height;
    if (!inside && widget().onTapOutside) widget().onTapOutside();
  }

  std::optional<tk::PointerRouteId> route_;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> OutsideTapRegion::createState() const { return std::make_unique<OutsideTapRegionState>(); }

}  // namespace

// ---- presses ----

bool TableImpl::forwardsMouseDownOf(const tk::PointerEvent& press) {
  // False only for the press a cell has claimed through takePress, so one press is not sent to the
  // host by both the cell and the table. With nothing taken yet, the answer is true.
  return !(takenPress_ && press.originalPtr() == takenPress_);
}

void TableImpl::takePress(const tk::PointerEvent& press) { takenPress_ = press.originalPtr(); }

// Returns the tap count; the cells treat a result of 2 as the double click.
int TableImpl::registerRowTap(std::int64_t row, std::optional<tk::Micros> timeStamp) {
  return rowTaps_.registerTap(timeStamp, row);
}

// ---- local selection ----

void TableImpl::selectLocally(std::int64_t row) {
  // All three changes happen inside the rebuild. The selection is replaced within the same model
  // object, so indexedModel_ is cleared along with it to have the model indexed again.
  rebuildWith([this, row] {
    anchorRow_ = row;
    static_cast<VTable&>(*stateModel()).selection = std::vector<std::int64_t>{row};
    indexedModel_ = nullptr;
  });
}

// Selects without telling the host, for callers that send their own mouse event; handleRowTap is
// the one that also sends Selection.
void TableImpl::selectRowLocally(std::int64_t row) {
  if (enabledForSelection()) selectLocally(row);
}

void TableImpl::handleRowTap(std::int64_t row) {
  if (!enabledForSelection()) return;
  selectLocally(row);
  VEvent event;
  event.segments = std::vector<std::int64_t>{row};
  widget().sendSelectionSelection(state(), event);
}

void TableImpl::handleRowDoubleTap(std::int64_t row) {
  if (!enabledForSelection()) return;
  // Selecting again is harmless after doubleClick has done so, and it keeps this method complete
  // for a caller that has not.
  selectLocally(row);
  VEvent event;
  event.segments = std::vector<std::int64_t>{row};
  event.stateMask = swt::kButton1;
  widget().sendSelectionDefaultSelection(state(), event);
}

// ---- row drags ----

tk::WidgetPtr TableImpl::wrapCellForRowDrag(tk::WidgetPtr cell, std::int64_t row) {
  // An unset dragSource counts as no drag source, and the cell comes back as it was.
  if (state().dragSource != true) return cell;
  const double opacity = theme_ ? theme_->dragOpacity : 0.85;
  const auto& bounds = state().bounds;
  // Opacity and width are copied into the feedback builder, so it does not read the table again
  // during the drag. The width falls back to 200 without bounds.
  const double width = bounds ? static_cast<double>(bounds->width) : 200;
  FeedbackBuilder feedback = [opacity, width](const tk::WidgetPtr& child) -> tk::WidgetPtr {
    tk::BoxDecoration raised;
    raised.boxShadow.push_back(tk::BoxShadow{0x33000000, {0, 1}, 2, 0});
    raised.boxShadow.push_back(tk::BoxShadow{0x24000000, {0, 2}, 2, 0});
    return tk::make<tk::Opacity>(
        opacity, tk::make<tk::SizedBox>(width, std::nullopt, tk::make<tk::DecoratedBox>(raised, child)));
  };
  DraggableOptions options;
  // The row is selected and Selection sent before the drag is detected, so the host already knows
  // which row is meant.
  options.beforeDragDetect = life_.guard([this, row] { handleRowTap(row); });
  return kestrel::wrapDraggable(
      std::move(cell), DndDragPayload{state().id, row}, [this] { return dragDetectPayload(); }, std::move(feedback),
      std::dynamic_pointer_cast<const VControl>(stateModel()), std::move(options));
}

// ---- drops onto rows ----

tk::WidgetPtr TableImpl::wrapTableForDrop(tk::WidgetPtr stack, std::int64_t rowCount) {
  DropTargetOptions options;
  options.resolveIndex = [this, rowCount](const DragDetails& details) -> std::int64_t {
    // The row count serves as the index for a place after the last row, and also as the answer
    // when the table has no usable box.
    std::int64_t index = rowCount;
    auto* box = mounted() ? dynamic_cast<tk::RenderBox*>(context().renderObject()) : nullptr;
    if (box != nullptr && box->attached() && box->hasSize()) {
      if (const std::optional<tk::Matrix> inverse = box->getTransformTo(nullptr).invert())
        index = rowIndexForLocalY(rowCount, inverse->mapPoint(details.position).dy);
    }
    // Resolving the index also moves the drop marker, and onLeave clears both the marker and the
    // last answer.
    dropFeedback_->hover(index);
    return index;
  };
  options.onAnswer = [this](const DndNegotiationState& answer) { dropFeedback_->answer(answer.feedback); };
  options.onLeave = [this] {
    dropFeedback_->hover(std::nullopt);
    dropFeedback_->answer(0);
  };
  DropHandler onDrop = [this, rowCount](const DndDragPayload&, std::optional<std::int64_t> index,
                                        std::optional<std::int64_t>,
                                        tk::Offset point) { sendRowDrop(index.value_or(rowCount), point); };
  return wrapDropTarget(std::move(stack), std::move(onDrop), state(), std::move(options));
}

std::int64_t TableImpl::rowIndexForLocalY(std::int64_t rowCount, double y) {
  // The comparisons here are negated on purpose of their effect on NaN: each one sends it to a
  // bounded answer instead of into the integer cast.
  if (!rowHeight_ || !std::isfinite(*rowHeight_) || !(*rowHeight_ > 0)) return rowCount;
  const double inBody = y - bodyTop_.value_or(0);
  // Positions above the body, such as over the header, count as the first row.
  if (!(inBody >= 0)) return 0;
  // With a body top of 24, rows of 20 and a scroll offset of 50, y = 44 gives (20 + 50) / 20 =
  // 3.5, hence row 3. The lower bound below covers a negative scroll offset.
  const double row = std::floor((inBody + verticalScrollOffset()) / *rowHeight_);
  if (!(row < static_cast<double>(rowCount))) return rowCount;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(row));
}

void TableImpl::sendRowDrop(std::int64_t index, tk::Offset point) {
  const auto& target = state().dropTargetId;
  if (!target) return;
  // The event is addressed to the drop target and not the table, so a bare model carrying just the
  // target's id is enough.
  VDropTarget dropTarget;
  dropTarget.id = *target;
  VEvent drop;
  drop.index = index;
  drop.x = static_cast<std::int64_t>(std::llround(point.dx));
  drop.y = static_cast<std::int64_t>(std::llround(point.dy));
  WidgetSwt::sendEvent(dropTarget, channel::kDropDrop, &drop);
}

// ---- editors ----

std::optional<std::int64_t> TableImpl::rowOfItem(std::int64_t itemId) {
  // indexModel comes first, because the map is filled here only when empty and a filled one is
  // taken as it stands.
  indexModel();
  const auto& items = getItems();
  if (rowByItemId_.empty() && !items.empty()) {
    rowByItemId_.reserve(items.size());
    // The first row of an id wins, as a search from the top would find it.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i]) rowByItemId_.emplace(items[i]->id, static_cast<std::int64_t>(i));
    }
  }
  const auto found = rowByItemId_.find(itemId);
  if (found == rowByItemId_.end()) return std::nullopt;
  return found->second;
}

std::vector<tk::WidgetPtr> TableImpl::buildEditorOverlays(const TableThemeExtension& theme) {
  const VTable& model = state();
  if (!model.editors || model.editors->empty()) return {};
  // Rows are placed by this height alone: row 2 at height 20, with a band of 25 and a scroll
  // offset of 10, has its top at 40 + 25 - 10 = 55.
  const double r = calculateRowHeight(bodyTextStyle_.value_or(theme.cellTextStyle), theme);
  const double lineWidth = model.linesVisible.value_or(false) ? theme.linesWidth : 0;
  const double border = frameBorderWidth(theme);
  double band = border;
  if (model.headerVisible.value_or(false)) {
    band = bodyTop_.value_or(border);  // frame + header height + header border
  }
  const auto& columns = getColumns();
  const auto count = static_cast<std::int64_t>(columns.size());
  std::vector<tk::WidgetPtr> overlays;
  for (const auto& editor : *model.editors) {
    // An editor without a control or an item, or whose item is not in the table, gets no overlay.
    if (!editor || !editor->editor || !editor->item) continue;
    const std::optional<std::int64_t> row = rowOfItem(editor->item->id);
    if (!row) continue;
    const std::int64_t column = editor->column.value_or(0);
    // These values hold when the column is out of range or has no laid-out width: the editor then
    // starts at the frame and takes the table's width.
    double width = model.bounds ? static_cast<double>(model.bounds->width) : 200;
    double left = border;
    if (count > 0 && columnWidths_ && column >= 0 && column < count) {
      const std::vector<double> fixed = fixedColumnWidths(count);
      const std::vector<std::int64_t> order = displayOrder();
      const std::vector<double> lefts = column_order::columnLefts(fixed, order);
      // Each column shown before this one adds a grid line. With order 1, 0 and widths 80 and 100,
      // column 0 has left 100 and position 1; a line of 1, a scroll offset of 30 and a border of 1
      // put it at 100 + 1 - 30 + 1 = 72.
      const auto position = std::find(order.begin(), order.end(), column) - order.begin();
      left = lefts[static_cast<std::size_t>(column)] + static_cast<double>(position) * lineWidth -
             horizontalScrollOffset() + border;
      if (const auto fixedWidth = columnWidthAt(column)) width = *fixedWidth;
    }
    const double top = static_cast<double>(*row) * r + band - verticalScrollOffset();
    const std::int64_t controlId = editor->editor->id;

    tk::BoxDecoration frame;
    frame.border = tk::Border::all(kEditorBorder, 1);
    // The white ground hides the cell beneath, and the border on top ignores the pointer so that
    // presses reach the control.
    tk::WidgetPtr shown = tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
        tk::make<tk::ColoredBox>(0xFFFFFFFF, mapWidgetFromValue(editor->editor)),
        tk::Positioned::fill(tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(frame, nullptr)))});
    // This node cannot take focus itself; it is there to follow focus within the editor and keep
    // focusedEditors_ up to date for releaseEditorOnOutsideTap.
    tk::FocusOptions focus;
    focus.debugLabel = "TableEditor";
    focus.canRequestFocus = false;
    focus.skipTraversal = true;
    focus.onFocusChange = life_.guard([this, controlId](bool has) {
      if (has) {
        focusedEditors_.insert(controlId);
      } else {
        focusedEditors_.erase(controlId);
      }
    });
    shown = tk::make<tk::Focus>(std::move(focus), std::move(shown));
    shown = tk::make<OutsideTapRegion>(life_.guard([this, controlId] { releaseEditorOnOutsideTap(controlId); }),
                                       std::move(shown));
    // The key is the editor's id, so a different editor arriving at this place does not inherit
    // the old one's state.
    overlays.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{left, top, std::nullopt, std::nullopt, width, r},
        tk::make<tk::KeyedSubtree>(std::move(shown), tk::make<tk::ValueKey<std::int64_t>>(editor->id))));
  }
  return overlays;
}

void TableImpl::releaseEditorOnOutsideTap(std::int64_t controlId) {
  // Every overlay hears each press outside itself, so without this test an editor that lacks focus
  // would take it from some other control.
  if (!focusedEditors_.contains(controlId)) return;
  if (tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus()) primary->unfocus();
}

}  // namespace kestrel
