// Clusters and words without a layout, as editing steps over them.
#include "toolkit/text/text_segments.h"

#include <gtest/gtest.h>

#include <string>

namespace tk {
namespace {

TEST(TextSegments, ClustersCountWholeEmojiCombiningMarksAndFlags) {
  const std::u16string text = u"e\u0301\U0001F44D\U0001F1E9\U0001F1EAx";  // é (two units), 👍, a flag, x
  // Offsets count UTF-16 units: e and its accent fill 0-2, the thumb's surrogate pair 2-4, the
  // flag's two pairs 4-8 and x 8-9. Five boundaries thus enclose four clusters.
  EXPECT_EQ(graphemeBoundaries(text), (std::vector<std::int64_t>{0, 2, 4, 8, 9}));
  EXPECT_EQ(graphemeCount(text), 4);
  EXPECT_EQ(graphemeCount(u""), 0);
  EXPECT_EQ(nextGraphemeBoundary(text, 2), 4);
  EXPECT_EQ(nextGraphemeBoundary(text, 3), 4) << "from inside a pair";
  // At the end of the text, as at its start below, a step stays where it is.
  EXPECT_EQ(nextGraphemeBoundary(text, 9), 9);
  EXPECT_EQ(previousGraphemeBoundary(text, 8), 4);
  EXPECT_EQ(previousGraphemeBoundary(text, 0), 0);
  EXPECT_EQ(firstGraphemes(text, 2), u"e\u0301\U0001F44D");
  EXPECT_EQ(firstGraphemes(text, 0), u"");
  EXPECT_EQ(firstGraphemes(text, 99), text);
}

TEST(TextSegments, WordsSkipSpacesAndPunctuation) {
  const std::u16string text = u"one two, three";  // one 0-3, two 4-7, three 9-14
  struct Case {
    std::int64_t offset;
    TextRange segment;
    std::int64_t nextEnd, previousStart;
  };
  // Offset 3 is on the space, a segment of its own, yet the steps pass over it to 7 and 0. Offset
  // 14, the end of the text, still gives the last word.
  for (const Case& c : {Case{0, {0, 3}, 3, 0}, Case{3, {3, 4}, 7, 0}, Case{5, {4, 7}, 7, 4}, Case{7, {7, 8}, 14, 4},
                        Case{8, {8, 9}, 14, 4}, Case{14, {9, 14}, 14, 9}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(wordSegmentAt(text, c.offset), c.segment);
    EXPECT_EQ(nextWordEnd(text, c.offset), c.nextEnd);
    EXPECT_EQ(previousWordStart(text, c.offset), c.previousStart);
  }
  // An offset past the end of an empty text gives an empty range.
  EXPECT_EQ(wordSegmentAt(u"", 3), (TextRange{0, 0}));
  // With no word ahead the step ends at the text's end.
  EXPECT_EQ(nextWordEnd(u"  ", 0), 2);
}

}  // namespace
}  // namespace tk
