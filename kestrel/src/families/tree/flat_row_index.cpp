/*
 * Keeps the visible rows of an item tree in display order inside a treap, so that finding a row by
 * number, finding an item's row and cutting or inserting a run of rows need no walk over the whole
 * list. Handles mirror the loaded models, hidden ones included, while nodes exist for visible rows
 * alone; a handle's row and a node's handle link the two. After a model changes, topChanged or
 * itemChanged compares the new child list with the handles and replaces the rows that differ, or
 * rebuilds everything when identities clash. With child tracking on, moreRows then reports the
 * open items whose children are partly sent.
 */
#include "kestrel/src/families/tree/flat_row_index.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kestrel {

namespace {

// Stands in for the depth of an empty subtree, so it never wins a minimum.
constexpr std::int32_t kDeepest = std::numeric_limits<std::int32_t>::max();

// Null entries in the list count as sent too; an item without a list has sent 0.
std::int64_t sentOf(const VTreeItem& item) { return item.items ? static_cast<std::int64_t>(item.items->size()) : 0; }

// A negative count from the host counts as none.
std::int64_t countOf(const VTreeItem& item) { return std::max<std::int64_t>(0, item.itemCount.value_or(0)); }

}  // namespace

// The root handle stands above the top items and never gets a row. Its depth of -1 gives top items
// depth 0, since newHandle adds one to the parent's depth.
FlatRowIndex::FlatRowIndex() {
  handles_.emplace_back();
  handles_[kRoot].used = true;
  handles_[kRoot].depth = -1;
  handles_[kRoot].expanded = true;
}

// ---- the treap ----

std::int32_t FlatRowIndex::minDepthOf(std::int32_t t) const { return t == kNone ? kDeepest : nodes_[t].minDepth; }

// Recomputes t from its children, which must be right already, and points them back at t. The
// parent of t itself is left alone, so split and merge clear it on the roots they return.
void FlatRowIndex::pull(std::int32_t t) {
  Node& n = nodes_[t];
  n.size = 1 + sizeOf(n.left) + sizeOf(n.right);
  n.minDepth = std::min({n.depth, minDepthOf(n.left), minDepthOf(n.right)});
  if (n.left != kNone) nodes_[n.left].parent = t;
  if (n.right != kNone) nodes_[n.right].parent = t;
}

// Cuts t into its first `count` rows and the rest. With 3 rows on the left and a count of 5, t and
// its left side make up 4, so the right side is split at 1. A count of 0 puts everything in the
// second part, one past the size everything in the first.
std::pair<std::int32_t, std::int32_t> FlatRowIndex::split(std::int32_t t, std::int32_t count) {
  if (t == kNone) return {kNone, kNone};
  const std::int32_t leftSize = sizeOf(nodes_[t].left);
  if (count <= leftSize) {
    const auto [a, b] = split(nodes_[t].left, count);
    nodes_[t].left = b;
    pull(t);
    // Both returned roots must have no parent, because rankOf climbs until it finds none and would
    // otherwise count rows of another treap.
    nodes_[t].parent = kNone;
    if (a != kNone) nodes_[a].parent = kNone;
    return {a, t};
  }
  const auto [a, b] = split(nodes_[t].right, count - leftSize - 1);
  nodes_[t].right = a;
  pull(t);
  nodes_[t].parent = kNone;
  if (b != kNone) nodes_[b].parent = kNone;
  return {t, b};
}

// Joins two treaps with all of a's rows before b's. The root with the higher priority stays on
// top, so only the right spine of a and the left spine of b are touched.
std::int32_t FlatRowIndex::merge(std::int32_t a, std::int32_t b) {
  if (a == kNone) return b;
  if (b == kNone) return a;
  if (nodes_[a].priority > nodes_[b].priority) {
    const std::int32_t right = merge(nodes_[a].right, b);
    nodes_[a].right = right;
    pull(a);
    nodes_[a].parent = kNone;
    return a;
  }
  const std::int32_t left = merge(a, nodes_[b].left);
  nodes_[b].left = left;
  pull(b);
  nodes_[b].parent = kNone;
  return b;
}

// Counts the rows before the node: its left subtree, plus, for each ancestor reached from the
// right, that ancestor and its left subtree. A node with 2 rows on its left, being the right child
// of a root with 3 on its left, has rank 2 + 3 + 1 = 6.
std::int32_t FlatRowIndex::rankOf(std::int32_t node) const {
  std::int32_t rank = sizeOf(nodes_[node].left);
  std::int32_t t = node;
  for (std::int32_t p = nodes_[t].parent; p != kNone; t = p, p = nodes_[t].parent)
    if (nodes_[p].right == t) rank += sizeOf(nodes_[p].left) + 1;
  return rank;
}

// An index below zero or past the end runs off the treap and gives kNone.
std::int32_t FlatRowIndex::nodeAt(std::int64_t index) const {
  std::int32_t t = rows_;
  while (t != kNone) {
    const std::int32_t leftSize = sizeOf(nodes_[t].left);
    if (index < leftSize) {
      t = nodes_[t].left;
    } else if (index == leftSize) {
      return t;
    } else {
      // From here the index counts from the first row of the right subtree.
      index -= leftSize + 1;
      t = nodes_[t].right;
    }
  }
  return kNone;
}

// The first row at or after `from` no deeper than `depth` within the
// subtree t, whose first row has index `offset`; -1 when there is none.
// Subtrees wholly before `from` or deeper throughout are skipped whole.
std::int64_t FlatRowIndex::firstAtMostDepth(std::int32_t t, std::int64_t offset, std::int64_t from,
                                            std::int32_t depth) const {
  if (t == kNone || nodes_[t].minDepth > depth || offset + nodes_[t].size <= from) return -1;
  const std::int32_t leftSize = sizeOf(nodes_[t].left);
  // The left side is searched first, so the hit returned is the lowest index.
  if (const std::int64_t r = firstAtMostDepth(nodes_[t].left, offset, from, depth); r >= 0) return r;
  const std::int64_t at = offset + leftSize;
  if (at >= from && nodes_[t].depth <= depth) return at;
  return firstAtMostDepth(nodes_[t].right, at + 1, from, depth);
}

// The pseudo-random priorities keep the treap's expected height logarithmic, which bounds the
// recursion in split, merge and pullAll.
std::uint32_t FlatRowIndex::nextPriority() {
  // splitmix64
  seed_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = seed_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}

std::int32_t FlatRowIndex::newNode(std::int32_t handle) {
  std::int32_t t;
  if (!freeNodes_.empty()) {
    t = freeNodes_.back();
    freeNodes_.pop_back();
  } else {
    t = static_cast<std::int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  // Taken only after the vector may have grown, since growth would leave an earlier reference
  // dangling. The reset clears the links of a reused node.
  Node& n = nodes_[t];
  n = Node{};
  n.priority = nextPriority();
  n.depth = n.minDepth = handles_[handle].depth;
  n.handle = handle;
  handles_[handle].row = t;
  return t;
}

// A treap over the nodes in their order, in one pass: each node pops the
// nodes of lower priority off the right spine and takes them as its left.
std::int32_t FlatRowIndex::buildTreap(const std::vector<std::int32_t>& order) {
  std::vector<std::int32_t> spine;
  for (const std::int32_t x : order) {
    std::int32_t last = kNone;
    while (!spine.empty() && nodes_[spine.back()].priority < nodes_[x].priority) {
      last = spine.back();
      spine.pop_back();
    }
    nodes_[x].left = last;
    // Replaces the link to the node popped last, which now hangs under x. With priorities 5, 2, 7,
    // the 2 first becomes the right child of 5; then 7 pops both and takes 5 as its left child.
    if (!spine.empty()) nodes_[spine.back()].right = x;
    spine.push_back(x);
  }
  if (spine.empty()) return kNone;
  // Sizes, minimum depths and parents are filled in only now, when the links are final.
  pullAll(spine.front());
  nodes_[spine.front()].parent = kNone;
  return spine.front();
}

// Children go first, because pull reads their sizes and depths.
void FlatRowIndex::pullAll(std::int32_t t) {
  if (nodes_[t].left != kNone) pullAll(nodes_[t].left);
  if (nodes_[t].right != kNone) pullAll(nodes_[t].right);
  pull(t);
}

// ---- rows ----

std::int64_t FlatRowIndex::rowOfHandle(std::int32_t h) const {
  // Callers that add 1 to the result depend on the -1 for the root: its first child then lands at
  // row 0.
  if (h == kRoot || handles_[h].row == kNone) return -1;
  return rankOf(handles_[h].row);
}

// Tells whether h's children have rows at present. An expanded item hidden under a closed one does
// not open.
bool FlatRowIndex::opens(std::int32_t h) const {
  return h == kRoot || (handles_[h].row != kNone && handles_[h].expanded);
}

// One past the last row of h's subtree; h must be visible. With row depths 0, 1, 2, 1, 0, the
// subtree of row 1 ends at row 3, the next row whose depth is at most 1.
std::int64_t FlatRowIndex::subtreeEnd(std::int32_t h) const {
  if (h == kRoot) return rowCount();
  const std::int64_t end = firstAtMostDepth(rows_, 0, rowOfHandle(h) + 1, handles_[h].depth);
  return end < 0 ? rowCount() : end;
}

// Removes the rows from `from` up to but not including `to`. The nodes go back to the free list,
// while the handles live on without a row, ready to be shown again.
void FlatRowIndex::cutRows(std::int64_t from, std::int64_t to) {
  if (from >= to) return;
  const auto [before, rest] = split(rows_, static_cast<std::int32_t>(from));
  // The second count is relative to `from`, as the first split has taken the rows before it away.
  const auto [cut, after] = split(rest, static_cast<std::int32_t>(to - from));
  rows_ = merge(before, after);
  ++rowsVersion_;
  std::vector<std::int32_t> stack{cut};
  while (!stack.empty()) {
    const std::int32_t t = stack.back();
    stack.pop_back();
    if (t == kNone) continue;
    stack.push_back(nodes_[t].left);
    stack.push_back(nodes_[t].right);
    const std::int32_t h = nodes_[t].handle;
    handles_[h].row = kNone;
    // fetching_ holds only visible items, as moreRows asks for the row of each entry.
    if (tracksChildren_) fetching_.erase(h);
    freeNodes_.push_back(t);
  }
}

// h's row and, while each opens, its descendants' rows, in pre-order.
void FlatRowIndex::appendRows(std::int32_t h, std::vector<std::int32_t>& into) {
  // Children are pushed last to first, so the first child is popped next and its whole subtree
  // comes before its sibling.
  std::vector<std::int32_t> stack{h};
  while (!stack.empty()) {
    const std::int32_t x = stack.back();
    stack.pop_back();
    into.push_back(x);
    const Handle& handle = handles_[x];
    if (handle.expanded)
      for (auto c = handle.children.rbegin(); c != handle.children.rend(); ++c) stack.push_back(*c);
  }
}

// The handles must come in display order and have no row yet. They become a treap of their own,
// which is then merged in at `at` as one piece.
void FlatRowIndex::insertRows(std::int64_t at, const std::vector<std::int32_t>& handles) {
  if (handles.empty()) return;
  std::vector<std::int32_t> order;
  order.reserve(handles.size());
  for (const std::int32_t h : handles) {
    order.push_back(newNode(h));
    // A row shown again has lost its place in fetching_, so moreRows must look at it anew.
    markPending(h);
  }
  const std::int32_t made = buildTreap(order);
  const auto [before, after] = split(rows_, static_cast<std::int32_t>(at));
  rows_ = merge(merge(before, made), after);
  ++rowsVersion_;
}

// ---- handles ----

std::int32_t FlatRowIndex::newHandle(const ItemPtr& item, std::int32_t parent) {
  std::int32_t h;
  if (!freeHandles_.empty()) {
    h = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    h = static_cast<std::int32_t>(handles_.size());
    handles_.emplace_back();
  }
  Handle& handle = handles_[h];
  handle.item = item;
  handle.parent = parent;
  // The parent's handle must be complete by now. Adding the new handle to the parent's children is
  // left to the caller.
  handle.depth = handles_[parent].depth + 1;
  handle.row = kNone;
  handle.expanded = item->expanded.value_or(false);
  handle.used = true;
  byItem_.emplace(item.get(), h);
  // Several models may share an id after a full build; the entry keeps the first handle made and
  // how many there are.
  IdEntry& id = byId_[item->id];
  if (id.first == kNone) id.first = h;
  ++id.count;
  return h;
}

// Gives the item and its loaded descendants handles. Outside a full build a
// model that already has one (or an id that is taken) cannot be placed in
// place: false.
bool FlatRowIndex::loadSubtree(const ItemPtr& item, std::int32_t parent, std::int32_t& made) {
  made = kNone;
  // The same model is never given two handles. A different model with a known id is accepted only
  // in a full build.
  const auto taken = [this](const VTreeItem& m) {
    return byItem_.count(&m) > 0 || (!building_ && byId_.count(m.id) > 0);
  };
  if (taken(*item)) {
    // The handles no longer match the child lists once a repeated model is skipped, so respliced
    // has to rebuild from then on.
    leftOut_ = leftOut_ || building_;
    return building_;
  }
  made = newHandle(item, parent);
  struct Frame {
    std::int32_t h;
    std::size_t next;
  };
  // An explicit stack keeps deep trees off the call stack; each frame remembers the next child to
  // look at.
  std::vector<Frame> stack{{made, 0}};
  while (!stack.empty()) {
    const std::int32_t h = stack.back().h;
    // This refers to the model's own list, so it stays valid when newHandle makes handles_ grow.
    const ItemList& list = handles_[h].item->items;
    if (!list || stack.back().next >= list->size()) {
      stack.pop_back();
      continue;
    }
    const ItemPtr& child = (*list)[stack.back().next++];
    if (!child) continue;
    if (taken(*child)) {
      // Handles made so far stay behind half linked, which is why respliced answers false with a
      // rebuild.
      if (!building_) return false;
      leftOut_ = true;
      continue;
    }
    const std::int32_t c = newHandle(child, h);
    handles_[h].children.push_back(c);
    stack.push_back({c, 0});
  }
  return true;
}

// Lets go of h and its descendants, whose rows are gone already; false when
// an id met has another model too (the index is then built anew).
bool FlatRowIndex::releaseSubtree(std::int32_t h) {
  std::vector<std::int32_t> stack{h};
  while (!stack.empty()) {
    const std::int32_t x = stack.back();
    stack.pop_back();
    const auto id = byId_.find(handles_[x].item->id);
    // The entry knows only one of the handles, so it could not be corrected for the models that
    // remain.
    if (id->second.count > 1) return false;
    byId_.erase(id);
    byItem_.erase(handles_[x].item.get());
    // The children must be read before freeHandle wipes the handle.
    for (const std::int32_t c : handles_[x].children) stack.push_back(c);
    freeHandle(x);
  }
  return true;
}

void FlatRowIndex::freeHandle(std::int32_t h) {
  if (tracksChildren_) fetching_.erase(h);
  // Resetting drops the hold on the model and clears the pending flag, so an old entry in pending_
  // is passed over by moreRows, even if the slot is reused.
  handles_[h] = Handle{};
  freeHandles_.push_back(h);
}

// The flag keeps a handle from being queued twice between two calls of moreRows.
void FlatRowIndex::markPending(std::int32_t h) {
  if (!tracksChildren_ || h == kRoot || handles_[h].pending) return;
  handles_[h].pending = true;
  pending_.push_back(h);
}

const FlatRowIndex::ItemList* FlatRowIndex::listOf(std::int32_t h) const {
  return h == kRoot ? top_ : &handles_[h].item->items;
}

void FlatRowIndex::reset(const ItemList& top) {
  // Only the address is kept: the list must outlive its use here, and later changes to that same
  // object are what topChanged picks up.
  top_ = &top;
  rebuild();
}

// Starts over from the top list, keeping just the root handle. What was requested and seen is kept
// by item id, outside the handles, and so survives.
void FlatRowIndex::rebuild() {
  nodes_.clear();
  freeNodes_.clear();
  handles_.resize(1);
  handles_[kRoot].children.clear();
  freeHandles_.clear();
  byItem_.clear();
  byId_.clear();
  rows_ = kNone;
  pending_.clear();
  fetching_.clear();
  ++rowsVersion_;
  leftOut_ = false;
  if (top_ == nullptr || !*top_) return;
  building_ = true;
  for (const ItemPtr& item : **top_) {
    if (!item) continue;
    std::int32_t made = kNone;
    loadSubtree(item, kRoot, made);
    // No handle was made when the model already stands elsewhere in the tree.
    if (made != kNone) handles_[kRoot].children.push_back(made);
  }
  building_ = false;
  std::vector<std::int32_t> order;
  order.reserve(handles_.size());
  for (const std::int32_t c : handles_[kRoot].children) appendRows(c, order);
  insertRows(0, order);
}

void FlatRowIndex::topChanged() { respliced(kRoot); }

// An item that has no handle is ignored.
void FlatRowIndex::itemChanged(const VTreeItem& item) {
  const auto it = byItem_.find(&item);
  if (it != byItem_.end()) respliced(it->second);
}

// Compares h's child list with the one its handles were made from: the
// common start and end stay, and only the rows of the middle between them
// are cut out and made again (all of h's rows when it opens or closes).
void FlatRowIndex::respliced(std::int32_t h) {
  if (leftOut_) return rebuild();
  const ItemList* list = listOf(h);
  std::vector<const ItemPtr*> fresh;
  if (list != nullptr && *list) {
    fresh.reserve((*list)->size());
    for (const ItemPtr& item : **list)
      if (item) fresh.push_back(&item);
  }
  // A copy, since loading new items can move handles_ and the children are replaced further down.
  const std::vector<std::int32_t> old = handles_[h].children;
  const bool expanded = h == kRoot || handles_[h].item->expanded.value_or(false);
  std::size_t p = 0;
  while (p < old.size() && p < fresh.size() && handles_[old[p]].item == *fresh[p]) ++p;
  std::size_t s = 0;
  // Subtracting p keeps the common end from overlapping the common start. Going from A B C D to A
  // X C D gives p = 1 and s = 2, so only B is exchanged for X.
  while (s < old.size() - p && s < fresh.size() - p &&
         handles_[old[old.size() - 1 - s]].item == *fresh[fresh.size() - 1 - s])
    ++s;
  const bool sameList = p == old.size() && p == fresh.size();
  // Comes before the early return, because the item count may have changed while the child list
  // did not.
  markPending(h);
  if (sameList && expanded == handles_[h].expanded) return;

  // The handle still holds the old expanded state here, while `expanded` holds the new one.
  const bool wasOpen = opens(h);
  const bool willOpen = (h == kRoot || handles_[h].row != kNone) && expanded;
  std::int64_t cutFrom = 0;
  if (wasOpen) {
    std::int64_t cutTo = 0;
    if (willOpen) {
      // The cut starts after the whole subtree of the last kept child. If A has rows 3 to 5, B row
      // 6 and C row 7, replacing B cuts from 6 up to 7. This must run while the old rows are still
      // in place.
      cutFrom = p == 0 ? rowOfHandle(h) + 1 : subtreeEnd(old[p - 1]);
      cutTo = s == 0 ? subtreeEnd(h) : rowOfHandle(old[old.size() - s]);
    } else {
      cutFrom = rowOfHandle(h) + 1;
      cutTo = subtreeEnd(h);
    }
    cutRows(cutFrom, cutTo);
  }

  std::vector<std::int32_t> middle;
  if (!sameList) {
    // Marks the old middle; a child found again loses its mark, and those still marked at the end
    // are released.
    for (std::size_t i = p; i < old.size() - s; ++i) handles_[old[i]].mark = true;
    for (std::size_t i = p; i < fresh.size() - s; ++i) {
      const ItemPtr& item = *fresh[i];
      if (const auto found = byItem_.find(item.get()); found != byItem_.end()) {
        // Kept when it was in the middle before; else moved from elsewhere.
        Handle& kept = handles_[found->second];
        // An unmarked handle belongs to another place in the tree or was already met in this list,
        // which cannot be spliced in place.
        if (!kept.mark) return rebuild();
        kept.mark = false;
        middle.push_back(found->second);
        continue;
      }
      std::int32_t made = kNone;
      // The replaced items are still registered at this point, so a new model under the id of one
      // of them also leads to a rebuild.
      if (!loadSubtree(item, h, made)) return rebuild();
      middle.push_back(made);
    }
    for (std::size_t i = p; i < old.size() - s; ++i)
      if (handles_[old[i]].mark && !releaseSubtree(old[i])) return rebuild();
    std::vector<std::int32_t> children(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(p));
    children.insert(children.end(), middle.begin(), middle.end());
    children.insert(children.end(), old.end() - static_cast<std::ptrdiff_t>(s), old.end());
    handles_[h].children = std::move(children);
  }
  // Set even when h is hidden, so that its children appear as soon as an ancestor opens.
  if (h != kRoot) handles_[h].expanded = expanded;

  if (!willOpen) return;
  std::vector<std::int32_t> order;
  // The rows of the common start and end are still there, so only the middle goes back in, where
  // the cut was made. An item that has just opened needs the rows of all its children.
  if (wasOpen) {
    for (const std::int32_t m : middle) appendRows(m, order);
    insertRows(cutFrom, order);
  } else {
    for (const std::int32_t c : handles_[h].children) appendRows(c, order);
    insertRows(rowOfHandle(h) + 1, order);
  }
}

void FlatRowIndex::setTracksChildren(bool tracks) {
  if (tracks == tracksChildren_) return;
  tracksChildren_ = tracks;
  pending_.clear();
  fetching_.clear();
  // Stale flags would make markPending skip these handles when tracking is turned on again.
  for (Handle& h : handles_) h.pending = false;
  if (tracks)
    visitRows(0, [this](std::int64_t index, const ItemPtr&, std::int64_t) {
      // Rows that already exist were made without being queued, so each visible one is queued now.
      markPending(nodes_[nodeAt(index)].handle);
      return true;
    });
}

// ---- lookups ----

std::int64_t FlatRowIndex::rowCount() const { return sizeOf(rows_); }

std::optional<FlatTreeItem> FlatRowIndex::row(std::int64_t index) const {
  if (index < 0 || index >= rowCount()) return std::nullopt;
  const Handle& h = handles_[nodes_[nodeAt(index)].handle];
  return FlatTreeItem{h.item, h.depth};
}

// Gives nothing both for an unknown id and for an item that is loaded but hidden.
std::optional<std::int64_t> FlatRowIndex::rowOfId(std::int64_t id) const {
  const auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  // With a single model the row comes straight from the treap; a shared id needs a walk over the
  // rows.
  if (it->second.count == 1) {
    const std::int64_t r = rowOfHandle(it->second.first);
    return r < 0 ? std::nullopt : std::optional<std::int64_t>(r);
  }
  // Different models with one id: the first visible one.
  std::optional<std::int64_t> found;
  visitRows(0, [&](std::int64_t index, const ItemPtr& item, std::int64_t) {
    if (item->id != id) return true;
    found = index;
    return false;
  });
  return found;
}

// A failed search reports the row count as its index, one past the last row.
TreeItemSearchResult FlatRowIndex::find(std::int64_t id) const {
  if (const auto r = rowOfId(id)) return {true, *r};
  return {false, rowCount()};
}

std::int64_t FlatRowIndex::indexOf(std::int64_t id) const { return rowOfId(id).value_or(-1); }

// Finds hidden items too; for a shared id it is the model that got its handle first.
FlatRowIndex::ItemPtr FlatRowIndex::itemById(std::int64_t id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : handles_[it->second.first].item;
}

// A top item gives nothing, just like an unknown id.
std::optional<std::int64_t> FlatRowIndex::parentId(std::int64_t id) const {
  const auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  const std::int32_t parent = handles_[it->second.first].parent;
  if (parent == kRoot) return std::nullopt;
  return handles_[parent].item->id;
}

FlatRowIndex::ItemPtr FlatRowIndex::previousVisible(std::int64_t id) const {
  const auto r = rowOfId(id);
  // A hidden item has no neighbours here, even when it is loaded.
  if (!r || *r == 0) return nullptr;
  return row(*r - 1)->item;
}

FlatRowIndex::ItemPtr FlatRowIndex::nextVisible(std::int64_t id) const {
  const auto r = rowOfId(id);
  if (!r || *r + 1 >= rowCount()) return nullptr;
  return row(*r + 1)->item;
}

FlatRowIndex::ItemPtr FlatRowIndex::firstVisible() const {
  const auto r = row(0);
  return r ? r->item : nullptr;
}

FlatRowIndex::ItemPtr FlatRowIndex::lastVisible() const {
  // On an empty index this asks for row -1, which row() answers with nothing.
  const auto r = row(rowCount() - 1);
  return r ? r->item : nullptr;
}

// The ends may come in either order and are clipped to the rows there are: with 10 rows, 12 and 7
// give rows 7, 8 and 9.
std::vector<FlatRowIndex::ItemPtr> FlatRowIndex::itemsInRange(std::int64_t a, std::int64_t b) const {
  const std::int64_t from = std::max<std::int64_t>(0, std::min(a, b));
  const std::int64_t to = std::min(rowCount() - 1, std::max(a, b));
  std::vector<ItemPtr> items;
  if (from > to) return items;
  items.reserve(static_cast<std::size_t>(to - from + 1));
  visitRows(from, [&](std::int64_t index, const ItemPtr& item, std::int64_t) {
    if (index > to) return false;
    items.push_back(item);
    return true;
  });
  return items;
}

// Unknown and hidden ids are dropped, and an id shared by several models yields the row of each
// visible one.
std::vector<std::int64_t> FlatRowIndex::rowsOf(const std::vector<std::int64_t>& ids) const {
  std::vector<std::int64_t> rows;
  for (const std::int64_t id : ids) {
    const auto it = byId_.find(id);
    if (it == byId_.end()) continue;
    if (it->second.count == 1) {
      if (const std::int64_t r = rowOfHandle(it->second.first); r >= 0) rows.push_back(r);
      continue;
    }
    visitRows(0, [&](std::int64_t index, const ItemPtr& item, std::int64_t) {
      if (item->id == id) rows.push_back(index);
      return true;
    });
  }
  std::sort(rows.begin(), rows.end());
  // An id given twice would otherwise list its row twice.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Uses up the queue of changed rows and refills one shared vector, so the returned contents last
// only until the next call.
const std::vector<MoreRows>& FlatRowIndex::moreRows() {
  moreRows_.clear();
  if (!tracksChildren_) return moreRows_;
  // Only the rows made or changed since the last call are looked at: the
  // others saw the same children then.
  for (const std::int32_t h : pending_) {
    Handle& handle = handles_[h];
    // The handle may have been freed since it was queued, or handled through an earlier entry.
    if (!handle.used || !handle.pending) continue;
    handle.pending = false;
    if (handle.row == kNone) {
      fetching_.erase(h);
      continue;
    }
    const VTreeItem& item = *handle.item;
    const std::int64_t sent = sentOf(item);
    std::int64_t& seen = childrenSeen_[item.id];
    // Fewer children than last time means the list was cut back, so the old request is forgotten
    // and childrenRequested reads 0 again.
    if (sent < seen) childrenRequested_.erase(item.id);
    seen = sent;
    // An open item with an itemCount of 50 and 20 children sent is fetching; once closed or
    // complete it is not.
    if (handle.expanded && sent < countOf(item))
      fetching_.insert(h);
    else
      fetching_.erase(h);
  }
  pending_.clear();
  // Row numbers are worked out afresh, since rows above may have come or gone while an item stayed
  // in fetching_.
  std::vector<std::pair<std::int64_t, std::int32_t>> order;
  order.reserve(fetching_.size());
  for (const std::int32_t h : fetching_) order.emplace_back(rowOfHandle(h), h);
  std::sort(order.begin(), order.end());
  for (const auto& [r, h] : order)
    moreRows_.push_back(MoreRows{subtreeEnd(h) - 1, handles_[h].item, sentOf(*handles_[h].item)});
  return moreRows_;
}

// An id with no recorded request reads as 0.
std::int64_t FlatRowIndex::childrenRequested(std::int64_t id) const {
  const auto it = childrenRequested_.find(id);
  return it == childrenRequested_.end() ? 0 : it->second;
}

void FlatRowIndex::setChildrenRequested(std::int64_t id, std::int64_t count) { childrenRequested_[id] = count; }

std::int64_t FlatRowIndex::childrenSeen(std::int64_t id) const {
  const auto it = childrenSeen_.find(id);
  return it == childrenSeen_.end() ? 0 : it->second;
}

}  // namespace kestrel
