// The flat row index against plain walks of the model: random scripts of
// expands, collapses, inserts, removals, moves, replaced child lists and
// replaced top-level lists, several at once as one host message makes them;
// after every step each query equals the walk's answer.
#include "kestrel/src/families/tree/flat_row_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrel/src/models/models.h"

namespace kestrel {
namespace {

using ItemPtr = std::shared_ptr<VTreeItem>;
using ItemList = OptionalList<ItemPtr>;

// ---- the walks ----

bool opens(const VTreeItem& item) { return item.expanded.value_or(false) && item.items; }

// Depth-first, parent before children, with depth growing by one per level. A null entry takes no
// row. Children of a collapsed item are left out with everything below them, even where a deeper
// item is itself expanded.
void flatten(const ItemList& items, std::int64_t depth, std::vector<FlatTreeItem>& rows) {
  if (!items) return;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    rows.push_back({item, depth});
    if (opens(*item)) flatten(item->items, depth + 1, rows);
  }
}

// Counts rows passed in index, which the caller starts at 0 and the recursion shares. The match
// returns before the increment, so index is its own row. On a miss every visible row has been
// counted, so index ends as the row count.
bool findFlat(const ItemList& items, std::int64_t id, std::int64_t& index) {
  if (!items) return false;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    if (item->id == id) return true;
    ++index;
    if (opens(*item) && findFlat(item->items, id, index)) return true;
  }
  return false;
}

TreeItemSearchResult findFlat(const ItemList& items, std::int64_t id) {
  std::int64_t index = 0;
  const bool found = findFlat(items, id, index);
  return {found, index};
}

// Searches loaded items whether or not their ancestors are expanded, unlike findFlat, so an id can
// be found here and still have no row.
ItemPtr findById(const ItemList& items, std::int64_t id) {
  if (!items) return nullptr;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    if (item->id == id) return item;
    if (ItemPtr found = findById(item->items, id)) return found;
  }
  return nullptr;
}

// The return value says whether the id was found. On a hit at the top level out is emptied, and on
// a miss it is left as it was, so a caller that starts with an empty out gets the same answer for
// both.
bool findParent(const ItemList& items, std::int64_t id, const VTreeItem* parent, std::optional<std::int64_t>& out) {
  if (!items) return false;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    if (item->id == id) {
      out = parent ? std::optional<std::int64_t>(parent->id) : std::nullopt;
      return true;
    }
    if (findParent(item->items, id, item.get(), out)) return true;
  }
  return false;
}

// Both ends are inclusive, and lo must not exceed hi. The index keeps running through the
// recursion, and bounds outside the rows merely match nothing there.
void inRange(const ItemList& items, std::int64_t lo, std::int64_t hi, std::int64_t& index, std::vector<ItemPtr>& out) {
  if (!items) return;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    if (index >= lo && index <= hi) out.push_back(item);
    ++index;
    if (opens(*item)) inRange(item->items, lo, hi, index, out);
  }
}

void collectAll(const ItemList& items, std::vector<ItemPtr>& out) {
  if (!items) return;
  for (const ItemPtr& item : *items) {
    if (!item) continue;
    out.push_back(item);
    collectAll(item->items, out);
  }
}

// The flatten's rows with children still to fetch, with its two maps.
struct MoreOracle {
  // Keyed by id and kept from one call to the next, so they outlast the item's row. An entry for
  // an item that is collapsed away stays until its row shows again.
  std::unordered_map<std::int64_t, std::int64_t> seen, requested;
  // Changes both maps as it goes, so it has to run once per check, before requested is compared
  // with the index.
  std::vector<MoreRows> of(const std::vector<FlatTreeItem>& rows) {
    std::vector<MoreRows> more;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const VTreeItem& item = *rows[i].item;
      // The list's size counts null entries as sent children too, although they take no row.
      const std::int64_t sent = item.items ? static_cast<std::int64_t>(item.items->size()) : 0;
      // A shrinking list drops the count asked for. This is tested for each visible row, also one
      // that has nothing more to fetch, and has to come before seen is overwritten.
      if (sent < seen[item.id]) requested.erase(item.id);
      seen[item.id] = sent;
      // An absent or negative itemCount counts as 0, so such an item never has more to fetch.
      if (item.expanded.value_or(false) && sent < std::max<std::int64_t>(0, item.itemCount.value_or(0))) {
        // Steps over all deeper rows to the end of the subtree. With depths 0, 1, 2, 1, 0 the item
        // in row 0 gets last row 3. An item without visible children is its own last row.
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1].depth > rows[i].depth) ++last;
        more.push_back({static_cast<std::int64_t>(last), rows[i].item, sent});
      }
    }
    return more;
  }
};

// ---- the model ----

ItemPtr makeItem(std::int64_t id, std::optional<bool> expanded) {
  auto item = std::make_shared<VTreeItem>();
  item->id = id;
  item->expanded = expanded;
  return item;
}

// Creates the list when it is absent. That alone makes an expanded item count as open, though it
// adds no row.
std::vector<ItemPtr>& listOf(VTreeItem& item) {
  if (!item.items) item.items = std::vector<ItemPtr>{};
  return *item.items;
}

class Script {
 public:
  // Each item goes to the top level or under one made earlier, so the result is a tree without
  // cycles. The first item finds all empty and goes to the top.
  Script(std::uint64_t seed, std::size_t size) : rng_(seed), size_(size) {
    top_ = std::vector<ItemPtr>{};
    std::vector<ItemPtr> all;
    for (std::size_t k = 0; k < size; ++k) {
      // Mostly expanded, so that many rows show.
      const ItemPtr item = fresh();
      if (pick(10) != 0) item->expanded = true;
      if (all.empty() || pick(10) == 0)
        top_->push_back(item);
      else
        listOf(*all[pick(all.size())]).push_back(item);
      all.push_back(item);
    }
    index_.setTracksChildren(true);
    index_.reset(top_);
  }

  // One host message: a few changes, then the index hears of every item
  // (and the top-level list) that changed, in any order.
  void step() {
    std::vector<VTreeItem*> changed;
    bool topChanged = false;
    // Three steps in four make one change, the rest two to four. The index hears of them only
    // after the last, so it must cope with several edits at once.
    const std::size_t count = pick(4) == 0 ? 2 + pick(3) : 1;
    for (std::size_t k = 0; k < count; ++k) change(changed, topChanged);
    // The list may name an item twice, or one that a later change of the same step took out of the
    // tree. Shuffling keeps the index from relying on parents being reported before children.
    std::shuffle(changed.begin(), changed.end(), rng_);
    const bool topFirst = pick(2) == 0;
    if (topChanged && topFirst) index_.topChanged();
    for (VTreeItem* item : changed) index_.itemChanged(*item);
    if (topChanged && !topFirst) index_.topChanged();
  }

  // Compares the index with fresh walks of the model. A failed ASSERT leaves only this method, so
  // the test body has to look at HasFailure itself. The random draws made here come from the same
  // generator as the changes.
  void check() {
    std::vector<FlatTreeItem> rows;
    flatten(top_, 0, rows);
    ASSERT_EQ(index_.rowCount(), static_cast<std::int64_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto r = index_.row(static_cast<std::int64_t>(i));
      ASSERT_TRUE(r) << "row " << i;
      ASSERT_EQ(r->item, rows[i].item) << "row " << i;
      ASSERT_EQ(r->depth, rows[i].depth) << "row " << i;
    }
    // One past the last row and one before the first must both give no row, also in an empty tree,
    // where the first of these is row 0.
    EXPECT_FALSE(index_.row(static_cast<std::int64_t>(rows.size())));
    EXPECT_FALSE(index_.row(-1));
    EXPECT_EQ(index_.firstVisible(), rows.empty() ? nullptr : rows.front().item);
    EXPECT_EQ(index_.lastVisible(), rows.empty() ? nullptr : rows.back().item);

    std::vector<ItemPtr> all;
    collectAll(top_, all);
    EXPECT_EQ(index_.loadedCount(), all.size());
    // Every id of a small tree, a sample of a large one, and ids of nothing.
    std::vector<std::int64_t> ids;
    // Each id costs several walks of the whole tree, so larger trees are sampled with 40 draws,
    // which may repeat.
    if (all.size() <= 600) {
      for (const ItemPtr& item : all) ids.push_back(item->id);
    } else {
      for (int k = 0; k < 40; ++k) ids.push_back(all[pick(all.size())]->id);
    }
    // Ids start at 1 and nextId_ has not been handed out yet, so neither of these two is in the
    // tree.
    ids.push_back(0);
    ids.push_back(nextId_ + 5);
    for (const std::int64_t id : ids) {
      const TreeItemSearchResult walk = findFlat(top_, id);
      // Compares the index of a miss as well: an id without a row must report the row count, which
      // the shift ranges build on.
      ASSERT_EQ(index_.find(id), walk) << "id " << id;
      EXPECT_EQ(index_.indexOf(id), walk.found ? walk.index : -1);
      EXPECT_EQ(index_.itemById(id), findById(top_, id)) << "id " << id;
      // Stays empty for an unknown id as for a top-level item, so parentId() must answer both
      // alike.
      std::optional<std::int64_t> parent;
      findParent(top_, id, nullptr, parent);
      EXPECT_EQ(index_.parentId(id), parent) << "id " << id;
      // Gives null outside the rows, which is the expected neighbour before the first row and
      // after the last.
      const auto at = [&](std::int64_t i) {
        return i >= 0 && i < static_cast<std::int64_t>(rows.size()) ? rows[static_cast<std::size_t>(i)].item : nullptr;
      };
      EXPECT_EQ(index_.previousVisible(id), walk.found ? at(walk.index - 1) : nullptr) << "id " << id;
      EXPECT_EQ(index_.nextVisible(id), walk.found ? at(walk.index + 1) : nullptr) << "id " << id;
    }

    // Shift ranges, also from an anchor that is not visible (the walk's end).
    const std::int64_t n = static_cast<std::int64_t>(rows.size());
    for (int k = 0; k < 6; ++k) {
      // Draws from -1 to n + 1, so ends fall outside the rows on both sides. With 4 rows the
      // values run from -1 to 5.
      const std::int64_t a = static_cast<std::int64_t>(pick(static_cast<std::size_t>(n + 3))) - 1;
      // The first round pins one end to n, the index that find() gives for an item that is not
      // visible.
      const std::int64_t b = k == 0 ? n : static_cast<std::int64_t>(pick(static_cast<std::size_t>(n + 3))) - 1;
      std::vector<ItemPtr> walk;
      std::int64_t running = 0;
      inRange(top_, std::min(a, b), std::max(a, b), running, walk);
      // The index gets the ends in either order, while the walk needs them sorted.
      EXPECT_EQ(index_.itemsInRange(a, b), walk) << a << ".." << b;
    }

    // Selection changes.
    std::set<std::int64_t> before, after;
    for (int k = 0; k < 8 && !all.empty(); ++k) before.insert(all[pick(all.size())]->id);
    after = before;
    for (int k = 0; k < 4 && !all.empty(); ++k) {
      const std::int64_t id = all[pick(all.size())]->id;
      // Toggles the id: erase() returns 0 when it was not selected, and then it is added. An id
      // drawn twice ends up as it began.
      if (!after.erase(id)) after.insert(id);
    }
    // A selected id with no item must not produce a row.
    after.insert(nextId_ + 9);
    std::vector<std::int64_t> changedRows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (before.count(rows[i].item->id) != after.count(rows[i].item->id))
        changedRows.push_back(static_cast<std::int64_t>(i));
    // Only visible rows are expected, in ascending order. A change to an item hidden under a
    // collapsed parent is not reported.
    EXPECT_EQ(index_.rowsWhoseSelectionChanged(before, after), changedRows);

    // Rows with children to fetch, and the counts asked for them.
    const std::vector<MoreRows> walkMore = more_.of(rows);
    const std::vector<MoreRows>& more = index_.moreRows();
    ASSERT_EQ(more.size(), walkMore.size());
    for (std::size_t i = 0; i < more.size(); ++i) {
      EXPECT_EQ(more[i].lastRow, walkMore[i].lastRow);
      EXPECT_EQ(more[i].item, walkMore[i].item);
      EXPECT_EQ(more[i].sentChildren, walkMore[i].sentChildren);
    }
    // Covers remembered ids that have no row now, or whose item has left the tree: the index must
    // still hold their counts.
    for (const auto& [id, asked] : more_.requested) EXPECT_EQ(index_.childrenRequested(id), asked) << "id " << id;
    for (const MoreRows& m : walkMore) {
      EXPECT_EQ(index_.childrenRequested(m.item->id),
                more_.requested.count(m.item->id) ? more_.requested[m.item->id] : 0);
      if (pick(2) == 0) {
        // Asks for one to five children more than were sent, for about half of the rows. Oracle
        // and index get the same number, so later steps can test when it is kept and when
        // forgotten.
        const std::int64_t wanted = m.sentChildren + 1 + static_cast<std::int64_t>(pick(5));
        more_.requested[m.item->id] = wanted;
        index_.setChildrenRequested(m.item->id, wanted);
      }
    }
  }

 private:
  // Uniform from 0 to n - 1. For n = 0 it returns 0 without drawing, so code that indexes with the
  // result must know its list is not empty. The standard leaves the distribution's algorithm open,
  // so a seed repeats a script only with the same standard library.
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // Of ten items about six are expanded, three collapsed and one has no flag, which must act as
  // collapsed. Ids only go up and are never used again.
  ItemPtr fresh() {
    const std::size_t e = pick(10);
    const ItemPtr item = makeItem(nextId_++, e < 6   ? std::optional<bool>(true)
                                             : e < 9 ? std::optional<bool>(false)
                                                     : std::nullopt);
    // From -2 to 9, so that negative counts occur and counts smaller than the children really
    // sent.
    if (pick(6) == 0) item->itemCount = static_cast<std::int64_t>(pick(12)) - 2;
    // A list that is present but empty, which must give the same rows as an absent one.
    if (pick(8) == 0) item->items = std::vector<ItemPtr>{};
    return item;
  }

  // The caller reports only the list the root goes into, not the items below it, so the index has
  // to discover the whole subtree from that one notice.
  ItemPtr freshSubtree(std::size_t size) {
    const ItemPtr root = fresh();
    std::vector<ItemPtr> made{root};
    for (std::size_t k = 1; k < size; ++k) {
      const ItemPtr item = fresh();
      listOf(*made[pick(made.size())]).push_back(item);
      made.push_back(item);
    }
    return root;
  }

  struct Place {
    VTreeItem* owner;  // null: the top-level list
    std::size_t at;
  };

  // The lists an item sits in, with the items beside it.
  void places(std::vector<ItemPtr>& all, std::unordered_map<const VTreeItem*, Place>& where) {
    std::function<void(const ItemList&, VTreeItem*)> walk = [&](const ItemList& items, VTreeItem* owner) {
      if (!items) return;
      // The position counts null entries too, since it is used later to erase from the real list.
      for (std::size_t i = 0; i < items->size(); ++i) {
        const ItemPtr& item = (*items)[i];
        if (!item) continue;
        all.push_back(item);
        where[item.get()] = {owner, i};
        // Goes down regardless of expansion, so hidden items get changed as well.
        walk(item->items, item.get());
      }
    };
    walk(top_, nullptr);
  }

  // The top-level list is present from the constructor on, while an item's list is created here if
  // it is missing.
  std::vector<ItemPtr>& listAt(VTreeItem* owner) { return owner ? listOf(*owner) : *top_; }
  void note(VTreeItem* owner, std::vector<VTreeItem*>& changed, bool& topChanged) {
    if (owner)
      changed.push_back(owner);
    else
      topChanged = true;
  }
  // An item counts as within itself. The climb ends at the top level, whose owner is null, and
  // at() requires each item on the way to be in the map.
  static bool within(const VTreeItem* item, const VTreeItem* ancestor,
                     const std::unordered_map<const VTreeItem*, Place>& where) {
    for (const VTreeItem* at = item; at != nullptr; at = where.at(at).owner)
      if (at == ancestor) return true;
    return false;
  }

  // Makes one edit and records whose list or fields it touched. The positions are gathered anew on
  // each call, because an earlier edit of the same step may have moved everything.
  void change(std::vector<VTreeItem*>& changed, bool& topChanged) {
    std::vector<ItemPtr> all;
    std::unordered_map<const VTreeItem*, Place> where;
    places(all, where);
    // Below three quarters of the starting size. For 200 items that is 149 or fewer. A script that
    // starts with 0 items is never small.
    const bool small = all.size() * 4 < size_ * 3;
    std::size_t kind = pick(10);
    // Turns removals and moves into inserts while small, so that the tree does not wither away
    // over hundreds of steps.
    if (small && (kind == 4 || kind == 6)) kind = 3;
    // An empty tree offers no item to change, so it always gets a new top-level list. Otherwise
    // this takes half of kind 9, and the other half goes to the default case.
    if (all.empty() || (kind == 9 && pick(2) == 0)) {
      // A new top-level list: most of the old items, maybe shuffled, and new ones.
      std::vector<ItemPtr> next;
      for (const ItemPtr& item : *top_)
        if (item && (small || pick(10) != 0)) next.push_back(item);
      if (pick(3) == 0) std::shuffle(next.begin(), next.end(), rng_);
      for (std::size_t k = pick(4); k > 0; --k)
        next.insert(next.begin() + static_cast<std::ptrdiff_t>(pick(next.size() + 1)), freshSubtree(1 + pick(6)));
      // A null entry at the front must take no row and leave the rows behind it at their places.
      if (pick(10) == 0) next.insert(next.begin(), nullptr);
      *top_ = std::move(next);
      topChanged = true;
      return;
    }
    // The list cannot be empty here, as that case has returned above.
    VTreeItem& item = *all[pick(all.size())];
    switch (kind) {
      case 0:
      case 1:
      case 2:
        // Expand or collapse.
        item.expanded = !item.expanded.value_or(false);
        changed.push_back(&item);
        return;
      case 3: {
        // Insert a new subtree into a list.
        VTreeItem* owner = pick(3) == 0 ? where[&item].owner : &item;
        std::vector<ItemPtr>& list = listAt(owner);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(list.size() + 1)),
                    freshSubtree(1 + pick(small ? size_ / 20 + 8 : 8)));
        // A null owner marks the top-level list as changed instead of an item.
        note(owner, changed, topChanged);
        return;
      }
      case 4: {
        // Remove it from its list (a large subtree seldom).
        const Place place = where[&item];
        std::vector<ItemPtr>& list = listAt(place.owner);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(place.at));
        note(place.owner, changed, topChanged);
        return;
      }
      case 5: {
        // A new child list: some kept (maybe reordered), some new.
        std::vector<ItemPtr> next;
        if (item.items)
          for (const ItemPtr& c : *item.items)
            if (c && (small || pick(5) != 0)) next.push_back(c);
        if (pick(3) == 0) std::shuffle(next.begin(), next.end(), rng_);
        for (std::size_t k = pick(3); k > 0; --k)
          next.insert(next.begin() + static_cast<std::ptrdiff_t>(pick(next.size() + 1)), freshSubtree(1 + pick(4)));
        if (pick(10) == 0) next.push_back(nullptr);
        // Leaves some parents with no list rather than an empty one, so both ways of having no
        // children are met.
        if (next.empty() && pick(3) == 0)
          item.items.reset();
        else
          item.items = std::move(next);
        changed.push_back(&item);
        return;
      }
      case 6: {
        // Move it under another item outside its own subtree.
        VTreeItem& target = *all[pick(all.size())];
        // Putting an item below itself would make a cycle, and the walks would not end. Nothing
        // has been touched yet, so the step may go on without any change.
        if (within(&target, &item, where)) return;
        const Place place = where[&item];
        // A copy of the pointer, which keeps the item alive between the erase and the insert.
        const ItemPtr moved = listAt(place.owner)[place.at];
        listAt(place.owner).erase(listAt(place.owner).begin() + static_cast<std::ptrdiff_t>(place.at));
        std::vector<ItemPtr>& into = listOf(target);
        // The position is drawn after the erase, since both may be the same list, by then one
        // shorter.
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(pick(into.size() + 1)), moved);
        // Both ends of the move are reported, the old list and the new parent. If they are the
        // same item, it is named twice.
        note(place.owner, changed, topChanged);
        changed.push_back(&target);
        return;
      }
      case 7:
        // The count of children the host has.
        item.itemCount = static_cast<std::int64_t>(pick(15)) - 2;
        changed.push_back(&item);
        return;
      default: {
        // Children sent to a parent (a VIRTUAL tree filling in), or taken back.
        std::vector<ItemPtr>& list = listOf(item);
        if (pick(4) == 0 && !list.empty())
          list.pop_back();
        else
          for (std::size_t k = 1 + pick(3); k > 0; --k) list.push_back(fresh());
        changed.push_back(&item);
        return;
      }
    }
  }

  std::mt19937_64 rng_;
  // Removals give way to inserts while the tree is much smaller than this.
  std::size_t size_;
  // reset() gets this list once and topChanged() takes no argument, so edits have to be made in
  // this same object for the index to see them.
  ItemList top_;
  std::int64_t nextId_ = 1;
  FlatRowIndex index_;
  MoreOracle more_;
};

// The size is the number of items at the start; the tree grows and shrinks from there.
struct ScriptCase {
  std::uint64_t seed;
  std::size_t size;
  int steps;
};

class FlatRowIndexScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(FlatRowIndexScript, AnswersAsTheWalks) {
  const ScriptCase& c = GetParam();
  Script script(c.seed, c.size);
  {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", as built");
    script.check();
    // Stops at the first failing state, since the steps after it would mostly repeat the same
    // difference.
    if (HasFailure()) return;
  }
  for (int step = 1; step <= c.steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", step " + std::to_string(step));
    script.step();
    script.check();
    if (HasFailure()) return;
  }
}

// Starts from an empty tree up to 10000 items, the last well above the 600 up to which check()
// tries each id. Larger trees get fewer steps.
INSTANTIATE_TEST_SUITE_P(Seeds, FlatRowIndexScript,
                         ::testing::Values(ScriptCase{1, 0, 60}, ScriptCase{2, 12, 300}, ScriptCase{3, 40, 300},
                                           ScriptCase{4, 200, 300}, ScriptCase{5, 600, 150}, ScriptCase{6, 10000, 60}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           return "Seed" + std::to_string(info.param.seed) + "Items" + std::to_string(info.param.size);
                         });

// ---- the edges ----

TEST(FlatRowIndex, AnEmptyOrAbsentListHasNoRows) {
  // Runs the same expectations for no list at all and for an empty one.
  for (const bool absent : {true, false}) {
    ItemList top;
    if (!absent) top = std::vector<ItemPtr>{};
    FlatRowIndex index;
    index.setTracksChildren(true);
    index.reset(top);
    EXPECT_EQ(index.rowCount(), 0);
    EXPECT_FALSE(index.row(0));
    EXPECT_EQ(index.find(1), (TreeItemSearchResult{false, 0}));
    EXPECT_EQ(index.firstVisible(), nullptr);
    EXPECT_EQ(index.lastVisible(), nullptr);
    EXPECT_TRUE(index.itemsInRange(0, 5).empty());
    EXPECT_TRUE(index.moreRows().empty());
    // Assigns to the object that reset() was given, which also turns an absent list into a present
    // one.
    top = std::vector<ItemPtr>{makeItem(1, true)};
    index.topChanged();
    EXPECT_EQ(index.rowCount(), 1);
    EXPECT_EQ(index.lastVisible()->id, 1);
  }
}

// 1 (expanded) holds 2 (collapsed, holding 3) and 4; 5 is last.
class SmallTree : public ::testing::Test {
 protected:
  SmallTree() {
    for (std::int64_t id = 1; id <= 5; ++id) items[id] = makeItem(id, id == 1);
    listOf(*items[1]) = {items[2], items[4]};
    listOf(*items[2]) = {items[3]};
    top = std::vector<ItemPtr>{items[1], items[5]};
    index.setTracksChildren(true);
    index.reset(top);
  }
  // Returning true for each row lets the visit run to the end, so the result is all visible ids in
  // row order.
  std::vector<std::int64_t> rowIds() {
    std::vector<std::int64_t> ids;
    index.visitRows(0, [&](std::int64_t, const ItemPtr& item, std::int64_t) {
      ids.push_back(item->id);
      return true;
    });
    return ids;
  }
  std::unordered_map<std::int64_t, ItemPtr> items;
  ItemList top;
  FlatRowIndex index;
};

TEST_F(SmallTree, ACollapsedAnchorRangesFromTheEnd) {
  EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{1, 2, 4, 5}));
  // 3 is loaded but not visible: found by id, its row is the walk's end.
  EXPECT_EQ(index.find(3), (TreeItemSearchResult{false, 4}));
  EXPECT_EQ(index.itemById(3), items[3]);
  EXPECT_EQ(index.parentId(3), 2);
  const TreeItemSearchResult anchor = index.find(3);
  // The anchor gives 4 and item 4 is in row 2, so the range is 2 to 4. Rows 2 and 3 exist and hold
  // items 4 and 5; row 4 adds nothing.
  const auto range = index.itemsInRange(anchor.index, index.find(4).index);
  EXPECT_EQ(range, (std::vector<ItemPtr>{items[4], items[5]}));
  // Collapsing 1 hides 2 and 4: a range from 4 starts at the end too.
  items[1]->expanded = false;
  index.itemChanged(*items[1]);
  EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{1, 5}));
  EXPECT_EQ(index.find(4), (TreeItemSearchResult{false, 2}));
  // Two rows are left, so the range runs from 2 back to 0 and covers both.
  EXPECT_EQ(index.itemsInRange(index.find(4).index, 0), (std::vector<ItemPtr>{items[1], items[5]}));
}

TEST_F(SmallTree, TheLastRow) {
  EXPECT_EQ(index.nextVisible(5), nullptr);
  EXPECT_EQ(index.previousVisible(5), items[4]);
  EXPECT_EQ(index.previousVisible(1), nullptr);
  // The last row expanded with children still to come: it ends its own
  // subtree; the children sent become rows after it.
  items[5]->expanded = true;
  items[5]->itemCount = 3;
  index.itemChanged(*items[5]);
  ASSERT_EQ(index.moreRows().size(), 1u);
  // Item 5 is in row 3 and has no child rows, so its subtree ends with itself.
  EXPECT_EQ(index.moreRows()[0].lastRow, 3);
  EXPECT_EQ(index.moreRows()[0].sentChildren, 0);
  listOf(*items[5]) = {makeItem(6, false), makeItem(7, false)};
  index.itemChanged(*items[5]);
  EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7}));
  ASSERT_EQ(index.moreRows().size(), 1u);
  // The two children take rows 4 and 5. Two sent of three counted means the item is still listed.
  EXPECT_EQ(index.moreRows()[0].lastRow, 5);
  EXPECT_EQ(index.moreRows()[0].sentChildren, 2);
  // Fewer children than seen before: the count asked for is forgotten.
  index.setChildrenRequested(5, 3);
  listOf(*items[5]).pop_back();
  index.itemChanged(*items[5]);
  // The result is not needed, but the call comes before the count is read, as in MoreOracle, where
  // the forgetting happens while the rows are gathered.
  index.moreRows();
  EXPECT_EQ(index.childrenRequested(5), 0);
}

// An item named twice, or among its own descendants, shows once, where it
// first occurs; the walk would show it again, or never end.
TEST_F(SmallTree, AnItemShowsOnceWhereItFirstOccurs) {
  // Item 1 is an ancestor of 4, and 5 is also in the top-level list. Expected are rows 1, 2, 4,
  // then 5 below 4: the nested 1 is skipped as already shown, and so is the 5 at the top, which
  // comes later.
  listOf(*items[4]) = {items[1], items[5]};
  items[4]->expanded = true;
  index.itemChanged(*items[4]);
  EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{1, 2, 4, 5}));
  EXPECT_EQ(index.parentId(5), 4);
  EXPECT_EQ(index.find(5), (TreeItemSearchResult{true, 3}));
  // Back to a plain tree: 5 is at the top again.
  listOf(*items[4]).clear();
  index.itemChanged(*items[4]);
  EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{1, 2, 4, 5}));
  // The rows are the same as before, so only the parent shows that 5 has gone back to its place at
  // the top.
  EXPECT_EQ(index.parentId(5), std::nullopt);
  EXPECT_EQ(index.loadedCount(), 5u);
}

}  // namespace
}  // namespace kestrel
