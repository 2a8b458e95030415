/*
 * Builds the widget row of one tree item and keeps the owning tree state informed about it. A
 * wrapper places the item under an inherited context; the item's build copies that context,
 * registers the row with the tree, gathers colours, sizes and flags into one RowLook and passes it
 * to the helpers for prefix, cells and border. Value changes arrive through setValue, which
 * reports them to the tree only while the row is registered there. Nested children are built by
 * wrapping them in a context one level deeper, so the same build runs again for them. An item
 * without a context gets a plain icon and text row instead.
 */
#include "kestrel/src/families/tree/tree_item.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/table/async_image.h"
#include "kestrel/src/families/table/column_order.h"
#include "kestrel/src/families/table/table_checkbox.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/models/list_entries.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/tree_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// Field numbers of a TreeItem change that matter to the tree.
constexpr std::int64_t kExpandedField = 6147;
constexpr std::int64_t kItemsField = 6155;
constexpr tk::Color kTransparent = 0;

// An absent list holds nothing, so the answer is then false.
bool contains(const OptionalList<std::int64_t>& list, std::int64_t value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

std::string idText(std::int64_t id) { return std::to_string(id); }

tk::KeyPtr textKey(std::string text) { return tk::make<tk::ValueKey<std::string>>(std::move(text)); }

// A width set on the column is taken as it stands; only the theme's default is rounded, so a
// default of 90.4 gives 90.
double columnWidthOf(const VTreeColumn& column, const TreeThemeExtension& theme) {
  return column.width ? static_cast<double>(*column.width) : std::round(theme.defaultColumnWidth);
}

// Compares two lists by item id, not by pointer or order: [1, 2] equals [2, 1]. A null list counts
// as an empty one.
bool sameMembers(const TreeItemList* a, const TreeItemList* b) {
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  if (na == 0 || a == b) return true;
  // Most updates keep the order: equal ids in step need no set.
  bool inStep = true;
  for (std::size_t i = 0; i < na && inStep; ++i) {
    const auto& x = (*a)[i];
    const auto& y = (*b)[i];
    // A null entry reads as id 0, so the second test is what tells it from a real item whose id is
    // 0.
    inStep = (x ? x->id : 0) == (y ? y->id : 0) && static_cast<bool>(x) == static_cast<bool>(y);
  }
  if (inStep) return true;
  // Reached when the lengths match but the order does not. Null entries are left out of both sets.
  std::unordered_set<std::int64_t> left, right;
  for (const auto& x : *a)
    if (x) left.insert(x->id);
  for (const auto& y : *b)
    if (y) right.insert(y->id);
  return left == right;
}

// The chevron of an expander: down when expanded, right when collapsed.
class ChevronPainter final : public tk::CustomPainter {
 public:
  ChevronPainter(bool down, tk::Color color) : down_(down), color_(color) {}
  // The glyph is scaled to the shorter side and centred. In a 16 by 16 box a is 4 and b is 2, so
  // the open-down chevron runs from (4, 6) through (8, 10) to (12, 6), with a pen 2 wide. The pen
  // never gets thinner than 1.5.
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double s = std::min(size.width, size.height);
    const tk::Offset c{size.width / 2, size.height / 2};
    const double a = s * 0.25, b = s * 0.125;
    tk::Path p;
    if (down_) {
      p.moveTo(c.dx - a, c.dy - b);
      p.lineTo(c.dx, c.dy + b);
      p.lineTo(c.dx + a, c.dy - b);
    } else {
      p.moveTo(c.dx - b, c.dy - a);
      p.lineTo(c.dx + b, c.dy);
      p.lineTo(c.dx - b, c.dy + a);
    }
    tk::Paint pen = tk::Paint::stroke(color_, std::max(1.5, s / 8));
    pen.strokeCap = tk::StrokeCap::round;
    pen.strokeJoin = tk::StrokeJoin::round;
    canvas.drawPath(p, pen);
  }
  // The cast expects the old painter to be of this class too; buildExpander gives its CustomPaint
  // no other kind.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const ChevronPainter&>(old);
    return o.down_ != down_ || o.color_ != color_;
  }

 private:
  bool down_;
  tk::Color color_;
};

}  // namespace

// Everything one build of the row works from.
struct TreeItemImpl::RowLook {
  // The raw pointers are borrowed for the length of one build. A callback that can run later must
  // not hold them, which is why the check box handler captures a copy of the facts and a weak
  // reference to the state.
  tk::BuildContext* context = nullptr;
  const TreeThemeExtension* theme = nullptr;
  TreeImpl* tree = nullptr;
  std::int64_t itemId = 0;
  std::int64_t depth = 0;
  std::u16string text;
  std::vector<std::optional<std::u16string>> texts;
  bool expanded = false;
  bool checked = false;
  bool grayed = false;
  bool hasChildren = false;
  bool checkable = false;
  // Null when the item has no image for the first column, or when the owner-drawn overlay paints
  // it. The prefix and the lead width of the first cell both test this field, so they agree on
  // whether an icon takes up room.
  std::shared_ptr<VImage> leadImage;
  bool selected = false;
  bool nextSelected = false;
  bool enabled = true;
  bool hoverLook = false;
  bool treeFocused = false;
  // The row colour may be partly see-through; ground is the colour it is blended over to find what
  // the text really stands on.
  tk::Color rowColor = 0;
  tk::Color ground = 0;
  tk::Color textColor = 0;
  TreeImpl::Columns columns;
  // True from two columns on, while hasColumns() is already true with one. A single-column tree
  // thus uses the cell layout but keeps the plain row's colours, height and round corners.
  bool multiColumn = false;
  double rowHeight = 0;
  // Stays unset when the tree has no columns and no effective widths are provided.
  std::optional<double> fallbackWidth;
  std::optional<std::vector<double>> effectiveWidths;
  const VTree* treeModel = nullptr;
  // Filled in before the row is built, because the interaction wrappers and the owner-draw overlay
  // take it from here.
  TreeRowFacts facts;

  bool hasColumns() const { return !columns.empty(); }
};

// ---- context ----

const TreeItemContext* TreeItemContext::of(tk::BuildContext& context) {
  // This lookup also subscribes the caller: it is rebuilt when the provider reports a difference.
  // The result points into the provider widget, so build copies it rather than keeping the
  // pointer.
  const auto* provider = context.dependOnInheritedWidgetOfExactType<TreeItemContextProvider>();
  return provider == nullptr ? nullptr : &provider->context;
}

// Decides whether dependent rows rebuild when a new context replaces the old. Only these four
// values count; a change of the tree model, the font or the tree state alone does not notify. A
// further context value that rows come to rely on has to be compared here as well, or they keep
// showing the old one.
bool TreeItemContext::differsForRows(const TreeItemContext& other) const {
  return depth != other.depth || checkable != other.checkable || treeFocused != other.treeFocused ||
         !sameMembers(selection.get(), other.selection.get());
}

namespace {

TreeItemContext makeContext(std::optional<bool> checkStyle, std::int64_t depth, std::shared_ptr<const TreeSwt> tree,
                            std::shared_ptr<VTree> treeModel, std::shared_ptr<VFont> treeFont, TreeImpl* treeState,
                            bool renderChildItems) {
  TreeItemContext context;
  context.depth = depth;
  context.checkable = checkStyle;
  context.tree = std::move(tree);
  // Must run before treeModel is moved away below. The list is copied so that differsForRows can
  // still compare old with new if the model's own list is edited in place. With no selection the
  // pointer stays null, which sameMembers treats as empty.
  if (treeModel && treeModel->selection)
    context.selection = std::make_shared<const TreeItemList>(*treeModel->selection);
  context.treeModel = std::move(treeModel);
  context.treeState = treeState;
  context.treeFont = std::move(treeFont);
  context.renderChildItems = renderChildItems;
  // Focus is read once, when the context is made. Rows learn of a focus change when a newer
  // context carrying the other value reaches them.
  context.treeFocused = treeState != nullptr && treeState->treeFocused();
  return context;
}

}  // namespace

TreeItemContextProvider::TreeItemContextProvider(tk::WidgetPtr child, std::optional<bool> checkStyle,
                                                 std::int64_t depth, std::shared_ptr<const TreeSwt> tree,
                                                 std::shared_ptr<VTree> treeModel, std::shared_ptr<VFont> treeFont,
                                                 TreeImpl* treeState, bool renderChildItems)
    : InheritedWidget(std::move(child)),
      context(makeContext(checkStyle, depth, std::move(tree), std::move(treeModel), std::move(treeFont), treeState,
                          renderChildItems)) {}

TreeItemContextProvider::TreeItemContextProvider(TreeItemContext context, tk::WidgetPtr child)
    : InheritedWidget(std::move(child)), context(std::move(context)) {}

bool TreeItemContextProvider::updateShouldNotify(const tk::InheritedWidget& oldWidget) const {
  return context.differsForRows(static_cast<const TreeItemContextProvider&>(oldWidget).context);
}

// ---- the row wrapper ----

TreeItemSwtWrapper::TreeItemSwtWrapper(std::shared_ptr<VTreeItem> item, std::int64_t depth,
                                       std::optional<bool> checkStyle, std::shared_ptr<const TreeSwt> tree,
                                       std::shared_ptr<VTree> treeModel, TreeImpl* treeState,
                                       std::shared_ptr<VFont> treeFont, tk::KeyPtr key)
    : StatelessWidget(std::move(key)),
      item(std::move(item)),
      depth(depth),
      checkStyle(checkStyle),
      tree(std::move(tree)),
      treeModel(std::move(treeModel)),
      treeState(treeState),
      treeFont(std::move(treeFont)) {}

// Derived from the id alone, for instance "tree_item_42", so that a row's state follows its item
// when rows change places.
tk::KeyPtr TreeItemSwtWrapper::rowKey(std::int64_t itemId) { return textKey("tree_item_" + idText(itemId)); }

tk::WidgetPtr TreeItemSwtWrapper::build(tk::BuildContext&) const {
  // A missing item has no id to make a key from, so this test comes before rowKey.
  if (!item) return tk::SizedBox::shrink();
  // The final false turns nested children off: a wrapped row shows just itself, even when its item
  // is expanded. Rows made by buildChildItems pass true.
  return tk::make<TreeItemContextProvider>(tk::make<TreeItemSwt>(item, rowKey(item->id)), checkStyle, depth, tree,
                                           treeModel, treeFont, treeState, false);
}

// ---- the item state ----

std::vector<std::optional<std::u16string>> TreeItemImpl::columnTexts(const VTreeItem& item) {
  // The list wins over the single text whenever it is present, even if it is empty. A lone text
  // becomes a list of one entry, for column 0.
  if (item.texts) return *item.texts;
  if (item.text) return {item.text};
  return {};
}

// Here the single text comes first and the list's front entry only fills in when that text is
// missing or empty, the reverse of columnTexts.
std::u16string TreeItemImpl::firstCellText(const VTreeItem& item) {
  std::u16string text = item.text.value_or(u"");
  if (text.empty() && item.texts && !item.texts->empty()) text = item.texts->front().value_or(u"");
  return text;
}

void TreeItemImpl::setValue(const VWidget& current) {
  // The base class goes first, since state() and lastChange are read below and have to describe
  // the new value.
  WidgetSwtStateOf::setValue(current);
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  // The order matters: expiry is tested before tree->mounted(), so the raw pointer is not followed
  // once the tree state is gone. A row whose context names a tree it has not registered with yet
  // reports nothing.
  if (tree == nullptr || registeredTree_ != tree || registeredLife_.expired() || !tree->mounted()) return;
  const VTreeItem& item = state();
  tree->itemContentChanged(item.id);
  // Without a change record the whole value was replaced, and an item that arrives expanded counts
  // as the answer to an expand request. With a record, the expanded field must have changed on
  // this item itself, but its new value does not matter: a collapse answers too.
  const std::optional<VChange>& change = lastChange;
  if ((!change && item.expanded.value_or(false)) ||
      (change && !change->fromReference && change->touches(kExpandedField)))
    tree->expandAnswered(item.id);
  // Unlike the test above, this one also lets changes through that came by reference.
  if (!change || change->touches(kExpandedField) || change->touches(kItemsField)) tree->itemStructureChanged(item.id);
  // A change of a descendant without a row of its own stops at this row:
  // the tree hears of it only from here.
  if (change && change->fromReference) {
    // Reports tree items among the origins, leaving out other widget types and this item, which
    // was handled above. If the origins are this item 5 and tree item 9, only 9 is reported here.
    for (const std::int64_t key : change->origins()) {
      if (WidgetKey::typeOfKey(key) != type::kTreeItem) continue;
      const std::int64_t originId = WidgetKey::idOfKey(key);
      if (originId == item.id) continue;
      tree->itemStructureChanged(originId);
      // The descendant has no row to ask, so its current state is looked up in the tree. An id
      // that is not found, or an item not expanded, gives no answer.
      if (const auto origin = tree->findTreeItemById(originId); origin && origin->expanded.value_or(false))
        tree->expandAnswered(originId);
    }
  }
}

// Runs on every build, so it has to cope with a row that has been given another item or moved
// under another tree. In that case the old registration is dropped first, under the old id, before
// the new one is made.
void TreeItemImpl::registerWithTree() {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  const std::int64_t id = state().id;
  if (registeredTree_ != nullptr && (registeredTree_ != tree || registeredId_ != id)) leaveTree();
  if (tree == nullptr) return;
  // Called on each build under a tree, not just the first, so the tree always holds this row's
  // present build context.
  tree->rowShown(id, context());
  registeredTree_ = tree;
  // The weak pointer is the row's only means of knowing whether the raw tree pointer may still be
  // used.
  registeredLife_ = tree->weak_from_this();
  registeredId_ = id;
}

// Signs off with the remembered id, because state() may already hold another item by now. The weak
// pointer is checked before the raw one is followed. A second call does nothing, as the pointer is
// cleared at the end.
void TreeItemImpl::leaveTree() {
  if (registeredTree_ != nullptr && !registeredLife_.expired() && registeredTree_->mounted())
    registeredTree_->rowGone(registeredId_, context());
  registeredTree_ = nullptr;
  registeredLife_.reset();
}

void TreeItemImpl::dispose() {
  // Comes before the base class's dispose because leaveTree still needs context().
  leaveTree();
  WidgetSwtStateOf::dispose();
}

tk::WidgetPtr TreeItemImpl::build(tk::BuildContext& context) {
  const TreeItemContext* scoped = TreeItemContext::of(context);
  if (scoped != nullptr) {
    // Copied, so that setValue and callbacks can use the context between builds.
    context_ = *scoped;
  } else {
    context_.reset();
  }
  // Reads context_, so it must follow the assignment above. With no context it removes the row
  // from the tree it was in.
  registerWithTree();
  // Looking the theme up this way also makes the row rebuild when the theme changes. Without a
  // Theme above, the baseline records serve; if the tree record is absent, the row is an empty
  // box.
  const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
  const tk::ThemeExtensions& records = shown == nullptr ? baselineRecords() : shown->data().extensions;
  const auto* theme = records.get<TreeThemeExtension>();
  if (theme == nullptr) return tk::SizedBox::shrink();
  if (!context_) return buildStandalone(context, *theme);
  return buildTreeItemContent(context, *theme);
}

// ---- row state ----

namespace {

ColorPlace colorPlaceOf(tk::BuildContext& context) {
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  place.insideColorScope = SwtColorScope::isActive(context);
  return place;
}

}  // namespace

tk::WidgetPtr TreeItemImpl::buildTreeItemContent(tk::BuildContext& context, const TreeThemeExtension& theme) {
  const VTreeItem& item = state();
  // Requires a context; build sends items without one to buildStandalone.
  const TreeItemContext& scope = *context_;
  RowLook look;
  look.context = &context;
  look.theme = &theme;
  look.tree = scope.treeState;
  look.treeModel = scope.treeModel.get();
  look.itemId = item.id;
  look.depth = scope.depth;
  look.text = item.text.value_or(u"");
  look.texts = columnTexts(item);
  look.expanded = item.expanded.value_or(false);
  look.checked = item.checked.value_or(false);
  look.grayed = item.grayed.value_or(false);
  look.hasChildren = TreeImpl::hasChildItems(item);
  look.checkable = scope.checkable.value_or(false);
  look.leadImage = treeColumnImage();
  // Selection is asked of the live tree state, not taken from the context's copy, so without a
  // tree state the row is never selected.
  look.selected = look.tree != nullptr && look.tree->isItemSelected(item.id);
  look.nextSelected = look.tree != nullptr && look.tree->isNextItemSelected(item.id);
  // Enabled is the default: a missing tree model or an unset flag both count as enabled.
  look.enabled = look.treeModel == nullptr || look.treeModel->enabled.value_or(true);
  // Selection outranks hover, so a selected row does not change under the pointer.
  look.hoverLook = hovered_ && !look.selected;
  look.treeFocused = scope.treeFocused;

  look.rowColor = getTreeItemBackgroundColor(item, theme, look.selected, look.hoverLook, look.enabled);
  look.ground = look.enabled ? theme.backgroundColor : theme.disabledBackgroundColor;
  // Kept as a member because buildCellText measures text contrast against it. It has to be set
  // before any cell is built, and before the text colour below.
  rowGround_ = theme_record::over(look.rowColor, look.ground);
  const std::shared_ptr<VColor> parentForeground = ParentForegroundScope::of(context);
  look.textColor = getTreeItemTextColor(colorPlaceOf(context), item, theme, look.selected, look.enabled,
                                        parentForeground.get(), rowGround_);

  if (look.tree != nullptr) look.columns = look.tree->getTreeColumns();
  look.multiColumn = look.columns.size() > 1;
  // A row extent held by the tree wins over both theme heights, so all rows that see it are
  // equally tall.
  if (look.tree != nullptr && look.tree->rowExtent()) {
    look.rowHeight = *look.tree->rowExtent();
  } else if (look.multiColumn) {
    look.rowHeight = theme.rowHeightWithCols;
  } else {
    look.rowHeight = theme.itemHeight + theme.rowPadding.vertical();
  }
  // The fallback width adds the expander and its gap to the sum of the column widths. Effective
  // widths of 100 and 50 with an expander of 16 and a gap of 4 give 170. Without effective widths
  // the columns' own widths are summed.
  look.effectiveWidths = TreeEffectiveColumnWidthsProvider::of(context);
  if (look.effectiveWidths && !look.effectiveWidths->empty()) {
    double sum = 0;
    for (const double w : *look.effectiveWidths) sum += w;
    look.fallbackWidth = theme.expanderSize + theme.expanderGap + sum;
  } else if (look.hasColumns()) {
    double sum = 0;
    for (const auto& column : look.columns) sum += column ? columnWidthOf(*column, theme) : theme.defaultColumnWidth;
    look.fallbackWidth = theme.expanderSize + theme.expanderGap + sum;
  }

  const tk::EdgeInsets padding = rowPadding(theme, look.multiColumn, look.hasColumns());
  TreeRowFacts& facts = look.facts;
  facts.itemId = item.id;
  facts.enabled = look.enabled;
  facts.expanded = look.expanded;
  facts.hasChildren = look.hasChildren;
  facts.selected = look.selected;
  facts.multiColumn = look.multiColumn;
  // Marks the horizontal span of the expander within the row. With no left padding, an indent of
  // 20, depth 2 and an expander of 16, it runs from 40 to 56. It must match the spacer and
  // expander that buildItemPrefix lays out, or the recorded span no longer lies over the glyph.
  facts.expanderStart = padding.left + theme.indentWidth * static_cast<double>(look.depth);
  facts.expanderEnd = facts.expanderStart + theme.expanderSize;
  // The ground without the hover tint: a hovered row works out its colour again as if the pointer
  // were elsewhere, so this value does not change with hover.
  facts.ground =
      look.hoverLook
          ? theme_record::over(getTreeItemBackgroundColor(item, theme, look.selected, false, look.enabled), look.ground)
          : *rowGround_;
  facts.overlayDecoration.color = look.rowColor;
  facts.overlayDecoration.borderRadius = tk::BorderRadius::circular(look.multiColumn ? 0 : theme.rowCornerRadius);
  facts.minTextContrast = theme.minTextContrast;

  // An owner-drawn row leaves its ground to the host's painting under it.
  RowLook rowLook = look;
  // Only the copy is cleared. The facts were filled in above and keep the real row colour in
  // overlayDecoration.
  if (item.paintedTexts) rowLook.rowColor = kTransparent;
  tk::WidgetPtr itemRow = wrapItemForDrag(withOwnerDrawOverlay(buildItemRow(rowLook), facts));

  std::vector<tk::WidgetPtr> parts{std::move(itemRow)};
  // All three must hold. A row shown through TreeItemSwtWrapper has renderChildItems off and so
  // never nests its children.
  if (look.expanded && look.hasChildren && scope.renderChildItems) {
    for (auto& child : buildChildItems()) parts.push_back(std::move(child));
  }
  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::min;
  column.crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<TreeRowWidth>(look.tree != nullptr ? look.tree->contentWidthNotifier() : nullptr, look.fallbackWidth,
                                tk::make<tk::Column>(std::move(parts), column));
}

// ---- item row ----

tk::EdgeInsets TreeItemImpl::rowPadding(const TreeThemeExtension& theme, bool multiColumn, bool hasColumns) {
  tk::EdgeInsets padding = multiColumn ? theme.rowPaddingWithCols : theme.rowPadding;
  // With columns, even a single one, the first cell starts at the row's left edge, so that its
  // width is counted from there.
  if (hasColumns) padding.left = 0;
  return padding;
}

tk::Border TreeItemImpl::buildItemRowBorder(const RowLook& look) const {
  const TreeThemeExtension& theme = *look.theme;
  const tk::BorderSide none{tk::colors::black, 0, tk::BorderStyle::none};
  const tk::BorderSide separator =
      look.multiColumn ? tk::BorderSide{theme.rowSeparatorColorWithCols, theme.rowSeparatorWidthWithCols} : none;
  // A fully transparent item background means no outline at all.
  const tk::BorderSide outline = tk::colorAlpha(theme.itemBackgroundColor) != 0
                                     ? tk::BorderSide{theme.itemBackgroundColor, theme.itemBorderWidth}
                                     : none;
  if (!look.selected) return tk::Border::sides(none, none, separator, none);
  // When the next row is selected too, the side facing it carries the separator instead of the
  // outline. The margin in buildItemRow follows the same rule, and the two must change together.
  return tk::Border::sides(outline, outline, look.nextSelected ? separator : outline, outline);
}

tk::WidgetPtr TreeItemImpl::buildItemRow(const RowLook& look) {
  const TreeThemeExtension& theme = *look.theme;
  const tk::EdgeInsets padding = rowPadding(theme, look.multiColumn, look.hasColumns());
  tk::EdgeInsets margin;
  if (look.selected) {
    const double w = theme.itemBorderWidth;
    // The negative margin pushes a selected row outwards by its border width, so the outline does
    // not take room from the content. With a width of 1 the sides are -1, but the bottom is 0 if
    // the next row is selected.
    margin = {-w, -w, -w, look.nextSelected ? 0.0 : -w};
  }
  tk::BoxDecoration background;
  background.color = look.rowColor;
  background.border = buildItemRowBorder(look);
  if (!look.multiColumn) background.borderRadius = tk::BorderRadius::circular(theme.rowCornerRadius);
  const tk::BoxDecoration ring = getTreeItemFocusRingDecoration(theme, look.selected, look.treeFocused);

  // Width limits pass through, while the height is set free: content taller than the fixed row
  // height keeps its own height instead of being squeezed.
  tk::WidgetPtr content = tk::make<tk::OverflowBox>(
      tk::RenderConstrainedOverflowBox::Limits{std::nullopt, std::nullopt, 0.0, tk::kInfinity},
      buildRowWithColumns(look));
  tk::WidgetPtr box = tk::make<tk::DecoratedBox>(background, tk::make<tk::Padding>(padding, std::move(content)));
  // Always the layer, so that the ring coming with focus does not remount the row (a click on its check box).
  box = tk::make<tk::DecoratedBox>(ring, std::move(box), tk::DecorationPosition::foreground);
  box = tk::make<tk::SizedBox>(tk::kInfinity, look.rowHeight, std::move(box));
  if (margin != tk::EdgeInsets{}) box = tk::make<tk::Padding>(margin, std::move(box));
  box = wrapRowInteraction(std::move(box), look.facts);
  return tk::make<TreeRowWidth>(look.tree != nullptr ? look.tree->contentWidthNotifier() : nullptr, look.fallbackWidth,
                                std::move(box));
}

// ---- row content ----

namespace {

tk::RenderFlex::Config centredRow() {
  tk::RenderFlex::Config row;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return row;
}

}  // namespace

tk::WidgetPtr TreeItemImpl::buildRowWithColumns(const RowLook& look) {
  const TreeThemeExtension& theme = *look.theme;
  // Three layouts follow from here. Without columns the text takes all the room after the prefix.
  // With columns but no matching set of effective widths, the first cell gets a fixed width and
  // the others share a nested row. With one effective width per column, each cell gets its own box
  // and the display order is applied.
  if (!look.hasColumns()) {
    return tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{buildItemPrefix(look), tk::make<tk::Expanded>(buildTextContent(look))},
        centredRow());
  }
  const auto count = static_cast<std::int64_t>(look.columns.size());
  // A non-empty list is enough to size the first cell, whereas the full cell layout further down
  // needs exactly one width per column. With three columns and two widths, columns 0 and 1 take
  // the given widths and column 2 falls back to its own.
  const bool widthsPresent = look.effectiveWidths && !look.effectiveWidths->empty();
  const double firstWidth = widthsPresent          ? look.effectiveWidths->front()
                            : look.columns.front() ? columnWidthOf(*look.columns.front(), theme)
                                                   : std::round(theme.defaultColumnWidth);
  std::u16string firstText = look.text;
  if (firstText.empty() && !look.texts.empty()) firstText = look.texts.front().value_or(u"");
  const std::optional<std::int64_t> firstAlignment =
      look.columns.front() ? look.columns.front()->alignment : std::nullopt;
  tk::WidgetPtr firstCell = tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{buildItemPrefix(look),
                                 tk::make<tk::Expanded>(buildCellText(look, theme.cellPadding, firstAlignment, 0,
                                                                      firstText, look.multiColumn))},
      centredRow());

  const bool matching = look.effectiveWidths && static_cast<std::int64_t>(look.effectiveWidths->size()) == count;
  if (!matching) {
    return tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(firstWidth, std::nullopt, std::move(firstCell)),
                                   tk::make<tk::Expanded>(buildOtherColumns(look))},
        centredRow());
  }
  const std::vector<double>& widths = *look.effectiveWidths;
  // The width the prefix takes up in the first cell. An indent of 20 at depth 2, an expander of 16
  // and a gap of 4 give 60; a check box of 16 with a gap of 4 makes it 80. Any part added to
  // buildItemPrefix must be added here too.
  double lead = theme.indentWidth * static_cast<double>(look.depth) + theme.expanderSize + theme.expanderGap;
  if (look.checkable) lead += theme.checkboxSize + theme.checkboxGap;
  if (look.leadImage) lead += theme.imageSize + theme.imageGap;
  // Keys carry the item id and the model index of the column, so a cell keeps its identity when
  // the columns are reordered.
  const std::string keyBase = "tree_cell_" + idText(look.itemId) + "_";
  std::vector<tk::WidgetPtr> cells;
  cells.reserve(static_cast<std::size_t>(count));
  cells.push_back(tk::make<TreeCellBox>(widths[0], lead, std::move(firstCell), textKey(keyBase + "0")));
  for (std::int64_t i = 1; i < count; ++i) {
    const auto& column = look.columns[static_cast<std::size_t>(i)];
    cells.push_back(
        tk::make<TreeCellBox>(widths[static_cast<std::size_t>(i)], 0.0,
                              buildCellText(look, theme.cellPadding, column ? column->alignment : std::nullopt, i,
                                            getColumnText(look, i), look.multiColumn),
                              textKey(keyBase + idText(i))));
  }
  // Cells are built by model index and only then arranged. An order of 2, 0, 1 shows the cell of
  // column 2 first, though its text, image and key still belong to index 2.
  const std::vector<std::int64_t> order = column_order::columnDisplayOrder(
      look.treeModel && look.treeModel->columnOrder ? &*look.treeModel->columnOrder : nullptr, count);
  std::vector<tk::WidgetPtr> shown;
  shown.reserve(order.size());
  for (const std::int64_t k : order) shown.push_back(cells[static_cast<std::size_t>(k)]);
  return tk::make<tk::Row>(std::move(shown), centredRow());
}

tk::WidgetPtr TreeItemImpl::buildOtherColumns(const RowLook& look) {
  std::vector<tk::WidgetPtr> cells;
  // Starts at 1 because the caller has already built cell 0 together with the prefix.
  for (std::int64_t i = 1; i < static_cast<std::int64_t>(look.columns.size()); ++i)
    cells.push_back(buildColumnCell(look, i));
  return tk::make<tk::Row>(std::move(cells), centredRow());
}

tk::WidgetPtr TreeItemImpl::buildColumnCell(const RowLook& look, std::int64_t index) {
  const TreeThemeExtension& theme = *look.theme;
  const auto& column = look.columns[static_cast<std::size_t>(index)];
  double width = column ? columnWidthOf(*column, theme) : std::round(theme.defaultColumnWidth);
  // An effective width wins where the list reaches this index; otherwise the column's own width,
  // or the rounded default for a null column, stays.
  if (look.effectiveWidths && index < static_cast<std::int64_t>(look.effectiveWidths->size()))
    width = (*look.effectiveWidths)[static_cast<std::size_t>(index)];
  return tk::make<tk::SizedBox>(width, std::nullopt,
                                buildCellText(look, theme.cellPadding, column ? column->alignment : std::nullopt, index,
                                              getColumnText(look, index), look.multiColumn));
}

std::u16string TreeItemImpl::getColumnText(const RowLook& look, std::int64_t index) const {
  // An item may have fewer texts than the tree has columns; the cells beyond them are blank.
  if (index < 0 || index >= static_cast<std::int64_t>(look.texts.size())) return u"";
  return look.texts[static_cast<std::size_t>(index)].value_or(u"");
}

tk::WidgetPtr TreeItemImpl::buildTextContent(const RowLook& look) {
  std::u16string text = look.text;
  if (text.empty() && !look.texts.empty()) text = look.texts.front().value_or(u"");
  return buildCellText(look, look.theme->textPadding, std::nullopt, 0, text);
}

// ---- prefix ----

tk::WidgetPtr TreeItemImpl::buildItemPrefix(const RowLook& look) {
  const TreeThemeExtension& theme = *look.theme;
  std::vector<tk::WidgetPtr> parts;
  // The spacer comes first and is present even at depth 0, with no width. The order and sizes of
  // the parts must agree with the expander span in the facts and with the lead width in
  // buildRowWithColumns.
  parts.push_back(tk::make<tk::SizedBox>(theme.indentWidth * static_cast<double>(look.depth), 0.0));
  parts.push_back(buildExpander(look));
  parts.push_back(tk::make<tk::SizedBox>(theme.expanderGap, 0.0));
  // The check box brings its own gap along, while the icon's gap is added here.
  if (look.checkable) parts.push_back(buildCheckbox(look));
  if (look.leadImage) {
    parts.push_back(tk::make<tk::Padding>(tk::EdgeInsets{0, 0, theme.imageGap, 0},
                                          buildItemIcon(theme, look.enabled, look.selected, look.leadImage)));
  }
  tk::RenderFlex::Config row = centredRow();
  row.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(parts), row);
}

tk::WidgetPtr TreeItemImpl::buildExpander(const RowLook& look) {
  const TreeThemeExtension& theme = *look.theme;
  const double size = theme.expanderSize;
  // A leaf keeps an empty box of the same size, so its text lines up with that of siblings that
  // have an expander.
  if (!look.hasChildren) return tk::make<tk::SizedBox>(size, size);
  const tk::Color color = look.enabled ? theme.expanderColor : theme.expanderDisabledColor;
  tk::WidgetPtr glyph;
  // While the tree still waits for the answer to an expand request, a spinner replaces the
  // chevron. At size 24 the padding is 4 on each side, which leaves 16, the same as the 24 * 2 / 3
  // given to the arc.
  if (look.tree != nullptr && look.tree->isExpandAwaitingJava(look.itemId)) {
    glyph = tk::make<tk::SizedBox>(
        size, size,
        tk::make<tk::Padding>(tk::EdgeInsets::all(size / 6), tk::make<SpinningArc>(color, size / 8, size * 2 / 3)));
  } else {
    glyph = tk::make<tk::SizedBox>(size, size,
                                   tk::make<tk::CustomPaint>(std::make_shared<ChevronPainter>(look.expanded, color)));
  }
  // The region has no callbacks and merely sets the cursor; it does not handle clicks itself.
  return tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(glyph),
                                   look.enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow, true);
}

tk::WidgetPtr TreeItemImpl::buildCheckbox(const RowLook& look) {
  const TreeThemeExtension& theme = *look.theme;
  // Facts are copied and the state is held weakly because the handler lives on in the widget after
  // this build. A click that comes when the row is gone or unmounted is dropped. The facts are
  // those of the build that made the handler.
  const TreeRowFacts facts = look.facts;
  std::weak_ptr<tk::State> self = weak_from_this();
  auto clicked = [self, facts] {
    const auto row = std::static_pointer_cast<TreeItemImpl>(self.lock());
    if (row && row->mounted()) row->checkboxClicked(facts);
  };
  tk::WidgetPtr box =
      tk::make<TableCheckboxButtonWrapper>(look.itemId, look.checked, look.grayed, look.enabled, std::move(clicked),
                                           textKey("checkbox_" + idText(look.itemId)));
  // The check face keeps its own size, centred in the slot the prefix counts.
  box = tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{0.0, tk::kInfinity, 0.0, tk::kInfinity},
                                  std::move(box));
  // Slot plus gap is exactly the width that the lead of the first cell counts for a check box.
  box = tk::make<tk::Padding>(tk::EdgeInsets{0, 0, theme.checkboxGap, 0},
                              tk::make<tk::SizedBox>(theme.checkboxSize, theme.checkboxSize, std::move(box)));
  return wrapCheckboxInteraction(std::move(box), look.facts);
}

// ---- cells ----

bool TreeItemImpl::overlayPaints(const OptionalList<std::int64_t>& columns, std::int64_t index) {
  // Being listed as painted is not enough: until the overlay for this item is shown, the widgets
  // go on drawing the cell, so it does not stand blank in the meantime.
  return contains(columns, index) && OwnerDrawnRowOverlay::isShown(state().id);
}

tk::WidgetPtr TreeItemImpl::buildCellText(const RowLook& look, const tk::EdgeInsets& padding,
                                          std::optional<std::int64_t> alignment, std::int64_t index,
                                          const std::u16string& text, bool hasMultiColumn) {
  const VTreeItem& item = state();
  const TreeThemeExtension& theme = *look.theme;
  const std::shared_ptr<VColor> cellBackground = sharedEntryAt(item.backgrounds, index);
  // Where the overlay paints the text, the text widget stays in place but transparent, so the
  // cell's layout is the same either way.
  tk::Color color = kTransparent;
  if (!overlayPaints(item.paintedTexts, index)) {
    std::shared_ptr<VColor> foreground =
        entryAt(item.foregrounds, index) != nullptr ? sharedEntryAt(item.foregrounds, index) : item.foreground;
    // A foreground of the cell itself goes before the item's. The row's text colour, the cell
    // background and the blended ground go in as well, together with the minimum contrast from the
    // theme.
    color =
        widget_utils::cellTextColor(*look.context, cellBackground.get(), look.textColor, foreground.get(),
                                    rowGround_.value_or(theme.backgroundColor), look.selected, theme.minTextContrast);
  }
  // The cell's font goes before the item's, and the tree's font comes last. Outside a tree there
  // is no third choice.
  std::shared_ptr<VFont> font = entryAt(item.fonts, index) != nullptr ? sharedEntryAt(item.fonts, index) : item.font;
  if (!font && context_) font = context_->treeFont;
  const tk::TextStyle style =
      widget_utils::getTextStyle(hasMultiColumn ? theme.cellTextStyleWithCols : theme.itemTextStyle, font.get(), color);
  tk::TextOptions options;
  options.maxLines = 1;
  options.ellipsis = u"\u2026";
  options.softWrap = false;
  options.textAlign = widget_utils::getTextAlignFromStyle(alignment.value_or(0), tk::TextAlign::left);
  tk::WidgetPtr content = tk::make<tk::Text>(text, style, options);

  std::shared_ptr<VImage> image;
  // Column 0 is left out because its image is already part of the prefix, or of the standalone
  // row.
  if (index >= 1 && !overlayPaints(item.paintedImages, index)) image = sharedEntryAt(item.images, index);
  if (image) {
    const double room = theme.imageSize + theme.imageGap;
    tk::WidgetPtr icon = tk::make<tk::Padding>(tk::EdgeInsets{0, 0, theme.imageGap, 0},
                                               buildItemIcon(theme, look.enabled, look.selected, image));
    tk::WidgetPtr textPart = content;
    const double iconHeight = theme.imageSize;
    content =
        tk::make<tk::LayoutBuilder>([icon, textPart, room, iconHeight](tk::BuildContext&, const tk::BoxConstraints& c) {
          // The choice is made at layout, when the real width is known. With an icon of 16 and a
          // gap of 4, a cell 50 wide leaves 30 for the text, while one 12 wide shows the icon cut
          // off at 12.
          if (c.maxWidth >= room) {
            return tk::WidgetPtr(
                tk::make<tk::Row>(std::vector<tk::WidgetPtr>{icon, tk::make<tk::Expanded>(textPart)}, centredRow()));
          }
          // Too narrow for icon and text: the icon alone, cut at the edge.
          return tk::WidgetPtr(tk::make<tk::SizedBox>(
              c.maxWidth, iconHeight,
              tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(
                  tk::RenderConstrainedOverflowBox::Limits{std::nullopt, room, std::nullopt, std::nullopt}, icon,
                  tk::Alignment::centerLeft()))));
        });
  }

  tk::EdgeInsets cellPadding = widget_utils::adjustPaddingForAlignment(alignment, padding);
  // The end gap keeps a cell's text apart from the next column, so the last column shown goes
  // without it. Which column is last depends on the display order, so the tree is asked rather
  // than the index compared with the count.
  if (look.hasColumns() && !(look.tree != nullptr && look.tree->isLastShown(index)))
    cellPadding.right += theme.cellEndGap;
  std::optional<tk::Color> cellColor;
  // An item with painted texts gets no cell background, since it would cover the host's painting
  // that lies beneath the row.
  if (!item.paintedTexts) cellColor = widget_utils::cellDataBackground(cellBackground.get(), look.selected);
  tk::WidgetPtr cell = tk::make<tk::Padding>(cellPadding, std::move(content));
  // The colour goes around the padding, so it fills the whole cell and not just the area behind
  // the text.
  if (cellColor) cell = tk::make<tk::ColoredBox>(*cellColor, std::move(cell));
  return cell;
}

tk::WidgetPtr TreeItemImpl::buildItemIcon(const TreeThemeExtension& theme, bool enabled, bool selected,
                                          const std::shared_ptr<VImage>& image) {
  if (!image) return tk::SizedBox::shrink();
  const double size = theme.imageSize;
  ImageRequest request;
  // Disabled outranks selected: a disabled selected item gets the disabled icon colour.
  request.color = enabled && selected ? theme.iconSelectedColor : enabled ? theme.iconColor : theme.iconDisabledColor;
  request.enabled = enabled;
  request.renderAsIcon = true;
  request.size = size;
  request.constraints = tk::BoxConstraints::tight({size, size});
  // The outer box holds the slot at the icon size whatever state the image is in, so the text
  // beside it does not shift.
  return tk::make<tk::SizedBox>(size, size, tk::make<AsyncImage>(image, request, tk::make<tk::SizedBox>(size, size)));
}

// The image shown ahead of the first text. A non-empty image list wins over the single image even
// if its first entry is null, in which case there is no icon.
std::shared_ptr<VImage> TreeItemImpl::treeColumnImage() {
  const VTreeItem& item = state();
  if (overlayPaints(item.paintedImages, 0)) return nullptr;
  if (item.images && !item.images->empty()) return item.images->front();
  return item.image;
}

// ---- nested children ----

std::vector<tk::WidgetPtr> TreeItemImpl::buildChildItems() {
  const VTreeItem& item = state();
  std::vector<tk::WidgetPtr> rows;
  if (!item.items || !context_) return rows;
  const TreeItemContext& scope = *context_;
  for (const auto& child : *item.items) {
    if (!child) continue;
    // A child with neither text nor children of its own gets no row. One non-empty entry in its
    // texts is enough, whichever column it belongs to.
    const bool hasText = !child->text.value_or(u"").empty() ||
                         (child->texts && std::any_of(child->texts->begin(), child->texts->end(),
                                                      [](const auto& t) { return t && !t->empty(); }));
    if (!hasText && !TreeImpl::hasChildItems(*child)) continue;
    // The child gets this row's context one level deeper, with nesting turned on, so its own build
    // continues down the tree. Its key prefix differs from that of rowKey, which keeps nested and
    // wrapped rows apart.
    rows.push_back(tk::make<TreeItemContextProvider>(
        tk::make<TreeItemSwt>(child, textKey("tree_child_item_" + idText(child->id))), scope.checkable, scope.depth + 1,
        scope.tree, scope.treeModel, scope.treeFont, scope.treeState, true));
  }
  return rows;
}

// ---- a TreeItem outside a tree ----

tk::WidgetPtr TreeItemImpl::buildStandalone(tk::BuildContext& context, const TreeThemeExtension& theme) {
  const VTreeItem& item = state();
  // The fields not set here keep their defaults: no tree, no columns, enabled and not selected.
  // buildCellText therefore adds no end gap.
  RowLook look;
  look.context = &context;
  look.theme = &theme;
  look.itemId = item.id;
  look.rowColor = kTransparent;
  look.ground = theme.backgroundColor;
  // This state may have been built under a tree before. Clearing the ground makes buildCellText
  // measure contrast against the theme's background, not against the colour of the former row.
  rowGround_.reset();
  const std::shared_ptr<VColor> parentForeground = ParentForegroundScope::of(context);
  look.textColor = getTreeItemTextColor(colorPlaceOf(context), item, theme, false, true, parentForeground.get());
  std::vector<tk::WidgetPtr> parts;
  if (const std::shared_ptr<VImage> image = treeColumnImage()) {
    parts.push_back(
        tk::make<tk::Padding>(tk::EdgeInsets{0, 0, theme.imageGap, 0}, buildItemIcon(theme, true, false, image)));
  }
  parts.push_back(
      tk::make<tk::Flexible>(buildCellText(look, tk::EdgeInsets{}, std::nullopt, 0, item.text.value_or(u""))));
  // Shrinks the row to its content, since there are no columns or tree width to fill.
  tk::RenderFlex::Config row = centredRow();
  row.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Padding>(theme.rowPadding, tk::make<tk::Row>(std::move(parts), row));
}

}  // namespace kestrel
