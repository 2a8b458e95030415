// The one place where texts cross between UTF-16 (the wire, the widgets and
// every offset into them) and UTF-8 (libraries and logs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// Invalid UTF-8 sequences become U+FFFD, one per offending byte.
std::u16string utf8ToUtf16(std::string_view text);

// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// For each UTF-16 unit index 0..size (inclusive), the UTF-8 byte index of the
// same position in utf16ToUtf8(text). A unit inside a surrogate pair maps to
// the start of its character.
std::vector<std::size_t> utf16ToUtf8Offsets(std::u16string_view text);

// Writes the text's leading ASCII units to out, a byte each, and returns how
// many there were (text.size() when the text is all ASCII). out has room for
// text.size() bytes; the bytes after the run are unspecified.
std::size_t narrowAscii(std::u16string_view text, std::uint8_t* out);

// Widens n bytes, each a unit below 0x100 (Latin-1), into out.
void widenBytes(const std::uint8_t* bytes, std::size_t n, char16_t* out);

}  // namespace tk
