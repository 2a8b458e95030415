/*
 * Works out the side padding of table cells from measured content widths. update() brings the
 * entries and the widths of the known columns in step with the items; padding() adds a column on
 * its first query, then searches its widths. entries_ and each column's byEntry share one index
 * and must change together, and between calls each width in byEntry that is not NaN has its own
 * element in the column's contents. dependents_ records the cells whose width rests on the overlay
 * state, which padding() checks again before it searches. Until update() has supplied inputs,
 * padding() returns default insets.
 */
#include "kestrel/src/families/table/cell_paddings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/list_entries.h"

namespace kestrel {
namespace {

// NaN must stay out of the ordered sets, whose order it would break, and is found with std::isnan
// since it equals nothing, itself included.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kCheckBoxRoom = 20;
constexpr double kFallbackFontSize = 16;

bool contains(const OptionalList<int64_t>& list, int64_t k) {
  return list && std::find(list->begin(), list->end(), k) != list->end();
}

std::u16string cellText(const VTableItem& item, int64_t k) {
  // An entry in texts wins even when it holds no text; the item's own text stands in for column 0
  // only.
  if (const auto* text = entryAt(item.texts, k)) return text->value_or(u"");
  return k == 0 ? item.text.value_or(u"") : u"";
}

bool hasCellImage(const VTableItem& item, int64_t k) {
  // Once the item has an images list, item.image is not consulted, not even for column 0.
  if (item.images) {
    const auto* image = entryAt(item.images, k);
    return image != nullptr && *image != nullptr;
  }
  return k == 0 && item.image != nullptr;
}

}  // namespace

std::optional<double> cellContentWidth(const VTableItem& item, int64_t k, const CellPaddingInputs& in,
                                       bool overlayShown) {
  const std::u16string text = cellText(item, k);
  if (text.empty() || !in.bodyStyle) return std::nullopt;
  const auto* cellFont = entryAt(item.fonts, k);
  // The cell's font goes before the item's; with neither, the body style is used as it is.
  const VFont* font = cellFont != nullptr && *cellFont != nullptr ? cellFont->get() : item.font.get();
  const tk::TextStyle style =
      font == nullptr ? *in.bodyStyle
                      : widget_utils::getTextStyle(in.themeBodyStyle, font, in.bodyStyle->color.value_or(0xFF000000));
  const bool drawsImage = !contains(item.paintedImages, k) || !overlayShown;
  // With firstColumnImage set, column 0 reserves the slot even for an item without an image.
  const bool imageSlot = drawsImage && ((k == 0 && in.firstColumnImage) || hasCellImage(item, k));
  const double image = imageSlot ? style.fontSize.value_or(kFallbackFontSize) + in.cellPadding.left : 0;
  const double check = in.check && k == 0 ? in.cellPadding.left + kCheckBoxRoom : 0;
  // With font size 14, left padding 8, an image and a check box in column 0, a text 60 wide needs
  // 22 + 28 + 60 = 110.
  return image + check + singleLineTextWidth(text, style);
}

tk::EdgeInsets paddingForContent(double width, std::optional<double> content, const tk::EdgeInsets& cellPadding) {
  if (!content) return cellPadding;
  const double room = width - *content;
  if (room >= cellPadding.horizontal()) return cellPadding;
  // Width 100, content 90 and padding 8 on both sides leave room 10, less than 16, so each side
  // gets 5. Content wider than the column gives 0, not a negative side.
  const double side = room / 2 > 0 ? room / 2 : 0;
  if (side >= cellPadding.left) return cellPadding;
  return {side, cellPadding.top, side, cellPadding.bottom};
}

CellPaddingIndex::CellPaddingIndex(OverlayShown overlayShown) : overlayShown_(std::move(overlayShown)) {}

void CellPaddingIndex::clear() {
  inputs_.reset();
  entries_.clear();
  columns_.clear();
  dependents_.clear();
}

// When owner_before() is false both ways, the two share a control block; this also works for an
// expired entry, without locking it.
bool CellPaddingIndex::sameItem(const Entry& entry, const std::shared_ptr<VTableItem>& item) {
  // Control blocks, not addresses: a dead item's address may come back.
  return entry.raw == item.get() && !entry.item.owner_before(item) && !item.owner_before(entry.item);
}

void CellPaddingIndex::update(const Items& items, const CellPaddingInputs& inputs) {
  if (inputs_ != inputs) {
    // Saved before clear() drops them. With entries_ now empty, all items go through the second
    // half of this method and are measured there.
    const std::vector<Column> kept = std::move(columns_);
    clear();
    inputs_ = inputs;
    // The same columns stay kept; their widths are measured again below.
    for (const Column& c : kept) columns_.push_back({c.index, {}, {}});
  }
  size_t at = 0;
  // Items in place: only a moved version measures again.
  for (; at < items.size() && at < entries_.size(); ++at) {
    Entry& entry = entries_[at];
    if (!items[at] || !sameItem(entry, items[at])) break;
    if (entry.version == items[at]->version) continue;
    // The old width has to leave the column's set before the new one goes in, or it would still
    // count as a cell's content.
    for (size_t slot = 0; slot < columns_.size(); ++slot) unmeasure(at, slot);
    entry.version = items[at]->version;
    measureAll(at);
  }
  if (at == items.size() && at == entries_.size()) return;
  // The rest: entries found again by identity keep their widths.
  std::unordered_map<const VTableItem*, size_t> old;
  // For an item listed twice, emplace() keeps the first index; taken then lets only one new entry
  // reuse those widths.
  for (size_t i = at; i < entries_.size(); ++i) old.emplace(entries_[i].raw, i);
  std::vector<Entry> tail;
  std::vector<std::vector<double>> tailWidths(columns_.size());
  std::vector<size_t> remeasure;
  // Where each kept entry of the rest went, for its overlay records.
  std::vector<std::optional<size_t>> movedTo(entries_.size());
  std::vector<bool> taken(entries_.size(), false);
  for (size_t i = at; i < items.size(); ++i) {
    const auto& item = items[i];
    // A null item gets no entry, so entry and item positions can differ: items a, null, b give
    // entries 0 and 1. New positions are therefore counted as at + tail.size().
    if (!item) continue;
    const auto found = old.find(item.get());
    if (found != old.end() && !taken[found->second] && sameItem(entries_[found->second], item)) {
      const size_t from = found->second;
      taken[from] = true;
      const bool moved = entries_[from].version != item->version;
      for (size_t slot = 0; slot < columns_.size(); ++slot) {
        if (moved) unmeasure(from, slot);
        tailWidths[slot].push_back(moved ? kNone : columns_[slot].byEntry[from]);
      }
      if (moved)
        remeasure.push_back(at + tail.size());
      else
        movedTo[from] = at + tail.size();
      tail.push_back({item, item.get(), item->version});
    } else {
      for (size_t slot = 0; slot < columns_.size(); ++slot) tailWidths[slot].push_back(kNone);
      remeasure.push_back(at + tail.size());
      tail.push_back({item, item.get(), item->version});
    }
  }
  // Entries that are gone must take their widths out of the sets while byEntry still holds them.
  for (size_t i = at; i < entries_.size(); ++i)
    if (!taken[i])
      for (size_t slot = 0; slot < columns_.size(); ++slot) unmeasure(i, slot);
  // Kept entries keep the overlay state their widths were measured in.
  std::vector<Dependent> kept;
  // Records follow their entries: with one item put in front of a and b, a record for entry 0
  // becomes one for entry 1. Remeasured entries have no movedTo, as measure() records them anew.
  for (const Dependent& d : dependents_) {
    if (d.entry < at)
      kept.push_back(d);
    else if (movedTo[d.entry])
      kept.push_back({*movedTo[d.entry], d.slot, d.shown});
  }
  dependents_ = std::move(kept);
  entries_.resize(at);
  for (size_t slot = 0; slot < columns_.size(); ++slot) columns_[slot].byEntry.resize(at);
  entries_.insert(entries_.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
  for (size_t slot = 0; slot < columns_.size(); ++slot) {
    auto& widths = columns_[slot].byEntry;
    widths.insert(widths.end(), tailWidths[slot].begin(), tailWidths[slot].end());
  }
  // Must come last, since measure() reads entries_ and writes byEntry at the final positions.
  for (const size_t i : remeasure) measureAll(i);
}

void CellPaddingIndex::measureAll(size_t entry) {
  for (size_t slot = 0; slot < columns_.size(); ++slot) measure(entry, slot);
}

// Expects a cell that has no width at present; measuring twice without unmeasure() would leave a
// second width and a second overlay record.
void CellPaddingIndex::measure(size_t entry, size_t slot) {
  Column& column = columns_[slot];
  const auto item = entries_[entry].item.lock();
  double width = kNone;
  if (item && inputs_) {
    const bool dependent = contains(item->paintedImages, column.index);
    const bool shown = dependent && overlayShown_ && overlayShown_(item->id);
    if (dependent) dependents_.push_back({entry, slot, shown});
    ++measured_;
    width = cellContentWidth(*item, column.index, *inputs_, shown).value_or(kNone);
  }
  column.byEntry[entry] = width;
  if (!std::isnan(width)) column.contents.insert(width);
}

void CellPaddingIndex::unmeasure(size_t entry, size_t slot) {
  Column& column = columns_[slot];
  double& width = column.byEntry[entry];
  // Erases through an iterator to remove one element; erasing by value would also drop the equal
  // widths of other cells.
  if (!std::isnan(width)) column.contents.erase(column.contents.find(width));
  width = kNone;
  std::erase_if(dependents_, [entry, slot](const Dependent& d) { return d.entry == entry && d.slot == slot; });
}

// Slots keep their order until clear(), which empties dependents_ too, so the slot kept in an
// overlay record stays valid.
size_t CellPaddingIndex::slotOf(int64_t column) {
  for (size_t slot = 0; slot < columns_.size(); ++slot)
    if (columns_[slot].index == column) return slot;
  columns_.push_back({column, std::vector<double>(entries_.size(), kNone), {}});
  const size_t slot = columns_.size() - 1;
  for (size_t entry = 0; entry < entries_.size(); ++entry) measure(entry, slot);
  return slot;
}

tk::EdgeInsets CellPaddingIndex::padding(int64_t column, std::optional<double> fixedWidth) {
  if (!inputs_) return {};
  if (!fixedWidth || !inputs_->bodyStyle) return inputs_->cellPadding;
  const size_t slot = slotOf(column);
  // Cells whose overlay came or went since they were measured.
  std::vector<size_t> stale;
  for (const Dependent& d : dependents_) {
    if (d.slot != slot) continue;
    const auto item = entries_[d.entry].item.lock();
    if (item && overlayShown_ && overlayShown_(item->id) != d.shown) stale.push_back(d.entry);
  }
  // Done after the loop above because unmeasure() and measure() both change dependents_, which
  // that loop walks.
  for (const size_t entry : stale) {
    unmeasure(entry, slot);
    measure(entry, slot);
  }
  const auto& contents = columns_[slot].contents;
  // The element before the first width above the limit is the widest that fits, an exact fit
  // included: of 40, 90 and 130 at width 100 it is 90. If none fits, widest stays empty and the
  // theme's padding applies.
  auto fits = contents.upper_bound(*fixedWidth);
  std::optional<double> widest;
  if (fits != contents.begin()) widest = *std::prev(fits);
  return paddingForContent(*fixedWidth, widest, inputs_->cellPadding);
}

}  // namespace kestrel
