/*
 * Works out how wide each tree column must be to show its widest cell, collapsed items included.
 * measureTreeColumnsFully walks the whole model, while the index remembers each item's text widths
 * and keeps one sorted multiset of cell widths per column, so that a change costs little
 * measuring. sync visits every item and sweeps out the rest; update visits changed or moved items
 * and falls back to sync when the inputs no longer fit. A multiset entry is found again by
 * recomputing it from the node's text width, depth and image, so these may change only between
 * removing the old entry and inserting the new one.
 */
#include "kestrel/src/families/tree/tree_column_widths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/color.h"
#include "kestrel/src/models/list_entries.h"

namespace kestrel {
namespace {

// Marks a cell with no entry in its column's multiset yet. It differs from 0, the real width of an
// empty text, and has to be tested with isnan because NaN equals nothing, itself included.
constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kCheck = 0x20;

// The cell's text where the item holds it (no copy: most passes only compare).
const std::u16string& cellText(const VTreeItem& item, std::int64_t column) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::u16string kEmpty;
  // For the first column the item's own text wins over texts[0], which counts only when that text
  // is unset.
  if (column == 0 && item.text) return *item.text;
  const auto* text = entryAt(item.texts, column);
  return text != nullptr && *text ? **text : kEmpty;
}

// The cell's font comes first, then the item's. Null means neither is set, and textWidth then
// measures with the tree's style.
const VFont* cellFont(const VTreeItem& item, std::int64_t column) {
  const auto* font = entryAt(item.fonts, column);
  if (font != nullptr && *font != nullptr) return font->get();
  return item.font.get();
}

double textWidth(const std::u16string& text, const VFont* font, const TreeColumnWidthInputs& in) {
  if (text.empty()) return 0;
  if (font == nullptr) return singleLineTextWidth(text, in.treeTextStyle);
  return singleLineTextWidth(text, widget_utils::getTextStyle(in.themeTextStyle, font, std::nullopt));
}

// What the first column adds to the text: the prefix of the row.
double prefixWidth(std::int64_t depth, bool image, const TreeColumnWidthInputs& in) {
  // With an expander room of 20, an indent of 16 and a check room of 18, a checkable item at depth
  // 2 gets 20 + 32 + 18 = 70. The item's image adds room only in a tree with exactly one column.
  double prefix = in.expanderRoom + in.indentWidth * static_cast<double>(depth);
  if (in.check) prefix += in.checkRoom;
  if (in.columnCount == 1 && image) prefix += in.iconRoom;
  return prefix;
}

double cellWidthOf(double text, std::int64_t column, std::int64_t depth, bool image, const TreeColumnWidthInputs& in) {
  const double width = text + in.cellPadding;
  return column == 0 ? width + prefixWidth(depth, image, in) : width;
}

// Erases through the iterator because erasing by value would remove every equal width, those of
// other cells too. The exact match on a double works because the caller recomputes the width with
// the same formula and values that were inserted.
void eraseOne(std::multiset<double>& widths, double width) {
  const auto it = widths.find(width);
  if (it != widths.end()) widths.erase(it);
}

}  // namespace

// Gathers what cell widths depend on besides the items themselves. Widths kept by the index belong
// to one such set; when readyFor rejects a new set, everything is measured again.
TreeColumnWidthInputs treeColumnWidthInputs(const VTree& tree, const TreeThemeExtension& theme,
                                            std::int64_t columnCount) {
  TreeColumnWidthInputs in;
  in.columnCount = columnCount;
  in.check = (tree.style & kCheck) != 0;
  in.themeTextStyle = theme.itemTextStyle;
  in.treeTextStyle = widget_utils::getTextStyle(theme.itemTextStyle, tree.font.get(), std::nullopt);
  if (tree.foreground) in.treeForeground = widget_utils::colorOf(*tree.foreground);
  in.cellPadding = theme.cellPadding.horizontal();
  in.expanderRoom = theme.expanderSize + theme.expanderGap;
  in.indentWidth = theme.indentWidth;
  in.checkRoom = theme.checkboxSize + theme.checkboxGap;
  in.iconRoom = theme.imageSize + theme.imageGap;
  in.measureEpoch = measureEpoch();
  return in;
}

double treeCellWidth(const VTreeItem& item, std::int64_t depth, std::int64_t column,
                     const TreeColumnWidthInputs& inputs) {
  const double text = textWidth(cellText(item, column), cellFont(item, column), inputs);
  return cellWidthOf(text, column, depth, item.image != nullptr, inputs);
}

std::vector<double> measureTreeColumnsFully(const OptionalList<std::shared_ptr<VTreeItem>>& roots,
                                            const TreeColumnWidthInputs& inputs) {
  std::vector<double> widest(static_cast<std::size_t>(std::max<std::int64_t>(inputs.columnCount, 0)), 0.0);
  if (!roots) return widest;
  // Depth first in pre-order, without recursion: deep trees stay off the stack.
  std::vector<std::pair<const VTreeItem*, std::int64_t>> pending;
  // Pushed in reverse, so that popping from the back yields the first item first. Null entries are
  // skipped here and among the children.
  for (auto it = roots->rbegin(); it != roots->rend(); ++it)
    if (*it) pending.emplace_back(it->get(), 0);
  while (!pending.empty()) {
    const auto [item, depth] = pending.back();
    pending.pop_back();
    for (std::size_t c = 0; c < widest.size(); ++c)
      widest[c] = std::max(widest[c], treeCellWidth(*item, depth, static_cast<std::int64_t>(c), inputs));
    if (!item->items) continue;
    for (auto it = item->items->rbegin(); it != item->items->rend(); ++it)
      if (*it) pending.emplace_back(it->get(), depth + 1);
  }
  return widest;
}

std::vector<double> preferredTreeColumnWidths(const std::vector<double>& widest,
                                              const std::vector<std::optional<std::int64_t>>& hostWidths,
                                              const TreeThemeExtension& theme) {
  std::vector<double> widths;
  const std::size_t n = hostWidths.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A column measured at 80 with a host width of 100 and an end gap of 8 gets 108, or 100 if it
    // is the last. A column without a measured value counts as 0 and so takes at least the theme's
    // minimum.
    const double measured = std::max(i < widest.size() ? widest[i] : 0.0, theme.minColumnWidth);
    const double host = hostWidths[i] ? static_cast<double>(*hostWidths[i]) : theme.defaultColumnWidth;
    double width = std::max(measured, host);
    if (i + 1 < n) width += theme.cellEndGap;
    widths.push_back(width);
  }
  return widths;
}

// ---- the index ----

void TreeColumnWidthIndex::clear() {
  inputs_.reset();
  nodes_.clear();
  roots_.clear();
  columns_.clear();
}

std::vector<double> TreeColumnWidthIndex::widest() const {
  std::vector<double> widths;
  for (const auto& column : columns_) widths.push_back(column.empty() ? 0.0 : *column.rbegin());
  return widths;
}

// Null entries are passed over, as identities does when it fills roots_. Order matters, and the
// final comparison catches a list that became shorter: {A} against a stored {A, B} stops at 1 of
// 2.
bool TreeColumnWidthIndex::sameRoots(const Items& roots) const {
  std::size_t at = 0;
  if (roots)
    for (const auto& root : *roots) {
      if (!root) continue;
      if (at >= roots_.size() || roots_[at] != root.get()) return false;
      ++at;
    }
  return at == roots_.size();
}

std::vector<const VTreeItem*> TreeColumnWidthIndex::identities(const Items& items) {
  std::vector<const VTreeItem*> out;
  if (!items) return out;
  out.reserve(items->size());
  for (const auto& item : *items)
    if (item) out.push_back(item.get());
  return out;
}

// Returns the node only if it was made for this very object. A node left by a dead item at the
// same address is dropped together with the children still recorded under it, and the caller sees
// null, as for a new item.
TreeColumnWidthIndex::Node* TreeColumnWidthIndex::find(const std::shared_ptr<VTreeItem>& item) {
  const auto it = nodes_.find(item.get());
  if (it == nodes_.end()) return nullptr;
  // Control blocks, not addresses: a dead item's address may come back.
  const std::weak_ptr<VTreeItem>& held = it->second.item;
  if (!held.owner_before(item) && !item.owner_before(held)) return &it->second;
  drop(item.get(), it->second.parent);
  return nullptr;
}

// Brings the node's cells and the column multisets in line with the item; `all` measures the texts
// again even if text and font pointer look the same. When just the image changes, the first cell's
// entry is replaced using the text width already known: with an icon room of 20 in a one-column
// tree, 58 becomes 78 without measuring.
void TreeColumnWidthIndex::measure(Node& node, const VTreeItem& item, bool all) {
  const bool image = item.image != nullptr;
  for (std::size_t c = 0; c < node.cells.size(); ++c) {
    const auto column = static_cast<std::int64_t>(c);
    Cell& cell = node.cells[c];
    const std::u16string& text = cellText(item, column);
    const VFont* font = cellFont(item, column);
    const bool measured = !std::isnan(cell.width);
    const bool same = measured && !all && cell.text == text && cell.font == font;
    if (same && (c != 0 || image == node.image)) continue;
    // Must use the old node.image, which is why that field is updated only after this removal.
    if (measured) eraseOne(columns_[c], cellWidthOf(cell.width, column, node.depth, node.image, *inputs_));
    if (!same) {
      cell.width = textWidth(text, font, *inputs_);
      cell.text = text;
      cell.font = font;
      ++measured_;
    }
    if (c == 0) node.image = image;
    columns_[c].insert(cellWidthOf(cell.width, column, node.depth, node.image, *inputs_));
  }
  node.image = image;
  node.version = item.version;
}

// Takes out the node's widths but leaves the node itself unchanged, so the caller has to erase it
// right after; a second call could remove equal widths of other cells.
void TreeColumnWidthIndex::unmeasure(const Node& node) {
  for (std::size_t c = 0; c < node.cells.size(); ++c) {
    const double text = node.cells[c].width;
    if (std::isnan(text)) continue;
    eraseOne(columns_[c], cellWidthOf(text, static_cast<std::int64_t>(c), node.depth, node.image, *inputs_));
  }
}

// Removes a node and its descendants, each only while it is still recorded under the expected
// parent. If X moved from A to B and was visited there, its parent is B, and dropping X as a child
// of A does nothing.
void TreeColumnWidthIndex::drop(const VTreeItem* key, const VTreeItem* parent) {
  std::vector<std::pair<const VTreeItem*, const VTreeItem*>> pending{{key, parent}};
  while (!pending.empty()) {
    const auto [at, expected] = pending.back();
    pending.pop_back();
    const auto it = nodes_.find(at);
    // A child that moved to another parent stays.
    if (it == nodes_.end() || it->second.parent != expected) continue;
    unmeasure(it->second);
    // Queued before the erase, which destroys the child list.
    for (const VTreeItem* child : it->second.children) pending.emplace_back(child, at);
    nodes_.erase(it);
  }
}

// Only queues the children that left the list; visit does the dropping at its end.
void TreeColumnWidthIndex::dropMissing(const std::vector<const VTreeItem*>& before, const Items& now,
                                       const VTreeItem* parent) {
  if (before.empty()) return;
  std::unordered_set<const VTreeItem*> kept;
  if (now)
    for (const auto& child : *now)
      if (child) kept.insert(child.get());
  // Dropped once every pending item is visited: a child may have moved to
  // an item visited later.
  for (const VTreeItem* child : before)
    if (!kept.contains(child)) orphans_.emplace_back(child, parent);
}

// The lookup goes through find, so it may erase a stale node: don't hold a Node pointer across
// this call.
bool TreeColumnWidthIndex::inPlace(const std::shared_ptr<VTreeItem>& child, const VTreeItem* parent,
                                   std::int64_t depth) {
  const Node* node = find(child);
  return node != nullptr && node->parent == parent && node->depth == depth;
}

void TreeColumnWidthIndex::visit(std::vector<Visit> pending, bool everything) {
  while (!pending.empty()) {
    Visit at = std::move(pending.back());
    pending.pop_back();
    const VTreeItem& model = *at.item;
    const std::int64_t childDepth = at.depth + 1;
    Node* node = find(at.item);
    if (node == nullptr) {
      Node fresh;
      fresh.item = at.item;
      fresh.parent = at.parent;
      fresh.depth = at.depth;
      fresh.cells.resize(columns_.size(), Cell{{}, nullptr, kUnmeasured});
      fresh.children = identities(model.items);
      fresh.mark = mark_;
      node = &nodes_.emplace(at.item.get(), std::move(fresh)).first->second;
      measure(*node, model, true);
      // Everything below a new item is new here, or moved in.
      if (model.items)
        for (const auto& child : *model.items)
          if (child) pending.push_back({child, at.item.get(), childDepth});
      continue;
    }
    node->mark = mark_;
    // Set before the orphans are handled below, since the parent recorded here is what saves a
    // moved item from drop.
    node->parent = at.parent;
    // Comes before measure, which computes entries from node.depth. A move also reaches the
    // subtree: an item going from depth 0 to 1 has children recorded at 1 but expected at 2, so
    // inPlace fails and they are visited too.
    if (node->depth != at.depth) moveDepth(*node, at.depth);
    measure(*node, model, node->version != model.version);
    std::vector<const VTreeItem*> before = std::exchange(node->children, identities(model.items));
    dropMissing(before, model.items, at.item.get());
    if (!model.items) continue;
    // Kept children in place need no visit unless everything is visited.
    for (const auto& child : *model.items)
      if (child && (everything || !inPlace(child, at.item.get(), childDepth)))
        pending.push_back({child, at.item.get(), childDepth});
  }
  for (const auto& [child, parent] : std::exchange(orphans_, {})) drop(child, parent);
}

void TreeColumnWidthIndex::moveDepth(Node& node, std::int64_t depth) {
  // The first column's cell moves; its text stays measured.
  if (node.cells.empty() || std::isnan(node.cells[0].width)) {
    node.depth = depth;
    return;
  }
  // Removed at the old depth and inserted at the new one, in that order. Other columns don't
  // depend on depth.
  eraseOne(columns_[0], cellWidthOf(node.cells[0].width, 0, node.depth, node.image, *inputs_));
  node.depth = depth;
  columns_[0].insert(cellWidthOf(node.cells[0].width, 0, node.depth, node.image, *inputs_));
}

void TreeColumnWidthIndex::start(const TreeColumnWidthInputs& inputs) {
  clear();
  // Set before any visit, because measuring reads the inputs through inputs_.
  inputs_ = inputs;
  columns_.resize(static_cast<std::size_t>(std::max<std::int64_t>(inputs.columnCount, 0)));
}

std::vector<TreeColumnWidthIndex::Visit> TreeColumnWidthIndex::rootVisits(const Items& roots, bool everything) {
  std::vector<Visit> visits;
  if (!roots) return visits;
  for (auto it = roots->rbegin(); it != roots->rend(); ++it)
    if (*it && (everything || !inPlace(*it, nullptr, 0))) visits.push_back({*it, nullptr, 0});
  return visits;
}

void TreeColumnWidthIndex::sync(const Items& roots, const TreeColumnWidthInputs& inputs) {
  if (!readyFor(inputs)) start(inputs);
  // Each visited node gets the new mark, so after the visit an older mark means the item was not
  // reached from the roots.
  ++mark_;
  roots_ = identities(roots);
  visit(rootVisits(roots, true), true);
  // What the model no longer holds goes.
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->second.mark == mark_) {
      ++it;
      continue;
    }
    unmeasure(it->second);
    it = nodes_.erase(it);
  }
}

void TreeColumnWidthIndex::update(const Items& roots, bool rootsChanged, const std::vector<const VTreeItem*>& changed,
                                  const TreeColumnWidthInputs& inputs) {
  if (!readyFor(inputs)) {
    sync(roots, inputs);
    return;
  }
  std::vector<Visit> visits;
  // The flag alone is not enough: a list with the same items in the same order needs no root
  // visits.
  if (rootsChanged && !sameRoots(roots)) {
    const std::vector<const VTreeItem*> before = std::exchange(roots_, identities(roots));
    // Taken out after the visits, like every child that left its list.
    dropMissing(before, roots, nullptr);
    visits = rootVisits(roots, false);
  }
  for (const VTreeItem* item : changed) {
    // Items not known yet come with the parent whose child list has them.
    const auto it = nodes_.find(item);
    if (it == nodes_.end()) continue;
    // A node doesn't keep its item alive. For a dead item the lock gives null and no visit is
    // queued; a live one is visited at its recorded parent and depth.
    std::shared_ptr<VTreeItem> live = it->second.item.lock();
    if (live.get() == item) visits.push_back({std::move(live), it->second.parent, it->second.depth});
  }
  visit(std::move(visits), false);
}

}  // namespace kestrel
