// What a text field holds while being edited: the text, the selection and
// the composing range (the input method's unfinished text), all offsets in
// UTF-16 code units. -1 offsets mean "none".
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/foundation/text_range.h"

namespace tk {

struct TextSelection {
  std::int64_t baseOffset = -1;
  std::int64_t extentOffset = -1;
  TextAffinity affinity = TextAffinity::downstream;

  static TextSelection collapsed(std::int64_t offset, TextAffinity affinity = TextAffinity::downstream) {
    return {offset, offset, affinity};
  }
  std::int64_t start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
  std::int64_t end() const { return baseOffset < extentOffset ? extentOffset : baseOffset; }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  bool operator==(const TextSelection&) const = default;
};

struct TextEditingValue {
  std::u16string text;
  TextSelection selection;
  TextRange composing;

  // Offsets brought inside the text (outside input may point anywhere).
  TextEditingValue clamped() const;
  // The range replaced by typing: the composing text, else the selection,
  // else the end of the text.
  TextRange replacementRange() const;
  // The text of the range replaced; the caret after it, nothing composing.
  TextEditingValue replaced(TextRange range, const std::u16string& with) const;
  bool operator==(const TextEditingValue&) const = default;
};

}  // namespace tk
