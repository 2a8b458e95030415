// The widest visible row of a column-less tree, kept in step with the rows
// instead of measured again over all of them. Each visible row's width is
// counted in an ordered multiset; a noted item whose expansion or child list
// changed has its old visible subtree taken out and its new one walked in
// from the row index, any other noted item is measured again alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrel/src/families/tree/flat_row_index.h"
#include "kestrel/src/models/models.h"

namespace kestrel {

class TreeContentWidthIndex {
 public:
  // What a row's text measured to, and the inputs it was measured from.
  struct TextMeasure {
    std::shared_ptr<VFont> font;
    std::shared_ptr<VColor> foreground;
    std::u16string text;
    double width = 0;
    bool valid = false;
  };
  // The width of a row: its item at the depth, its kept measure updated
  // when its inputs changed.
  using RowWidth = std::function<double(const VTreeItem& item, std::int64_t depth, TextMeasure& kept)>;

  void note(const VTreeItem& item) {
    if (!all_) noted_.push_back(&item);
  }
  void noteAll() {
    all_ = true;
    noted_.clear();
  }
  // Forgets every measure (an input of every row's width changed).
  void clear();

  // The widest row of the index as it is now (0 when none).
  double widest(const FlatRowIndex& index, const void* model, const RowWidth& width);
  // Walks every row, as a check.
  static double widestByWalk(const FlatRowIndex& index, const RowWidth& width);

  std::size_t counted() const { return count_; }
  // How many times every row was walked (a check that changes stay local).
  std::size_t fullWalks() const { return fullWalks_; }

 private:
  struct Entry {
    std::weak_ptr<VTreeItem> item;
    TextMeasure measure;
    double width = 0;
    bool shown = false;
    bool expanded = false;
    const VTreeItem* parent = nullptr;
    std::vector<const VTreeItem*> children;  // shown under it, as last walked
  };

  void rebuild(const FlatRowIndex& index, const RowWidth& width);
  void add(Entry& entry, double width);
  void take(Entry& entry);
  void hideSubtree(const VTreeItem* key, Entry& entry);
  // Walks the row at `from` and its visible subtree into the counts.
  void walkIn(const FlatRowIndex& index, std::int64_t from, const VTreeItem* parent, const RowWidth& width);
  Entry& entryFor(const std::shared_ptr<VTreeItem>& item);
  bool sameChildren(const Entry& entry, const VTreeItem& item) const;

  std::unordered_map<const VTreeItem*, Entry> entries_;
  std::map<double, std::int64_t> widths_;
  std::size_t count_ = 0;
  std::size_t fullWalks_ = 0;
  std::vector<const VTreeItem*> noted_;
  bool all_ = true;
  std::optional<std::uint64_t> rowsVersion_;
  const void* model_ = nullptr;
};

}  // namespace kestrel
