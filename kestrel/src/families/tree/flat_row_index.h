// The visible rows of a Tree (its items in pre-order, descending only into
// expanded items) kept in a balanced, counted sequence, so that nothing per
// frame, key or host change walks the whole tree.
//
// Every loaded item (collapsed subtrees too) has a handle: its parent, its
// depth, the row it shows on when visible, and the state of its model the
// rows were last made from (`expanded`, the child list). The rows are an
// implicit treap whose nodes count their subtree's rows and know their
// subtree's smallest depth, which finds the end of an item's visible
// subtree in O(log n). An id map beside it answers lookups by id.
//
// The index follows the model only when told: itemChanged for each item
// whose `expanded`, `items` or `itemCount` changed, topChanged for a new
// top-level list. Each splices in or cuts out just the rows that changed:
// O(log n + rows changed + the length of the changed list).
//
// An item is shown once, where it first occurs in pre-order; a later
// occurrence of the same item (a list naming it twice, or an item among its
// own descendants) is left out, where a plain walk would show it again or
// never end. Such lists, and items moved from one parent to another, are
// met by building the index anew.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrel/src/models/models.h"

namespace kestrel {

// One visible row: an item and its depth (0 for top-level items).
struct FlatTreeItem {
  std::shared_ptr<VTreeItem> item;
  std::int64_t depth = 0;
};

// An expanded row whose children are not all sent: the last row of its
// visible subtree (its own row when no child shows) and how many it has.
struct MoreRows {
  std::int64_t lastRow = 0;
  std::shared_ptr<VTreeItem> item;
  std::int64_t sentChildren = 0;
};

// Found: the item's row. Not found: the number of visible rows walked (the
// visible row count when the item is not visible).
struct TreeItemSearchResult {
  bool found = false;
  std::int64_t index = 0;
  bool operator==(const TreeItemSearchResult&) const = default;
};

class FlatRowIndex {
 public:
  using ItemPtr = std::shared_ptr<VTreeItem>;
  using ItemList = OptionalList<ItemPtr>;

  FlatRowIndex();

  // Builds from the tree's top-level list, which is read again by
  // topChanged and whenever the index is built anew: `top` must outlive
  // the index or the next reset.
  void reset(const ItemList& top);
  void topChanged();
  void itemChanged(const VTreeItem& item);
  // A VIRTUAL tree: the rows with children still to fetch are kept, and the
  // children seen per item as the rows were last made (moreRows).
  void setTracksChildren(bool tracks);

  std::int64_t rowCount() const;
  std::optional<FlatTreeItem> row(std::int64_t index) const;
  // The first visible item with the id.
  TreeItemSearchResult find(std::int64_t id) const;
  std::int64_t indexOf(std::int64_t id) const;  // -1 when not visible
  // Over all loaded items, collapsed ones too: the first in pre-order.
  ItemPtr itemById(std::int64_t id) const;
  std::optional<std::int64_t> parentId(std::int64_t id) const;
  bool isLoaded(const VTreeItem& item) const { return byItem_.count(&item) > 0; }
  std::size_t loadedCount() const { return byItem_.size(); }

  // Neighbours in the visible order; null when there is none (or the item
  // is not visible).
  ItemPtr previousVisible(std::int64_t id) const;
  ItemPtr nextVisible(std::int64_t id) const;
  ItemPtr firstVisible() const;
  ItemPtr lastVisible() const;
  // The visible items whose index lies between a and b, both included, in
  // either order.
  std::vector<ItemPtr> itemsInRange(std::int64_t a, std::int64_t b) const;
  // Calls visit(index, item, depth) for the rows from `from` on while it
  // answers true.
  template <class Visit>
  void visitRows(std::int64_t from, Visit&& visit) const;
  // The rows whose item is in one set of ids and not the other, ascending
  // (any set with count()).
  template <class Set>
  std::vector<std::int64_t> rowsWhoseSelectionChanged(const Set& before, const Set& after) const;
  // The rows of the items with these ids, ascending.
  std::vector<std::int64_t> rowsOf(const std::vector<std::int64_t>& ids) const;

  // The expanded rows of a VIRTUAL tree with fewer children sent than the
  // item's count, in row order. Made as a flatten would make them: a row
  // whose item now has fewer children than were seen last forgets the
  // count requested for it.
  const std::vector<MoreRows>& moreRows();
  std::int64_t childrenRequested(std::int64_t id) const;
  void setChildrenRequested(std::int64_t id, std::int64_t count);
  std::int64_t childrenSeen(std::int64_t id) const;

  // Changes whenever the row sequence may have changed.
  std::uint64_t rowsVersion() const { return rowsVersion_; }

 private:
  static constexpr std::int32_t kNone = -1;
  static constexpr std::int32_t kRoot = 0;  // the handle of the top-level list

  struct Node {
    std::int32_t left = kNone, right = kNone, parent = kNone;
    std::uint32_t priority = 0;
    std::int32_t size = 1;
    std::int32_t depth = 0, minDepth = 0;
    std::int32_t handle = kNone;
  };
  struct Handle {
    ItemPtr item;  // kept alive, so that its address is not met again while held
    std::int32_t parent = kNone;
    std::int32_t depth = 0;
    std::int32_t row = kNone;
    bool expanded = false;
    bool mark = false;
    bool pending = false;
    bool used = false;
    std::vector<std::int32_t> children;
  };
  struct IdEntry {
    std::int32_t first = kNone;
    std::int32_t count = 0;
  };

  // treap
  std::int32_t sizeOf(std::int32_t t) const { return t == kNone ? 0 : nodes_[t].size; }
  std::int32_t minDepthOf(std::int32_t t) const;
  void pull(std::int32_t t);
  std::pair<std::int32_t, std::int32_t> split(std::int32_t t, std::int32_t count);
  std::int32_t merge(std::int32_t a, std::int32_t b);
  std::int32_t rankOf(std::int32_t node) const;
  std::int32_t nodeAt(std::int64_t index) const;
  std::int64_t firstAtMostDepth(std::int32_t t, std::int64_t offset, std::int64_t from, std::int32_t depth) const;
  std::int32_t newNode(std::int32_t handle);
  std::int32_t buildTreap(const std::vector<std::int32_t>& nodes);
  void pullAll(std::int32_t t);
  std::uint32_t nextPriority();

  // rows
  std::int64_t rowOfHandle(std::int32_t h) const;  // -1 when not visible
  bool opens(std::int32_t h) const;                // its children show
  std::int64_t subtreeEnd(std::int32_t h) const;   // one past its visible subtree
  void cutRows(std::int64_t from, std::int64_t to);
  void appendRows(std::int32_t h, std::vector<std::int32_t>& into);
  void insertRows(std::int64_t at, const std::vector<std::int32_t>& handles);

  // handles
  std::int32_t newHandle(const ItemPtr& item, std::int32_t parent);
  bool loadSubtree(const ItemPtr& item, std::int32_t parent, std::int32_t& made);
  bool releaseSubtree(std::int32_t h);
  void freeHandle(std::int32_t h);
  void markPending(std::int32_t h);
  const ItemList* listOf(std::int32_t h) const;
  void rebuild();
  void respliced(std::int32_t h);
  std::optional<std::int64_t> rowOfId(std::int64_t id) const;

  const ItemList* top_ = nullptr;
  std::vector<Node> nodes_;
  std::vector<std::int32_t> freeNodes_;
  std::vector<Handle> handles_;
  std::vector<std::int32_t> freeHandles_;
  std::int32_t rows_ = kNone;  // the treap's root
  std::unordered_map<const VTreeItem*, std::int32_t> byItem_;
  std::unordered_map<std::int64_t, IdEntry> byId_;
  std::uint64_t rowsVersion_ = 0;
  std::uint64_t seed_ = 0x9E3779B97F4A7C15ull;

  // A full build: a later occurrence of an item is left out, and ids may
  // repeat (different models with one id).
  bool building_ = false;
  // The last full build left an occurrence out: any change builds anew,
  // since that occurrence may be the one to show now.
  bool leftOut_ = false;
  bool tracksChildren_ = false;
  std::vector<std::int32_t> pending_;
  std::unordered_set<std::int32_t> fetching_;  // handles of the rows with children still to fetch
  std::vector<MoreRows> moreRows_;
  std::unordered_map<std::int64_t, std::int64_t> childrenSeen_;
  std::unordered_map<std::int64_t, std::int64_t> childrenRequested_;
};

template <class Set>
std::vector<std::int64_t> FlatRowIndex::rowsWhoseSelectionChanged(const Set& before, const Set& after) const {
  std::vector<std::int64_t> changed;
  for (const std::int64_t id : before)
    if (after.count(id) == 0) changed.push_back(id);
  for (const std::int64_t id : after)
    if (before.count(id) == 0) changed.push_back(id);
  return rowsOf(changed);
}

template <class Visit>
void FlatRowIndex::visitRows(std::int64_t from, Visit&& visit) const {
  if (from < 0) from = 0;
  if (from >= rowCount()) return;
  // In order from the node at `from`: up from it, then down each right side.
  std::int32_t t = nodeAt(from);
  std::int64_t index = from;
  while (t != kNone) {
    const Handle& h = handles_[nodes_[t].handle];
    if (!visit(index, h.item, static_cast<std::int64_t>(h.depth))) return;
    ++index;
    if (nodes_[t].right != kNone) {
      t = nodes_[t].right;
      while (nodes_[t].left != kNone) t = nodes_[t].left;
    } else {
      std::int32_t p = nodes_[t].parent;
      while (p != kNone && nodes_[p].right == t) {
        t = p;
        p = nodes_[t].parent;
      }
      t = p;
    }
  }
}

}  // namespace kestrel
