#include "toolkit/foundation/utf.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(Utf, RoundTripsAcrossPlanes) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  const std::u16string units = utf8ToUtf16(text);
  EXPECT_EQ(units, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(utf16ToUtf8(units), text);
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
    if (c.utf16.find(0xFFFD) == std::u16string::npos) {
      EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }
  }
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', u'b', 0xDC00}), "ab\xEF\xBF\xBD");
}

TEST(Utf, InvalidInputBecomesReplacement) {
  EXPECT_EQ(utf8ToUtf16("\xFF"
                        "a\xC3"),
            (std::u16string{0xFFFD, u'a', 0xFFFD}));
  EXPECT_EQ(utf8ToUtf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong NUL
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace tk
