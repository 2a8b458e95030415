// The padding of a table column's body cells, kept incrementally.
//
// A column's cells share one padding: the theme's, unless some cell's
// content (image slot, check slot and one-line text) fits the column with
// less room to spare than the padding needs; then the room left by the
// widest content that still fits, split evenly left and right. So every
// text that fits the column without padding shows whole.
//
// CellPaddingIndex keeps each item's content width per column and, per
// column, the widths in an ordered set: a column's padding for any width is
// one search, and only new or changed items (by identity and version) are
// measured when the items change. A change of the inputs (body style,
// theme padding, CHECK, first-column-image flag) measures again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/models/tableitem.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

struct CellPaddingInputs {
  // The body text style of the build; none gives every column the theme padding.
  std::optional<tk::TextStyle> bodyStyle;
  // The theme's body style, the base of cells with a font of their own.
  tk::TextStyle themeBodyStyle;
  tk::EdgeInsets cellPadding;
  bool check = false;
  bool firstColumnImage = false;
  bool operator==(const CellPaddingInputs&) const = default;
};

// What a cell of the column needs besides padding: image slot + check slot
// + its text in one line; none for an empty text (the cell is skipped).
// overlayShown: whether the item's owner-draw overlay is shown.
std::optional<double> cellContentWidth(const VTableItem& item, int64_t column, const CellPaddingInputs& inputs,
                                       bool overlayShown);

// The padding of a column of width w whose widest content that fits is
// `content` (none when no cell fits or has a text).
tk::EdgeInsets paddingForContent(double width, std::optional<double> content, const tk::EdgeInsets& cellPadding);

class CellPaddingIndex {
 public:
  using Items = std::vector<std::shared_ptr<VTableItem>>;
  // Whether an item's owner-draw overlay is shown.
  using OverlayShown = std::function<bool(int64_t itemId)>;

  explicit CellPaddingIndex(OverlayShown overlayShown);

  // Brings the index in step with the items and inputs.
  void update(const Items& items, const CellPaddingInputs& inputs);
  // The padding of the column's cells at a fixed width (the theme padding
  // without one).
  tk::EdgeInsets padding(int64_t column, std::optional<double> fixedWidth);
  // Forgets everything; the next query measures again.
  void clear();
  // Cells measured since the index was made (read by tests).
  int64_t measuredItems() const { return measured_; }

 private:
  struct Entry {
    std::weak_ptr<VTableItem> item;
    const VTableItem* raw = nullptr;
    int64_t version = 0;
  };
  struct Column {
    int64_t index = 0;
    // Per entry: the content width, NaN for none.
    std::vector<double> byEntry;
    std::multiset<double> contents;
  };
  // A cell whose content depends on its item's overlay, with the state it was measured in.
  struct Dependent {
    size_t entry = 0;
    size_t slot = 0;
    bool shown = false;
  };

  static bool sameItem(const Entry& entry, const std::shared_ptr<VTableItem>& item);
  void measure(size_t entry, size_t slot);
  void measureAll(size_t entry);
  void unmeasure(size_t entry, size_t slot);
  void forgetFrom(size_t entry);
  size_t slotOf(int64_t column);

  OverlayShown overlayShown_;
  std::optional<CellPaddingInputs> inputs_;
  std::vector<Entry> entries_;
  std::vector<Column> columns_;
  std::vector<Dependent> dependents_;
  int64_t measured_ = 0;
};

}  // namespace kestrel
