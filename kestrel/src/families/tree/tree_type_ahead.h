// Type-ahead search over a tree's visible items.
//
// A letter or number typed on a focused tree joins a buffer that lives until
// a key comes more than a second after the previous one; the first visible
// item whose text starts with the buffer (in lower case) is selected. A key
// typed again and again steps from one item starting with it to the next.
//
// The search sees the visible order only through TypeAheadRows: the number
// of rows, the item of one row and the step to the following row. So it runs
// on the tree's flat row index and walks only from the current row to the
// first match, never over a list of every visible id.
//
//   if (isTypeAheadCharacter(key.character))
//     match = typeAheadKey(buffer, rows, currentRow, *key.character, loop.nowMicros());
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/models/treeitem.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

// Whether the key's character can start or extend a search: exactly one
// UTF-16 unit that is a Unicode letter or number.
bool isTypeAheadCharacter(const std::optional<std::u16string>& character);

// The text type-ahead matches an item by: its `text` when not empty, else the
// first non-empty entry of its `texts`, else empty.
std::u16string typeAheadText(const VTreeItem& item);

// The text in lower case, by the root locale's full case mapping.
std::u16string typeAheadLowerCase(const std::u16string& text);

struct TypeAheadSearch {
  std::u16string prefix;
  // The same key repeated: the search starts after the current row, not on it.
  bool fromNextRow = false;
};

class TypeAheadBuffer {
 public:
  // More than this since the previous key starts a new buffer.
  static constexpr tk::Micros kTimeout = 1'000'000;

  // Adds the character (taken by isTypeAheadCharacter) at the time `now`.
  TypeAheadSearch type(const std::u16string& character, tk::Micros now);

  const std::u16string& buffer() const { return buffer_; }
  tk::Micros lastKeyAt() const { return at_; }

 private:
  std::u16string buffer_;
  tk::Micros at_ = 0;
};

// The visible order as the search walks it.
class TypeAheadRows {
 public:
  virtual ~TypeAheadRows() = default;
  virtual std::int64_t rowCount() const = 0;
  // The item of a row in 0 .. rowCount() - 1.
  virtual const VTreeItem* itemAt(std::int64_t row) const = 0;
  // The item of the row after `row`, whose item is `item`; none past the last
  // row. A structure with handles to its rows steps without a search.
  virtual const VTreeItem* itemAfter(std::int64_t row, const VTreeItem& item) const {
    (void)item;
    return row + 1 < rowCount() ? itemAt(row + 1) : nullptr;
  }
};

struct TypeAheadMatch {
  std::int64_t row = 0;
  std::int64_t id = 0;
};

// Tries each row once, from `startRow` (a negative start counts as 0, one
// past the end as 0) onward and wrapping past the last row, and answers the
// first whose text in lower case begins with the prefix.
std::optional<TypeAheadMatch> findTypeAheadMatch(const TypeAheadRows& rows, std::int64_t startRow,
                                                 const std::u16string& prefix);

// One key taken by type-ahead at the time `now`: adds it to the buffer and
// searches from the current item's row (none without a current item or when
// it is not visible), or from the row after it for a repeated key.
std::optional<TypeAheadMatch> typeAheadKey(TypeAheadBuffer& buffer, const TypeAheadRows& rows,
                                           std::optional<std::int64_t> currentRow, const std::u16string& character,
                                           tk::Micros now);

}  // namespace kestrel
