// The one mapping between UTF-16 offsets (the text API) and UTF-8 byte
// indices (Pango) of a paragraph's text (internal).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/foundation/utf.h"

namespace tk::detail {

class TextIndex {
 public:
  TextIndex() = default;
  // An ASCII text (as long in UTF-8 as in UTF-16) needs no table: its
  // offsets are its byte indices.
  explicit TextIndex(std::u16string_view text) : utf8_(utf16ToUtf8(text)), size16_(text.size()) {
    if (utf8_.size() != size16_) toByte_ = utf16ToUtf8Offsets(text);
  }

  const std::string& utf8() const { return utf8_; }
  int64_t size16() const { return static_cast<int64_t>(size16_); }

  // Offsets outside 0..size16 are clamped; one inside a surrogate pair maps
  // to the start of its character.
  int toByte(int64_t offset) const {
    const int64_t i = std::clamp<int64_t>(offset, 0, size16());
    return static_cast<int>(toByte_.empty() ? i : toByte_[static_cast<std::size_t>(i)]);
  }
  // The first UTF-16 offset at or after the byte index.
  int64_t toUtf16(int byte) const {
    const auto b = static_cast<std::size_t>(std::max(byte, 0));
    if (toByte_.empty()) return std::min<int64_t>(static_cast<int64_t>(b), size16());
    const auto it = std::lower_bound(toByte_.begin(), toByte_.end(), b);
    return std::min<int64_t>(it - toByte_.begin(), size16());
  }

 private:
  std::string utf8_;
  std::size_t size16_ = 0;
  std::vector<std::size_t> toByte_;  // empty for an ASCII text
};

}  // namespace tk::detail
