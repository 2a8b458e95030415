// Text offsets shared by the text layout and text editing: a range
// [start, end) in UTF-16 code units (-1 offsets: none) and the side of a
// caret position.
#pragma once

#include <cstdint>

namespace tk {

struct TextRange {
  std::int64_t start = -1;
  std::int64_t end = -1;

  static TextRange empty() { return {}; }
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  bool operator==(const TextRange&) const = default;
};

enum class TextAffinity { upstream, downstream };

}  // namespace tk
