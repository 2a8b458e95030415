// The SWT Tree: the host's items shown as one flat list of equally high
// rows (an item, then the rows of its children while it is expanded, depth
// first), under an optional header of columns.
//
// TreeImpl is the hub the rows, the header cells and the keyboard call: it
// keeps the visible rows in a flat row index (a counted, balanced structure
// over the visible pre-order, updated in place from the items a host change
// names), caches row widgets by row identity, fetches the children of
// expanded items of VIRTUAL trees as they come near the view (SetData 89),
// expands and collapses on input (at once, or waiting for the host when it
// listens for Expand), and reports scrolling (84) and focus (38, 39).
//
// No lookup walks the whole tree: row i, an item's row, the rows still to
// fetch, the rows whose selection changed and Shift ranges are answered by
// the index in O(log n) or O(changed). Only the rows near the viewport are
// built and kept.
//
// The work is split over files, each with its block below: tree_tessel.cpp
// (state, model updates, rows, lazy children, expansion, reports),
// tree_view.cpp (the layout-time view, content area, drops), tree_keys.cpp
// (keyboard and selection), tree_header.cpp (columns and header).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/drop_row_feedback.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/families/tree/flat_row_index.h"
#include "kestrel/src/families/tree/tree_column_widths.h"
#include "kestrel/src/families/tree/tree_content_width.h"
#include "kestrel/src/families/tree/tree_row_layout.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"
#include "kestrel/src/test_channels/test_registries.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

namespace swt {
// kHScroll, kVScroll and kNoFocus are the composites'.
inline constexpr std::int64_t kTreeMulti = 0x2;
inline constexpr std::int64_t kTreeCheck = 0x20;
inline constexpr std::int64_t kTreeVirtual = 0x10000000;
}  // namespace swt

class TreeItemImpl;
class TreeColumnImpl;

// What a cached row widget was built for; the item compares by identity.
struct RowKey {
  const VTreeItem* item = nullptr;
  std::int64_t depth = 0;
  std::int64_t epoch = 0;
  bool selected = false;
  bool nextSelected = false;
  bool treeFocused = false;
  bool operator==(const RowKey&) const = default;
};

// ---- scope values of the columns (defined in tree_header.cpp) ----

// The effective column widths in model order, none without columns.
class TreeEffectiveColumnWidthsProvider final : public tk::InheritedWidget {
 public:
  TreeEffectiveColumnWidthsProvider(std::optional<std::vector<double>> widths, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), widths(std::move(widths)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static std::optional<std::vector<double>> of(tk::BuildContext& context);
  const std::optional<std::vector<double>> widths;
};

// Whether the header cell's column is the last in display order.
class TreeColumnIsLastProvider final : public tk::InheritedWidget {
 public:
  TreeColumnIsLastProvider(bool isLast, tk::WidgetPtr child) : InheritedWidget(std::move(child)), isLast(isLast) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static bool of(tk::BuildContext& context);
  const bool isLast;
};

// Whether the tree has more than one column.
class TreeHasMultiColumnProvider final : public tk::InheritedWidget {
 public:
  TreeHasMultiColumnProvider(bool multiColumn, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), multiColumn(multiColumn) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static bool of(tk::BuildContext& context);
  const bool multiColumn;
};

// The model's linesVisible (absent counts as false).
class TreeLinesVisibleProvider final : public tk::InheritedWidget {
 public:
  TreeLinesVisibleProvider(bool linesVisible, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), linesVisible(linesVisible) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static bool of(tk::BuildContext& context);
  const bool linesVisible;
};

// What one header cell needs of the tree: its sort direction, the host's
// header foreground and the drop-index callback of a dragged cell (a new
// callback alone tells no dependant).
class TreeHeaderCellProvider final : public tk::InheritedWidget {
 public:
  using DropIndexAt = std::function<std::int64_t(tk::Offset globalPoint)>;
  TreeHeaderCellProvider(std::int64_t sortDirection, std::optional<tk::Color> headerForeground, DropIndexAt dropIndexAt,
                         tk::WidgetPtr child)
      : InheritedWidget(std::move(child)),
        sortDirection(sortDirection),
        headerForeground(headerForeground),
        dropIndexAt(std::move(dropIndexAt)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static const TreeHeaderCellProvider* of(tk::BuildContext& context);
  const std::int64_t sortDirection;
  const std::optional<tk::Color> headerForeground;
  const DropIndexAt dropIndexAt;
};

class TreeImpl : public CompositeImplOf<TreeSwt, VTree> {
 public:
  using ItemPtr = std::shared_ptr<VTreeItem>;
  using Columns = std::vector<std::shared_ptr<VTreeColumn>>;

  TreeImpl();
  ~TreeImpl() override;

  // ---- life cycle (tree_tessel.cpp) ----
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void didChangeDependencies() override;
  void dispose() override;
  void setValue(const VWidget& current) override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Runs the context-menu hook a row noted at its press, then the control's.
  void handleMenuDetect(const tk::PointerEvent& press) override;
  tk::FocusNode* swtFocusNode() override { return &focusNode_; }
  void takeFocusOnPress() override {}
  // The tree wraps itself for drops (wrapTreeForDrop); rows are the drag sources.
  bool wrapsDnd() const override { return false; }

  // ---- model reads (tree_tessel.cpp) ----
  // The model's top-level items; an empty list when absent (never copied).
  const std::vector<ItemPtr>& topItems();
  bool hasStyle(std::int64_t bit);
  bool isVirtual() { return hasStyle(swt::kTreeVirtual); }
  // Input (selection, expansion, focus) needs `enabled` exactly true.
  bool enabledForInput();
  // Rows count an absent `enabled` as enabled.
  bool enabledForRows();

  // ---- state of the last build, read by rows, header, keys and tests ----
  const std::shared_ptr<const TreeThemeExtension>& theme() const { return theme_; }
  const std::optional<double>& rowExtent() const { return rowExtent_; }
  const std::optional<double>& headerHeight() const { return headerHeight_; }
  const TreeContentWidthPtr& contentWidthNotifier() const { return contentWidthNotifier_; }
  const std::shared_ptr<tk::ScrollController>& verticalScroll() const { return verticalScroll_; }
  const std::shared_ptr<tk::ScrollController>& horizontalScroll() const { return horizontalScroll_; }
  const std::shared_ptr<DropRowFeedback>& dropFeedback() const { return dropFeedback_; }
  tk::FocusNode& focusNode() { return focusNode_; }
  bool treeFocused() const;
  const std::string& testTreeKey() const { return testTreeKey_; }
  const tk::GlobalKeyPtr& rowsKey() const { return rowsKey_; }
  std::int64_t rowEpoch() const { return rowEpoch_; }
  const std::set<std::int64_t>& selectedIds() const { return selectedIds_; }
  const std::vector<MoreRows>& moreRows() const { return moreRows_; }
  // How many row widgets the builds made (not taken from the cache).
  std::int64_t rowWidgetsMade() const { return rowWidgetsMade_; }
  std::size_t cachedRowWidgets() const { return rowWidgets_.size(); }
  // The rows the last selection-only host change marked for rebuild.
  const std::set<std::int64_t>& lastReselected() const { return lastReselected_; }

  // The rebuild request: marks the rows dirty (unless a selection-only host
  // change is applied) and asks for new row widgets (unless a change an item
  // model reported is applied), then runs `body` and rebuilds.
  void rebuildTree(const std::function<void()>& body);

  // ---- rows on screen and clicks ----
  tk::Element& rowShown(std::int64_t id, tk::Element& element);
  void rowGone(std::int64_t id, const tk::Element& element);
  int registerRowTap(std::int64_t id, std::optional<tk::Micros> at);
  // The one-shot hook a row sets at a context-menu press.
  void setPendingMenuPress(std::function<void()> hook) { pendingMenuPress_ = std::move(hook); }
  const std::function<void()>& pendingMenuPress() const { return pendingMenuPress_; }

  // ---- called by TreeItemImpl.setValue ----
  void itemContentChanged(std::int64_t itemId);
  void itemStructureChanged(std::int64_t itemId);
  void expandAnswered(std::int64_t itemId);

  // ---- lookups, answered by the flat row index ----
  // The first item with the id in pre-order over all loaded items.
  ItemPtr findTreeItemById(std::int64_t id);
  // The item's visible row, -1 when not visible.
  std::int64_t findItemIndex(std::int64_t id);
  TreeItemSearchResult findFlatIndexForItem(std::int64_t id);
  std::optional<std::int64_t> lastFlatRow(std::int64_t id);
  ItemPtr getItemAtFlatIndex(std::int64_t index);
  std::int64_t visibleRowCount();
  std::optional<FlatTreeItem> flatRowAt(std::int64_t index);
  // Neighbours in the visible order; none past the ends or for an item
  // that is not visible.
  ItemPtr nextVisibleItem(std::int64_t id);
  ItemPtr previousVisibleItem(std::int64_t id);
  ItemPtr firstVisibleItem();
  ItemPtr lastVisibleItem();
  // The parent of the first item with the id; none for top-level items.
  std::optional<std::int64_t> parentItemId(std::int64_t id);
  // The visible items from row a to row b, both included, in row order.
  std::vector<ItemPtr> getItemsInRange(std::int64_t a, std::int64_t b);
  // Every VTreeItem of the model, depth first, collapsed ones too.
  std::vector<ItemPtr> collectAllTreeItems();
  // The columns in model order: `columns`, then column models among the items, each once.
  const Columns& getTreeColumns();

  // ---- expansion ----
  static bool hasChildItems(const VTreeItem& item);
  // True when the request was taken and the caller is to send the event.
  bool expandFromInput(std::int64_t id, bool expand);
  void requestExpand(const ItemPtr& item, bool expand);
  void sendExpandCollapseEvent(const VTreeItem& item, bool expand);
  void expandSubtree(const ItemPtr& item);
  bool isExpandAwaitingJava(std::int64_t id) const { return expandAwaiting_.contains(id); }

  // ---- events and reports ----
  VEvent createDefaultEvent(std::int64_t id);
  void reportScrollOffset();
  void requestVisibleChildren();
  void takeFocusOnRowsPress(const tk::PointerEvent& press);
  void focusChanged(bool focused);
  // The multi-selection update of Ctrl (toggle) and Shift (range) presses and keys.
  void handleMultiSelection(const ItemPtr& item, std::int64_t index, bool toggle, bool shift);

  // ---- scrolling ----
  std::optional<double> rowTop(std::int64_t id);
  void jumpVertically(double offset);
  void scrollToTopItem();
  void scrollToTopItemAfterLayout();
  double verticalOffset() const;
  double horizontalOffset() const;

  // ---- view (tree_view.cpp) ----
  tk::WidgetPtr createTreeView(tk::BuildContext& context);
  tk::WidgetPtr buildFlatTreeItemWidget(tk::BuildContext& context, std::int64_t index);
  double rowHeight(tk::BuildContext& context, const TreeThemeExtension& theme, bool multiColumn);
  std::optional<double> calculateTotalWidth(bool hScroll, const Columns& columns, const TreeThemeExtension& theme,
                                            const std::optional<std::vector<double>>& effectiveWidths,
                                            double availableWidth);
  tk::WidgetPtr wrapTreeForDrop(tk::WidgetPtr view);
  void sendItemDrop(std::optional<std::int64_t> itemId, tk::Offset local);
  std::optional<std::int64_t> flatIndexAt(double y);
  std::int64_t resolveItemId(tk::Offset global);

  // ---- keys (tree_keys.cpp, tkeys) ----
  tk::KeyEventResult handleKeyEvent(tk::FocusNode& node, const tk::KeyEvent& event);
  void handleTreeItemSelection(std::int64_t id, bool toggle = false, bool isShiftPressed = false,
                               bool notifyJava = true);
  VEvent withSelection(VEvent event);
  void selectByKey(std::int64_t id, bool toggle = false, bool isShiftPressed = false);
  void revealRow(std::int64_t id);
  void handleSingleSelection(const ItemPtr& item);
  bool isMultiSelectionMode();
  std::optional<std::int64_t> findParentItemId(std::int64_t id);
  void navigateUp(bool ctrl, bool shift);
  void navigateDown(bool ctrl, bool shift);
  void navigateToFirst(bool ctrl, bool shift);
  void navigateToLast(bool ctrl, bool shift);
  void navigateLeft();
  void navigateRight();
  void handleSpaceKey();
  void sendDefaultSelectionOfSelected();
  void setSelectedExpanded(bool expand);
  bool selectByTyping(const std::optional<std::u16string>& character);
  bool isItemSelected(std::int64_t id);
  bool isNextItemSelected(std::int64_t id);
  std::int64_t selectedRowCount();
  // Tells the selection queries that the model's selection list was changed
  // in place or replaced outside a host change (a host change needs no call).
  void noteSelectionChanged() { ++localSelectionChanges_; }
  // ---- end of keys ----

  // ---- columns (tree_header.cpp, tcols) ----
  std::vector<double> computePreferredColumnWidths(tk::BuildContext& context, const Columns& columns,
                                                   const TreeThemeExtension& theme);
  // May set columnsTotalWidth_.
  std::vector<double> computeEffectiveColumnWidths(const Columns& columns, const std::vector<double>& preferred,
                                                   std::optional<double> available, const TreeThemeExtension& theme);
  double computeContentWidthWithoutColumns(tk::BuildContext& context, const TreeThemeExtension& theme);
  tk::WidgetPtr buildHeaderWithLines(const Columns& columns, const std::optional<std::vector<double>>& widths,
                                     const TreeThemeExtension& theme, bool multiColumn, tk::Color background,
                                     double width);
  std::vector<tk::WidgetPtr> buildColumnResizeHandles(const Columns& columns, const std::vector<double>& widths,
                                                      const std::vector<std::int64_t>& order,
                                                      const TreeThemeExtension& theme, double headerHeight);
  void updateColumnResize(const std::shared_ptr<VTreeColumn>& column, double dx);
  std::vector<std::int64_t> displayOrder();
  bool isLastShown(std::int64_t index);
  tk::WidgetPtr getWidgetForTreeColumn(const std::shared_ptr<VTreeColumn>& column, std::int64_t index);
  std::int64_t headerDropIndexAt(tk::Offset globalPoint);
  std::vector<tk::WidgetPtr> buildEditorOverlays();
  // Told of every item whose own fields a host change touched (its widths
  // may have changed), and of a change that may touch every item.
  void noteItemChanged(const VTreeItem& item);
  void noteAllItemsChanged();
  const std::optional<double>& columnsTotalWidth() const { return columnsTotalWidth_; }
  const std::optional<std::vector<double>>& headerColumnWidths() const { return headerColumnWidths_; }
  const tk::GlobalKeyPtr& headerRowKey() const { return headerRowKey_; }
  const std::optional<double>& contentWidthWithoutColumns() const { return contentWidthWithoutColumns_; }
  // The last content width of a column-less tree (reused while the rows are).
  const std::optional<double>& contentWidthCache() const { return contentWidthCache_; }
  const TreeColumnWidthIndex& columnWidthIndex() const { return columnWidthIndex_; }
  // ---- end of columns ----

  // ---- rows (tree_item.cpp, trows) ----
  // ---- end of rows ----

  // ---- interaction (tree_item_interaction.cpp, tpress) ----
  // ---- end of interaction ----

 protected:
  void rebuildWith(const std::function<void()>& body) override;

 private:
  friend class TreeItemImpl;
  friend class TreeColumnImpl;

  // ---- rows, lazy children, tests (tree_tessel.cpp) ----
  bool reusesItems();
  void refreshRows();
  void applyHostChange(const VWidget& current);
  bool reselectRows();
  void afterThisFrame(std::function<void()> step);
  std::vector<TaggedMap> testTreeItems();
  bool testExpandTreeItem(const std::string& identifier);
  ItemPtr findTreeItemByIdentifier(const std::string& identifier);
  VTree& mutableModel() { return static_cast<VTree&>(*stateModel()); }
  void markRowForRebuild(std::int64_t id, std::int64_t row);
  // The index of the current model, built anew when the model was replaced.
  FlatRowIndex& rows();
  // Tells the index of a change the host or the user made.
  void indexHostChange();
  void indexItemChanged(std::int64_t itemId);

  // ---- view (tree_view.cpp) ----
  tk::WidgetPtr buildTreeView(tk::BuildContext& context, const tk::BoxConstraints& constraints);
  tk::WidgetPtr buildContentWithEdgeGaps(tk::BuildContext& context, const Columns& columns,
                                         const TreeThemeExtension& theme, double width,
                                         const std::optional<std::vector<double>>& effectiveWidths, bool multiColumn,
                                         tk::Color background);
  tk::WidgetPtr buildListViewWithColumnLines(tk::BuildContext& context, const TreeThemeExtension& theme);
  tk::WidgetPtr horizontalScroller(tk::WidgetPtr content, double width);
  // Drops the cached row widgets of rows far from the view.
  void pruneRowWidgets();

  // ---- state (tree_tessel.cpp, tree_view.cpp) ----
  std::shared_ptr<const TreeThemeExtension> theme_;
  std::optional<double> scrollContentWidth_;
  bool horizontalScrollKept_ = false;
  std::optional<double> headerHeight_;
  std::optional<double> rowExtent_;
  TreeContentWidthPtr contentWidthNotifier_;
  std::optional<std::vector<ItemPtr>> localSelection_;
  std::optional<std::int64_t> anchorId_;
  std::shared_ptr<tk::ScrollController> horizontalScroll_;
  std::shared_ptr<tk::ScrollController> verticalScroll_;
  std::optional<tk::ListenerId> horizontalListener_;
  std::optional<tk::ListenerId> verticalListener_;
  tk::GlobalKeyPtr rowsKey_;
  tk::FocusNode focusNode_{"Tree"};
  std::function<void()> pendingMenuPress_;
  std::string testTreeKey_;
  TestTreeHandlePtr testTreeHandle_;
  bool rowsDirty_ = false;
  bool applyingSelectionOnly_ = false;
  std::unordered_map<std::int64_t, tk::Element*> rowElements_;
  bool applyingDescendantChange_ = false;
  bool forceNewRowEpoch_ = true;
  // The visible rows, kept in place from the items each change names.
  FlatRowIndex rowIndex_;
  // The model the index was built from (kept alive: the index reads its list).
  std::shared_ptr<VWidget> indexedModel_;
  std::optional<std::uint64_t> builtRowsVersion_;
  std::set<std::int64_t> lastReselected_;
  std::unordered_map<std::int64_t, std::pair<RowKey, tk::WidgetPtr>> rowWidgets_;
  std::int64_t rowEpoch_ = 0;
  std::set<std::int64_t> selectedIds_;
  struct ColumnsCache {
    const void* columns = nullptr;
    const void* items = nullptr;
    Columns found;
  };
  std::optional<ColumnsCache> columnsCache_;
  std::vector<MoreRows> moreRows_;
  std::set<std::int64_t> expandAwaiting_;
  DoubleTapDetector rowTaps_{5};
  bool focusFromRowPress_ = false;
  bool reportedFocus_ = false;
  std::shared_ptr<DropRowFeedback> dropFeedback_;
  std::int64_t reportedTop_ = 0;
  std::int64_t reportedLeft_ = 0;
  std::int64_t rowWidgetsMade_ = 0;
  tk::Lifetime life_;

  // ---- keys' fields (tkeys) ----
  // The type-ahead buffer and the selected-id set (tree_keys.cpp).
  struct KeysState;
  KeysState& keys();
  KeysState& selectionIndexed();
  ItemPtr currentItem();
  ItemPtr treeItemOf(const ItemPtr& item);
  void selectTarget(const ItemPtr& target, bool ctrl, bool shift);
  std::shared_ptr<KeysState> keys_;
  std::uint64_t localSelectionChanges_ = 0;
  // ---- end of keys' fields ----

  // ---- columns' fields (tcols) ----
  std::optional<double> contentWidthWithoutColumns_;
  std::optional<double> columnsTotalWidth_;
  std::optional<double> resizeWidth_;
  tk::GlobalKeyPtr headerRowKey_;
  std::optional<std::vector<double>> headerColumnWidths_;
  // Every item's cell widths and the widest per column, kept in step with
  // the items the host changes (noteItemChanged) between builds.
  TreeColumnWidthIndex columnWidthIndex_;
  std::vector<const VTreeItem*> widthChangedItems_;
  bool widthsNeedSync_ = false;
  // The visible rows' widths of a column-less tree, by item object.
  TreeContentWidthIndex contentWidthIndex_;
  std::optional<TreeColumnWidthInputs> textWidthInputs_;
  std::optional<double> contentWidthCache_;
  // ---- end of columns' fields ----

  // ---- rows' fields (trows) ----
  // ---- end of rows' fields ----

  // ---- interaction's fields (tpress) ----
  // ---- end of interaction's fields ----
};

// Editors are placed by the tree (buildEditorOverlays); a TreeCursor is a
// plain canvas whose focus node is the canvas's keyboard node.
class TreeEditorImpl : public NamedPlaceholder<TreeEditorSwt, VTreeEditor> {
 public:
  TreeEditorImpl() : NamedPlaceholder(u"TreeEditor") {}
};

class TreeCursorImpl : public CanvasImplOf<TreeCursorSwt, VTreeCursor> {};

}  // namespace kestrel
