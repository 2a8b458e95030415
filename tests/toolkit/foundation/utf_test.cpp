/*
 * Checks the conversions between UTF-8 and UTF-16 and the two helpers narrowAscii and widenBytes.
 * Literal texts fix the expected units, bytes and offsets, including U+FFFD for malformed input.
 * Generated texts then put a unit beyond ASCII at chosen places around the block edges.
 */
#include "toolkit/foundation/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tk {
namespace {

TEST(Utf, RoundTripsAcrossPlanes) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  const std::u16string units = utf8ToUtf16(text);
  EXPECT_EQ(units, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(utf16ToUtf8(units), text);
  // One offset per unit plus the end: both halves of the surrogate pair report 6, the start of the
  // four-byte character, and z follows at 10.
  EXPECT_EQ(utf16ToUtf8Offsets(units), (std::vector<std::size_t>{0, 1, 3, 6, 6, 10, 11}));
}

// Texts that are ASCII throughout, or only at their start, either way.
TEST(Utf, AsciiRunsBeforeAndWithoutOtherCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"Label 12 a", u"Label 12 a"},
      {"ab\xC3\xA9", {u'a', u'b', 0xE9}},
      {"ab\xFF", {u'a', u'b', 0xFFFD}},
      {"ab\x7F\xE2\x82\xAC", {u'a', u'b', 0x7F, 0x20AC}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    // A replaced byte is lost: FF becomes U+FFFD, which encodes as EF BF BD, so that row cannot be
    // turned back.
    if (c.utf16.find(0xFFFD) == std::u16string::npos) {
      EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }
  }
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', u'b', 0xDC00}), "ab\xEF\xBF\xBD");
}

// The vector steps take 64 units at a time: a unit beyond ASCII anywhere in
// or after a step ends the run exactly there.
TEST(Utf, NarrowingStopsAtTheFirstUnitBeyondAsciiAndWideningKeepsEveryByte) {
  for (const std::size_t length : {0, 1, 63, 64, 65, 130, 200}) {
    std::u16string text(length, u'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(0x20 + (i * 7) % 0x5F);
    std::vector<std::uint8_t> out(length + 1);
    ASSERT_EQ(narrowAscii(text, out.data()), length);
    for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(out[i], text[i]) << length << " at " << i;
    // At length 0 the last entry wraps to the largest size_t, and the check below skips it.
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{63}, std::size_t{64}, length - 1}) {
      if (at >= length) continue;
      // The low byte of 0x100 is 0 and that of 0xD83D is 0x3D, so looking at low bytes alone would
      // pass both as ASCII.
      for (const char16_t beyond : {char16_t{0x80}, char16_t{0xE9}, char16_t{0x100}, char16_t{0xD83D}}) {
        std::u16string marked = text;
        marked[at] = beyond;
        EXPECT_EQ(narrowAscii(marked, out.data()), at) << length << " with " << int(beyond) << " at " << at;
      }
    }
    EXPECT_EQ(utf16ToUtf8(text + u'\u00E9'), utf16ToUtf8(text) + "\xC3\xA9");
  }
  std::vector<std::uint8_t> bytes(300);
  // Counting down from 255 puts the high bytes first; 0xFF must widen to 0x00FF, not sign-extend
  // to 0xFFFF.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i % 256);
  for (const std::size_t n : {0, 1, 15, 16, 17, 300}) {
    std::u16string wide(n, u'?');
    widenBytes(bytes.data(), n, wide.data());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(wide[i], bytes[i]) << n << " at " << i;
  }
}

TEST(Utf, InvalidInputBecomesReplacement) {
  // The literal is split because a is a hex digit and would join the escape before it.
  EXPECT_EQ(utf8ToUtf16("\xFF"
                        "a\xC3"),
            (std::u16string{0xFFFD, u'a', 0xFFFD}));
  EXPECT_EQ(utf8ToUtf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong NUL
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace tk
