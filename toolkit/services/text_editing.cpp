/*
 * Edits are worked out on copies: offsets are brought inside the text, the range to replace is
 * chosen, and its text is swapped, leaving the original value unchanged.
 */
#include "toolkit/services/text_editing.h"

#include <algorithm>

namespace tk {

namespace {

// With length 5, -7 gives -1 (none) and 9 gives 5.
std::int64_t clampOffset(std::int64_t offset, std::int64_t length) {
  return offset < 0 ? -1 : std::min(offset, length);
}

}  // namespace

TextEditingValue TextEditingValue::clamped() const {
  const auto length = static_cast<std::int64_t>(text.size());
  TextEditingValue v = *this;
  v.selection.baseOffset = clampOffset(selection.baseOffset, length);
  v.selection.extentOffset = clampOffset(selection.extentOffset, length);
  // One missing end voids the whole selection; a backward selection is kept, unlike a backward
  // composing range below.
  if (!v.selection.isValid()) v.selection = TextSelection{};
  v.composing = {clampOffset(composing.start, length), clampOffset(composing.end, length)};
  if (!v.composing.isValid() || v.composing.start > v.composing.end) v.composing = TextRange::empty();
  return v;
}

TextRange TextEditingValue::replacementRange() const {
  const TextEditingValue v = clamped();
  if (v.composing.isValid()) return v.composing;
  if (v.selection.isValid()) return {v.selection.start(), v.selection.end()};
  const auto length = static_cast<std::int64_t>(v.text.size());
  return {length, length};
}

TextEditingValue TextEditingValue::replaced(TextRange range, const std::u16string& with) const {
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, length);
  // Clamped from start up, so a backward range removes nothing and only inserts. Replacing {1, 3}
  // of "hello" with "XY" gives "hXYlo", caret at 3.
  const std::int64_t end = std::clamp<std::int64_t>(range.end, start, length);
  TextEditingValue v;
  v.text = text.substr(0, static_cast<std::size_t>(start)) + with + text.substr(static_cast<std::size_t>(end));
  v.selection = TextSelection::collapsed(start + static_cast<std::int64_t>(with.size()));
  return v;
}

}  // namespace tk
