/*
 * Converts text between UTF-8 and UTF-16 and maps offsets from one to the other. Both string
 * converters first copy the leading ASCII run unit for unit, then decode the rest one character at
 * a time. Malformed input is never an error: it turns into U+FFFD and decoding goes on one byte or
 * unit later. The offset table repeats the walk of the UTF-16 converter without writing bytes, so
 * the two have to agree on how long each character is.
 */
#include "toolkit/foundation/utf.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace tk {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a code point up to 0x10FFFF and does not look for surrogates; decodeUtf16 has replaced
// lone ones by then. U+20AC, for example, takes the third branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The bounds must match the branches of appendUtf8, or utf16ToUtf8Offsets drifts from the real
// bytes.
std::size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Decodes one character at text[i]; returns its length in units (>= 1).
std::size_t decodeUtf16(std::u16string_view text, std::size_t i, char32_t& c) {
  const char16_t u = text[i];
  if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
    // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    return 2;
  }
  c = (isHighSurrogate(u) || isLowSurrogate(u)) ? kReplacement : char32_t(u);
  return 1;
}

// The length of the text's leading ASCII run, which both encodings spell
// unit for unit: most texts are nothing else.
template <class Unit>
std::size_t asciiPrefix(std::basic_string_view<Unit> text) {
  // A negative char widens to a huge unsigned value, so a byte from 0x80 up ends the run even
  // where char is signed.
  std::size_t n = 0;
  while (n < text.size() && static_cast<std::uint32_t>(text[n]) < 0x80) ++n;
  return n;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = asciiPrefix(text);
  out.resize(i);
  for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(text[k]);
  if (i == text.size()) return out;
  // No sequence gives more units than it has bytes (four bytes give two units), so this room is
  // enough.
  out.reserve(text.size());
  while (i < text.size()) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    // The lead byte's top bits give the length, as 0xE2 >> 4 is 0xE, so three. Continuation bytes
    // and those from 0xF8 up give 0.
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t c = kReplacement;
    if (len == 0 || i + len > text.size()) {
      len = 1;
    } else {
      c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
      for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
          c = kReplacement;
          // Only the lead byte is used up, so the byte that broke the sequence is decoded afresh:
          // E2 41 gives U+FFFD and then 'A'.
          len = 1;
          break;
        }
        c = (c << 6) | (b & 0x3F);
      }
      // A longer spelling than needed is refused: C0 80 would decode to 0, which fits in one byte.
      const bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
      if (len > 1 && (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
        c = kReplacement;
        len = 1;
      }
    }
    if (c >= 0x10000) {
      // The reverse of decodeUtf16: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower bits 0x200 give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  // narrowAscii may write up to text.size() bytes, so the string has that size first and is then
  // cut back to the ASCII run.
  std::string out(text.size(), '\0');
  std::size_t i = narrowAscii(text, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(i);
  while (i < text.size()) {
    char32_t c;
    i += decodeUtf16(text, i, c);
    appendUtf8(out, c);
  }
  return out;
}

std::vector<std::size_t> utf16ToUtf8Offsets(std::u16string_view text) {
  std::vector<std::size_t> offsets(text.size() + 1);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t units = decodeUtf16(text, i, c);
    // Both units of a pair get the same offset: units for 'a', U+00E9 and U+1F600 give 0, 1, 3, 3
    // and the final 7.
    for (std::size_t k = 0; k < units; ++k) offsets[i + k] = bytes;
    bytes += utf8Length(c);
    i += units;
  }
  offsets[text.size()] = bytes;
  return offsets;
}

std::size_t narrowAscii(std::u16string_view text, std::uint8_t* out) {
  // Sixty-four units a step: their OR tells whether any is beyond ASCII, and
  // the packed bytes are only kept when none is.
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  const __m128i beyond = _mm_set1_epi16(static_cast<short>(0xFF80));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i any = _mm_setzero_si128();
    __m128i packed[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k + 8));
      any = _mm_or_si128(any, _mm_or_si128(a, b));
      // Packing saturates, so it is exact for ASCII but would garble larger units; the test below
      // drops the whole step in that case.
      packed[k] = _mm_packus_epi16(a, b);
    }
    // Leaves i at the start of this step, so the loop below finds where within it the run ends.
    // That loop also takes the last units when fewer than 64 remain.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, beyond), _mm_setzero_si128())) != 0xFFFF) break;
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * k), packed[k]);
  }
  for (; i < n && p[i] < 0x80; ++i) out[i] = static_cast<std::uint8_t>(p[i]);
  return i;
}

void widenBytes(const std::uint8_t* bytes, std::size_t n, char16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Interleaving with zero bytes makes each byte the low half of a little-endian unit, so E9
    // becomes 00E9.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
  }
  for (; i < n; ++i) out[i] = bytes[i];
}

}  // namespace tk
