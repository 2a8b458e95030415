// One row of a Tree: the live state of a TreeItem and what it knows of its
// tree.
//
// The tree builds each visible row as a TreeItemSwtWrapper, which publishes
// a TreeItemContext (depth, CHECK, the tree's widget, model, state and font,
// the selection, tree focus) through a TreeItemContextProvider around the
// item's live widget. TreeItemImpl turns the item into the row: indentation,
// expander (a spinner while the host is asked to expand), check box, icon
// and one text cell per column in display order, with the tree theme's
// colours, paddings, borders, selection outline and focus ring. A row built
// on its own (outside a tree) shows its icon and text; in nested mode a row
// also shows its expanded children below itself.
//
// The rows rebuild from their scope only when depth, CHECK, tree focus or
// the selection's membership changes; a new content width of the tree lays
// them out again without a build (TreeRowWidth). Pointer input, drag and
// the host-painted layer of owner-drawn rows wrap the row box from
// tree_item_interaction.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/families/tree/tree_row_layout.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TreeImpl;

using TreeItemList = std::vector<std::shared_ptr<VTreeItem>>;

// What one row knows of its tree. `selection` is the tree model's selection
// when the context was made (null: absent).
struct TreeItemContext {
  std::int64_t depth = 0;
  std::optional<bool> checkable;
  std::shared_ptr<const TreeSwt> tree;
  std::shared_ptr<VTree> treeModel;
  TreeImpl* treeState = nullptr;
  std::shared_ptr<VFont> treeFont;
  std::shared_ptr<const TreeItemList> selection;
  bool renderChildItems = true;
  bool treeFocused = false;

  // The nearest provider's context (the caller depends on it), or null.
  static const TreeItemContext* of(tk::BuildContext& context);
  // Depth, CHECK, tree focus or the selection's membership differ.
  bool differsForRows(const TreeItemContext& other) const;
};

// Publishes a TreeItemContext to the row below it. The selection comes from
// the tree model, the focus from the tree state's focus node.
class TreeItemContextProvider final : public tk::InheritedWidget {
 public:
  TreeItemContextProvider(tk::WidgetPtr child, std::optional<bool> checkStyle, std::int64_t depth,
                          std::shared_ptr<const TreeSwt> tree, std::shared_ptr<VTree> treeModel,
                          std::shared_ptr<VFont> treeFont, TreeImpl* treeState, bool renderChildItems = true);
  // A context made elsewhere (tests, nested rows that carry one).
  TreeItemContextProvider(TreeItemContext context, tk::WidgetPtr child);
  bool updateShouldNotify(const tk::InheritedWidget& oldWidget) const override;

  const TreeItemContext context;
};

// The row widget of one flat row: the item's live widget, keyed
// "tree_item_<id>", under a provider with renderChildItems false. `tree` is
// the tree's live widget (its element's widgetPtr).
class TreeItemSwtWrapper final : public tk::StatelessWidget {
 public:
  TreeItemSwtWrapper(std::shared_ptr<VTreeItem> item, std::int64_t depth, std::optional<bool> checkStyle,
                     std::shared_ptr<const TreeSwt> tree, std::shared_ptr<VTree> treeModel, TreeImpl* treeState,
                     std::shared_ptr<VFont> treeFont, tk::KeyPtr key = nullptr);
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  // "tree_item_" followed by the id.
  static tk::KeyPtr rowKey(std::int64_t itemId);

  const std::shared_ptr<VTreeItem> item;
  const std::int64_t depth;
  const std::optional<bool> checkStyle;
  const std::shared_ptr<const TreeSwt> tree;
  const std::shared_ptr<VTree> treeModel;
  TreeImpl* const treeState;
  const std::shared_ptr<VFont> treeFont;
};

// What the interaction layers take from a row's build.
struct TreeRowFacts {
  std::int64_t itemId = 0;
  bool enabled = true;
  bool expanded = false;
  bool hasChildren = false;
  bool selected = false;
  bool multiColumn = false;
  // The expander's horizontal span in the row box: [start, end).
  double expanderStart = 0;
  double expanderEnd = 0;
  // The row colour over the tree's ground, without the hover look (the
  // ground handed to the host-painted layer).
  tk::Color ground = 0;
  // The row colour with its corners (square in multi-column trees).
  tk::BoxDecoration overlayDecoration;
  double minTextContrast = 4.5;
};

class TreeItemImpl : public WidgetSwtStateOf<TreeItemSwt, VTreeItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // The item's own update, then the tree hears of it: content, structure
  // (expanded, children) and the answer to a pending expand.
  void setValue(const VWidget& current) override;
  void dispose() override;

  const std::optional<TreeItemContext>& itemContext() const { return context_; }
  // The row's ground from the last build (row colour over the tree's).
  std::optional<tk::Color> rowGround() const { return rowGround_; }

  // The full row inside a tree: the item row with its layers, then its
  // children in nested mode.
  tk::WidgetPtr buildTreeItemContent(tk::BuildContext& context, const TreeThemeExtension& theme);
  // The child rows of nested mode.
  std::vector<tk::WidgetPtr> buildChildItems();

  // The item's text cells: `texts`, else `text` alone.
  static std::vector<std::optional<std::u16string>> columnTexts(const VTreeItem& item);
  // The first cell's text: `text`, else the first column text.
  static std::u16string firstCellText(const VTreeItem& item);

  // The row's computed look (tree_item.cpp).
  struct RowLook;

 private:
  tk::WidgetPtr buildStandalone(tk::BuildContext& context, const TreeThemeExtension& theme);
  tk::WidgetPtr buildItemRow(const RowLook& look);
  static tk::EdgeInsets rowPadding(const TreeThemeExtension& theme, bool multiColumn, bool hasColumns);
  tk::Border buildItemRowBorder(const RowLook& look) const;
  tk::WidgetPtr buildRowWithColumns(const RowLook& look);
  tk::WidgetPtr buildOtherColumns(const RowLook& look);
  tk::WidgetPtr buildColumnCell(const RowLook& look, std::int64_t index);
  std::u16string getColumnText(const RowLook& look, std::int64_t index) const;
  tk::WidgetPtr buildTextContent(const RowLook& look);
  tk::WidgetPtr buildItemPrefix(const RowLook& look);
  tk::WidgetPtr buildExpander(const RowLook& look);
  tk::WidgetPtr buildCheckbox(const RowLook& look);
  tk::WidgetPtr buildCellText(const RowLook& look, const tk::EdgeInsets& padding, std::optional<std::int64_t> alignment,
                              std::int64_t index, const std::u16string& text, bool hasMultiColumn = false);
  static tk::WidgetPtr buildItemIcon(const TreeThemeExtension& theme, bool enabled, bool selected,
                                     const std::shared_ptr<VImage>& image);
  std::shared_ptr<VImage> treeColumnImage();
  bool overlayPaints(const OptionalList<std::int64_t>& columns, std::int64_t index);
  void registerWithTree();
  void leaveTree();

  std::optional<TreeItemContext> context_;
  std::optional<tk::Color> rowGround_;
  // The tree this row last registered with (held weakly: a row may outlive
  // its tree while its element moves), and the item id then.
  TreeImpl* registeredTree_ = nullptr;
  std::weak_ptr<tk::State> registeredLife_;
  std::int64_t registeredId_ = 0;

  // ---- interaction (tree_item_interaction.cpp, tpress) ----
 public:
  // The row box inside the hover, context-menu, press and tap layers.
  tk::WidgetPtr wrapRowInteraction(tk::WidgetPtr rowBox, const TreeRowFacts& facts);
  // The check box inside its own press layers.
  tk::WidgetPtr wrapCheckboxInteraction(tk::WidgetPtr checkbox, const TreeRowFacts& facts);
  // The check box was clicked (the wrapper's toggle).
  void checkboxClicked(const TreeRowFacts& facts);
  // The row (with its host-painted layer) as a drag source.
  tk::WidgetPtr wrapItemForDrag(tk::WidgetPtr row);
  // The row in a clipped layer, over the host-painted layer when it is owner-drawn.
  tk::WidgetPtr withOwnerDrawOverlay(tk::WidgetPtr row, const TreeRowFacts& facts);
  bool hovered() const { return hovered_; }
  const TreeRowFacts& rowFacts() const { return facts_; }

 private:
  // The row's event record on the tree: its visible index, its id and the
  // theme's default geometry.
  VEvent createEvent(std::optional<std::int64_t> detail = std::nullopt,
                     std::optional<std::int64_t> stateMask = std::nullopt);
  VEvent withTreeSelection(VEvent event);
  void selectRow(TreeImpl& tree, bool shift, bool toggle);
  void onPrimaryPointerDown(const tk::PointerEvent& press);
  void primaryPress(tk::Offset local, tk::Micros timeStamp);
  void onTap();
  void toggleExpand(bool expanded);
  void sendStartEditing();
  tk::WidgetPtr notingContextMenuPress(tk::WidgetPtr child);
  void onMenuPointerDown(const tk::PointerEvent& press);
  void onMenuPointerUp(const tk::PointerEvent& release);
  void selectForContextMenu(std::int64_t button);
  void forgetPendingMenuPress();
  void openContextMenu();
  void setHovered(bool hovered);
  void selectBeforeDrag();
  // The tree's model (the state's current one, else the context's).
  const VTree* eventTree();
  void sendOnTree(std::int64_t channel, const VEvent& event);

  bool hovered_ = false;
  std::optional<tk::Offset> lastPressLocal_;
  std::optional<tk::Offset> lastPressGlobal_;
  std::optional<std::int64_t> menuPressPointer_;
  std::optional<tk::Offset> menuPressOrigin_;
  std::optional<std::int64_t> menuTriggerPointer_;
  bool checkboxPressed_ = false;
  bool selectOnTap_ = false;
  // The tree holds this row's context-menu hook, not run yet.
  bool pendingMenuPressSet_ = false;
  // The facts of the last build, read by the handlers that run later.
  TreeRowFacts facts_;
  tk::Lifetime interactionLife_;
  // ---- end interaction ----
};

}  // namespace kestrel
