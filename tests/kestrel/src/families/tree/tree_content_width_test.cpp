// The kept widest row against a walk over every row, through random scripts
// of expands, collapses, renames, inserts and removals, a few per step as
// one host message brings them.
#include "kestrel/src/families/tree/tree_content_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/tree/flat_row_index.h"
#include "kestrel/src/models/models.h"

namespace kestrel {
namespace {

using ItemPtr = std::shared_ptr<VTreeItem>;

// Unlike widths per text length and depth, so that the widest row moves.
double rowWidth(const VTreeItem& item, std::int64_t depth, TreeContentWidthIndex::TextMeasure& kept, int& calls) {
  // Counts every visit to a row, even when the kept text is still good, so the count tells how
  // many rows were asked for and not how many texts were measured.
  ++calls;
  const std::u16string text = item.text.value_or(u"");
  // The text part is kept apart from the depth part, so a row with unchanged text needs only its
  // indent added anew. Four characters at depth 2 give 4 * 7.5 + 2 * 13 = 56. Such sums are exact
  // in a double, which lets the tests compare with EXPECT_EQ.
  if (!kept.valid || kept.text != text) kept = {nullptr, nullptr, text, static_cast<double>(text.size()) * 7.5, true};
  return kept.width + 13.0 * static_cast<double>(depth);
}

// A random tree with its row index and kept widths. step() and rename() change the items and pass
// the change on; widest() and walked() then answer the same question in two ways.
class Script {
 public:
  explicit Script(std::uint64_t seed) : rng_(seed) {
    top_ = std::vector<ItemPtr>{};
    // Six top items with up to two levels below each. step() removes only children, so the top
    // list never becomes empty and there is always an item to pick.
    for (int i = 0; i < 6; ++i) top_->push_back(grow(2));
    index_.reset(top_);
  }

  double widest() {
    return kept_.widest(index_, this, [this](auto& i, auto d, auto& k) { return rowWidth(i, d, k, calls_); });
  }
  double walked() {
    // The walk counts into a throwaway, so that takeCalls() reports only what the kept widths
    // measured.
    int ignored = 0;
    return TreeContentWidthIndex::widestByWalk(index_,
                                               [&](auto& i, auto d, auto& k) { return rowWidth(i, d, k, ignored); });
  }
  std::int64_t rows() const { return index_.rowCount(); }
  int takeCalls() { return std::exchange(calls_, 0); }
  std::size_t fullWalks() const { return kept_.fullWalks(); }

  // One random change, told to the index and the kept widths as the tree tells them.
  std::string step() {
    // Takes in the children of collapsed items too, so changes also fall on items that have no
    // row.
    std::vector<ItemPtr> all;
    collect(top_, all);
    const ItemPtr item = all[pick(all.size())];
    switch (pick(5)) {
      case 0:
      case 1:
        item->expanded = !item->expanded.value_or(false);
        structure(*item);
        return "toggle " + std::to_string(item->id);
      case 2:
        item->text = text();
        // A new text adds or removes no row, so only the kept widths hear of it and the index does
        // not.
        kept_.note(*item);
        return "rename " + std::to_string(item->id);
      case 3: {
        if (!item->items) item->items = std::vector<ItemPtr>{};
        item->items->insert(item->items->begin() + static_cast<std::ptrdiff_t>(pick(item->items->size() + 1)),
                            grow(static_cast<int>(pick(3))));
        structure(*item);
        return "insert under " + std::to_string(item->id);
      }
      default: {
        // An item without children leaves the tree as it was, and nobody is told of a change.
        if (!item->items || item->items->empty()) return "nothing";
        item->items->erase(item->items->begin() + static_cast<std::ptrdiff_t>(pick(item->items->size())));
        structure(*item);
        return "remove under " + std::to_string(item->id);
      }
    }
  }

  ItemPtr anyVisible() { return index_.row(static_cast<std::int64_t>(pick(static_cast<std::size_t>(rows()))))->item; }
  void rename(const ItemPtr& item, std::u16string text) {
    item->text = std::move(text);
    kept_.note(*item);
  }

 private:
  void structure(VTreeItem& item) {
    index_.itemChanged(item);
    kept_.note(item);
  }
  // n must be at least 1: with 0, n - 1 would wrap round to the largest size_t. Callers add 1 or
  // rule out an empty list first.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::u16string text() { return std::u16string(1 + pick(40), u'x'); }
  ItemPtr grow(int levels) {
    auto item = std::make_shared<VTreeItem>();
    item->id = nextId_++;
    item->text = text();
    item->expanded = pick(2) == 0;
    if (levels > 0) {
      item->items = std::vector<ItemPtr>{};
      // None to three children, so an item may hold an empty list, unlike the items of the last
      // level, which hold no list at all.
      const std::size_t n = pick(4);
      for (std::size_t i = 0; i < n; ++i) item->items->push_back(grow(levels - 1));
    }
    return item;
  }
  static void collect(const OptionalList<ItemPtr>& items, std::vector<ItemPtr>& into) {
    if (!items) return;
    for (const ItemPtr& item : *items) {
      into.push_back(item);
      collect(item->items, into);
    }
  }

  std::mt19937_64 rng_;
  std::int64_t nextId_ = 1;
  OptionalList<ItemPtr> top_;
  FlatRowIndex index_;
  TreeContentWidthIndex kept_;
  int calls_ = 0;
};

TEST(TreeContentWidth, EqualsTheWalkThroughRandomChanges) {
  for (const std::uint64_t seed : {1u, 7u, 42u, 2026u}) {
    Script script(seed);
    EXPECT_EQ(script.widest(), script.walked());
    for (int step = 0; step < 400; ++step) {
      std::string told;
      // One, two or three changes come before the widths are asked for again, so several notes
      // must be taken in together.
      for (int k = 0; k < 1 + step % 3; ++k) told += script.step() + "; ";
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + told);
      ASSERT_EQ(script.widest(), script.walked());
    }
    // Only the first build walked every row.
    EXPECT_EQ(script.fullWalks(), 1u);
  }
}

TEST(TreeContentWidth, ARenameMeasuresOnlyItsRow) {
  Script script(5);
  script.widest();
  // Drops the count of the first build, which had to measure the rows.
  script.takeCalls();
  for (int i = 0; i < 20; ++i) {
    // The texts grow from 1 to 58 characters. Grown texts have at most 40, so the later renames go
    // beyond them.
    script.rename(script.anyVisible(), std::u16string(static_cast<std::size_t>(1 + i * 3), u'y'));
    EXPECT_EQ(script.widest(), script.walked());
    EXPECT_EQ(script.takeCalls(), 1);
  }
  // Nothing changed: nothing measured.
  script.widest();
  EXPECT_EQ(script.takeCalls(), 0);
}

}  // namespace
}  // namespace kestrel
