/*
 * Turns keys typed on a tree into a search for a visible row. typeAheadKey hands the key to the
 * buffer, which answers a prefix and whether to leave out the current row, and findTypeAheadMatch
 * then walks the rows once round, comparing lower-cased texts. What lasts between keys is the
 * buffer's text and the time of the last key.
 */
#include "kestrel/src/families/tree/tree_type_ahead.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kestrel {

bool isTypeAheadCharacter(const std::optional<std::u16string>& character) {
  if (!character || character->size() != 1) return false;
  // The unit on its own: a lone surrogate is neither a letter nor a number.
  const auto unit = static_cast<UChar32>((*character)[0]);
  return (U_GET_GC_MASK(unit) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::u16string typeAheadText(const VTreeItem& item) {
  if (item.text && !item.text->empty()) return *item.text;
  if (item.texts) {
    for (const auto& text : *item.texts) {
      if (text && !text->empty()) return *text;
    }
  }
  return {};
}

std::u16string typeAheadLowerCase(const std::u16string& text) {
  icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  s.toLower(icu::Locale::getRoot());
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

TypeAheadSearch TypeAheadBuffer::type(const std::u16string& character, tk::Micros now) {
  if (now - at_ > kTimeout) buffer_.clear();
  at_ = now;
  buffer_ += typeAheadLowerCase(character);
  // front() needs a non-empty buffer, which holds because the character just added has passed
  // isTypeAheadCharacter.
  const bool repeated =
      std::all_of(buffer_.begin(), buffer_.end(), [first = buffer_.front()](char16_t c) { return c == first; });
  // Typing "a" twice keeps "aa" but searches for "a"; a "b" after that searches for "aab". A
  // single unit counts as repeated too, so a first key already starts from the next row.
  if (repeated) return TypeAheadSearch{buffer_.substr(0, 1), true};
  return TypeAheadSearch{buffer_, false};
}

namespace {

bool startsWithPrefix(const VTreeItem& item, const std::u16string& prefix) {
  return typeAheadLowerCase(typeAheadText(item)).starts_with(prefix);
}

}  // namespace

std::optional<TypeAheadMatch> findTypeAheadMatch(const TypeAheadRows& rows, std::int64_t startRow,
                                                 const std::u16string& prefix) {
  const std::int64_t count = rows.rowCount();
  if (count <= 0) return std::nullopt;
  std::int64_t row = std::max<std::int64_t>(0, startRow) % count;
  const VTreeItem* item = rows.itemAt(row);
  for (std::int64_t tried = 0; tried < count; ++tried) {
    if (item != nullptr && startsWithPrefix(*item, prefix)) return TypeAheadMatch{row, item->id};
    // itemAfter has nothing past the last row, so the wrap fetches row 0 afresh.
    if (row + 1 >= count) {
      row = 0;
      item = rows.itemAt(0);
    } else {
      item = item != nullptr ? rows.itemAfter(row, *item) : rows.itemAt(row + 1);
      ++row;
    }
  }
  return std::nullopt;
}

std::optional<TypeAheadMatch> typeAheadKey(TypeAheadBuffer& buffer, const TypeAheadRows& rows,
                                           std::optional<std::int64_t> currentRow, const std::u16string& character,
                                           tk::Micros now) {
  const TypeAheadSearch search = buffer.type(character, now);
  // Without a current row this gives -1 or 0, and the search begins at row 0 for both.
  const std::int64_t start = currentRow.value_or(-1) + (search.fromNextRow ? 1 : 0);
  return findTypeAheadMatch(rows, start, search.prefix);
}

}  // namespace kestrel
