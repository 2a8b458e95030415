/*
 * Counts the width of each shown row in a map from width to number of rows, so the largest key is
 * the widest row. Notes only collect; the work happens in `widest`, which either calls `rebuild`
 * or takes the old subtrees of restructured items out and lets `walkIn` count the new ones.
 * Entries are keyed by item address, and their weak pointers tell a live item from a later one at
 * the same address. Changes must be noted before the `widest` call that should see them, since
 * that call empties the list.
 */
#include "kestrel/src/families/tree/tree_content_width.h"

#include <algorithm>
#include <utility>

namespace kestrel {

// Dropping the entries also drops the kept text measures, which `noteAll` alone would leave in
// place.
void TreeContentWidthIndex::clear() {
  entries_.clear();
  widths_.clear();
  count_ = 0;
  noteAll();
}

// The entry must not be counted already, so `walkIn` and the single-row path of `widest` call
// `take` first.
void TreeContentWidthIndex::add(Entry& entry, double width) {
  entry.width = width;
  entry.shown = true;
  ++widths_[width];
  ++count_;
}

void TreeContentWidthIndex::take(Entry& entry) {
  if (!entry.shown) return;
  entry.shown = false;
  const auto found = widths_.find(entry.width);
  // With two rows of width 80 the first take leaves a count of 1 and the second erases the key; a
  // key left at zero would still be read as the widest.
  if (found != widths_.end() && --found->second == 0) widths_.erase(found);
  --count_;
}

void TreeContentWidthIndex::hideSubtree(const VTreeItem* key, Entry& top) {
  // By hand: a deep chain would overflow a recursion. By address, since a
  // removed item may be gone already.
  std::vector<std::pair<const VTreeItem*, Entry*>> pending{{key, &top}};
  while (!pending.empty()) {
    const auto [self, entry] = pending.back();
    pending.pop_back();
    take(*entry);
    for (const VTreeItem* child : entry->children) {
      const auto found = entries_.find(child);
      // A child walked in under another parent since then has that parent in its entry and stays
      // counted.
      if (found != entries_.end() && found->second.parent == self) pending.emplace_back(child, &found->second);
    }
    entry->children.clear();
  }
}

TreeContentWidthIndex::Entry& TreeContentWidthIndex::entryFor(const std::shared_ptr<VTreeItem>& item) {
  Entry& entry = entries_[item.get()];
  // Compares owners, not addresses: an entry left by a dead item at this address gives up its
  // count and its measure before the new item uses it.
  if (entry.item.owner_before(item) || item.owner_before(entry.item) || entry.item.expired()) {
    take(entry);
    entry = Entry{};
    entry.item = item;
  }
  return entry;
}

bool TreeContentWidthIndex::sameChildren(const Entry& entry, const VTreeItem& item) const {
  if (!item.items) return entry.children.empty();
  std::size_t k = 0;
  for (const auto& child : *item.items) {
    // Null children have no entry and are not in the recorded list, so they are passed over here
    // too.
    if (!child) continue;
    if (k >= entry.children.size() || entry.children[k] != child.get()) return false;
    ++k;
  }
  return k == entry.children.size();
}

void TreeContentWidthIndex::walkIn(const FlatRowIndex& index, std::int64_t from, const VTreeItem* parent,
                                   const RowWidth& width) {
  // The chain of ancestors of the current row. For depths 1, 2, 3, 2 the last row pops the entries
  // of depth 3 and 2, which leaves the row of depth 1 as its parent.
  std::vector<std::pair<std::int64_t, const VTreeItem*>> open;
  std::int64_t topDepth = -1;
  index.visitRows(from, [&](std::int64_t row, const std::shared_ptr<VTreeItem>& item, std::int64_t depth) {
    if (row == from) {
      topDepth = depth;
    } else if (depth <= topDepth) {
      // The first later row no deeper than the top one lies outside the subtree and ends the walk.
      return false;
    }
    if (!item) return true;
    while (!open.empty() && open.back().first >= depth) open.pop_back();
    const VTreeItem* above = open.empty() ? parent : open.back().second;
    Entry& entry = entryFor(item);
    if (entry.shown && entry.parent != above && entry.parent != nullptr) {
      // Moved: its former parent no longer shows it.
      const auto former = entries_.find(entry.parent);
      if (former != entries_.end()) std::erase(former->second.children, item.get());
    }
    take(entry);
    entry.parent = above;
    entry.expanded = item->expanded.value_or(false);
    entry.children.clear();
    // The top row is not added to its parent's list, which this walk has not cleared. Inserting
    // into an unordered_map leaves `entry` valid.
    if (above != nullptr && !open.empty()) entries_[above].children.push_back(item.get());
    add(entry, width(*item, depth, entry.measure));
    open.emplace_back(depth, item.get());
    return true;
  });
}

void TreeContentWidthIndex::rebuild(const FlatRowIndex& index, const RowWidth& width) {
  ++fullWalks_;
  widths_.clear();
  count_ = 0;
  // The entries stay for their text measures. Their shown flags must go, or `take` would subtract
  // old widths from the new counts.
  for (auto& [key, entry] : entries_) {
    entry.shown = false;
    entry.children.clear();
    entry.parent = nullptr;
  }
  std::vector<std::pair<std::int64_t, const VTreeItem*>> open;
  index.visitRows(0, [&](std::int64_t, const std::shared_ptr<VTreeItem>& item, std::int64_t depth) {
    if (!item) return true;
    while (!open.empty() && open.back().first >= depth) open.pop_back();
    const VTreeItem* above = open.empty() ? nullptr : open.back().second;
    Entry& entry = entryFor(item);
    entry.parent = above;
    entry.expanded = item->expanded.value_or(false);
    if (above != nullptr) entries_[above].children.push_back(item.get());
    add(entry, width(*item, depth, entry.measure));
    open.emplace_back(depth, item.get());
    return true;
  });
}

double TreeContentWidthIndex::widest(const FlatRowIndex& index, const void* model, const RowWidth& width) {
  if (model != model_) {
    model_ = model;
    all_ = true;
  }
  // The rows changed with no item named: nothing tells which.
  if (!all_ && noted_.empty() && rowsVersion_ != index.rowsVersion()) all_ = true;
  if (all_) {
    rebuild(index, width);
  } else if (!noted_.empty()) {
    struct Work {
      const VTreeItem* item;
      bool restructured;
    };
    std::vector<Work> work;
    // First every old subtree out, so that an item moved between two noted
    // parents is not taken out after being walked in.
    for (const VTreeItem* noted : noted_) {
      const auto found = entries_.find(noted);
      if (found == entries_.end()) continue;  // never shown: an ancestor's walk brings it in
      Entry& entry = found->second;
      const std::shared_ptr<VTreeItem> item = entry.item.lock();
      if (!item || item.get() != noted) {
        hideSubtree(noted, entry);
        entries_.erase(found);
        continue;
      }
      if (!entry.shown) continue;
      // The child list of an item that was and is collapsed is not compared, since none of its
      // children has a row.
      const bool restructured =
          entry.expanded != item->expanded.value_or(false) || (entry.expanded && !sameChildren(entry, *item));
      if (restructured) {
        for (const VTreeItem* child : entry.children) {
          const auto c = entries_.find(child);
          if (c != entries_.end() && c->second.parent == noted) hideSubtree(child, c->second);
        }
        entry.children.clear();
      }
      work.push_back({noted, restructured});
    }
    for (const Work& step : work) {
      const auto found = entries_.find(step.item);
      if (found == entries_.end()) continue;
      Entry& entry = found->second;
      const std::shared_ptr<VTreeItem> item = entry.item.lock();
      if (!item) continue;
      const TreeItemSearchResult at = index.find(item->id);
      const std::optional<FlatTreeItem> row = at.found ? index.row(at.index) : std::nullopt;
      if (!row) {
        hideSubtree(step.item, entry);
        continue;
      }
      if (row->item.get() != step.item) {
        // Another visible item has its id: find by id cannot place this one.
        all_ = true;
        break;
      }
      // An entry taken out with the subtree of another noted item is walked in again even if its
      // own structure is the same.
      if (step.restructured || !entry.shown) {
        walkIn(index, at.index, entry.parent, width);
      } else {
        take(entry);
        add(entry, width(*item, row->depth, entry.measure));
      }
    }
    // The row count is a cross-check: if the local steps left more or fewer rows counted than the
    // index has, everything is walked again.
    if (all_ || count_ != static_cast<std::size_t>(index.rowCount())) rebuild(index, width);
  }
  all_ = false;
  noted_.clear();
  rowsVersion_ = index.rowsVersion();
  // Items no longer shown do not pile up.
  if (entries_.size() > 4 * static_cast<std::size_t>(index.rowCount()) + 64) {
    // With 100 rows the 465th entry sets this off; the hidden items lose their kept measures and
    // are measured anew when shown.
    std::erase_if(entries_, [](const auto& e) { return !e.second.shown; });
  }
  return widths_.empty() ? 0.0 : std::max(0.0, widths_.rbegin()->first);
}

double TreeContentWidthIndex::widestByWalk(const FlatRowIndex& index, const RowWidth& width) {
  double widest = 0;
  index.visitRows(0, [&](std::int64_t, const std::shared_ptr<VTreeItem>& item, std::int64_t depth) {
    if (!item) return true;
    // A fresh measure for each row, so that no kept width can hide a difference from `widest`.
    TextMeasure measure;
    widest = std::max(widest, width(*item, depth, measure));
    return true;
  });
  return widest;
}

}  // namespace kestrel
