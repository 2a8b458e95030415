// The caches behind text shapes: ranges and paint tokens, the line cache,
// layout eviction by charged cost, painted-line eviction, the change log,
// the drop on a system-font change, and memos passed from shape to shape.
#include "kestrel/src/families/styledtext/text_shape_caches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "tests/kestrel/src/families/styledtext/styled_runs.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/text/font_collection.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

// These tests drive TextShape and the caches it shares with other shapes directly, with no control
// or socket. They make shapes with shapeOf(), ask them for line layouts or painters, and tell from
// pointer identity and the StyledTextCounters whether an answer was computed, found in a cache or
// taken from an earlier shape. A layout key leaves colour out, while a painter depends on it, so
// the two are cached apart. A generation number ties a shape's memos to the caches: once the
// caches are dropped, older memos no longer count. Some tests compare counters with fixed numbers
// without a reset, so they rely on starting from zero.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The prefix followed by the decimal digits of i.
std::u16string numbered(std::u16string text, int i) {
  for (const char c : std::to_string(i)) text.push_back(static_cast<char16_t>(c));
  return text;
}

// Makes a new object on each call, so two calls with the same characters give equal texts with
// different pointers. The line cache test needs that difference.
SharedText textOf(std::u16string text) { return std::make_shared<const std::u16string>(std::move(text)); }

class TextShapeCachesTest : public ::testing::Test {
 protected:
  // The order of these members matters: scope_ is built from engine_, and on teardown the scope
  // ends before the engine goes.
  tk::Engine engine_{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope_{engine_};
  const TextStylePtr base_ = sansOf(14);

  // Shapes made here share the default style object, its token and the size, so two of them differ
  // in layout only through their text, their runs or what edit changes.
  TextShapePtr shapeOf(SharedText text, std::vector<StyleRangePtr> runs = {},
                       const std::function<void(TextShapeConfig&)>& edit = {}) const {
    TextShapeConfig c;
    c.text = std::move(text);
    c.defaultStyle = base_;
    c.styleToken = 1;
    c.size = {400, 300};
    c.editingState = std::make_shared<const TextEditingState>(std::move(runs), std::map<int64_t, LinePropertiesPtr>{});
    // Runs last, so it can override any value set above.
    if (edit) edit(c);
    return std::make_shared<TextShape>(std::move(c));
  }
  static TextShapeCaches& caches() { return TextShapeCaches::current(); }
  static StyledTextCounters& counters() { return StyledTextCounters::current(); }
  // The other fields keep their defaults, so two keys from here are equal exactly when their texts
  // are.
  static LineLayoutKey keyOf(std::u16string text) {
    LineLayoutKey k;
    k.text = std::move(text);
    k.maxWidth = kInf;
    return k;
  }
};

TEST_F(TextShapeCachesTest, ARecolouredRunKeepsItsLayoutKeyAndChangesItsPaintToken) {
  const SharedText text = textOf(u"hello world");
  // The two runs have the same font and size and differ in colour alone.
  const TextShapePtr black = shapeOf(text, {run(0, 5, sansOf(20, 0xFF000000))});
  const TextShapePtr red = shapeOf(text, {run(0, 5, sansOf(20, 0xFFFF0000))});
  EXPECT_EQ(black->layoutKeyFor(0, *text, tk::TextAlign::left, kInf),
            red->layoutKeyFor(0, *text, tk::TextAlign::left, kInf));
  EXPECT_NE(black->paintTokenFor(0, 11), red->paintTokenFor(0, 11));
  // Repainted with a new paragraph, not measured again.
  black->measuredLineNow(0, *text, false);
  // Finds the layout that the black shape has just cached under the same key, so the count stays
  // at 1.
  red->measuredLineNow(0, *text, false);
  EXPECT_EQ(counters().linesLaidOut, 1);
  black->layoutLine(*text, 0, tk::TextAlign::left, kInf);
  red->layoutLine(*text, 0, tk::TextAlign::left, kInf);
  // The layout is shared but the painters are not, because a painter carries the colours.
  EXPECT_EQ(counters().textPaintersBuilt, 2);
}

TEST_F(TextShapeCachesTest, MovingARangeChangesOnlyTheTokensOfTheLinesItTouches) {
  const SharedText text = textOf(u"aaaa\nbbbb\ncccc\ndddd");
  const TextStylePtr big = sansOf(20);
  const TextShapePtr before = shapeOf(text, {run(0, 2, big), run(11, 13, big)});
  const TextShapePtr after = shapeOf(text, {run(0, 2, big), run(12, 14, big)});
  const std::vector<bool> touched = {false, false, true, false};
  for (int64_t line = 0; line < 4; ++line)
    EXPECT_EQ(before->rangesTokenFor(line, 4) != after->rangesTokenFor(line, 4), touched[line]) << line;
  // A run in the default style object lays out as the default does.
  EXPECT_EQ(shapeOf(text, {run(0, 4, base_)})->rangesTokenFor(0, 4), 0);
  EXPECT_NE(before->rangesTokenFor(0, 4), 0);
}

TEST_F(TextShapeCachesTest, TheLineCacheHoldsTheLastFourTexts) {
  std::vector<SharedText> texts;
  for (int i = 0; i < 6; ++i) {
    texts.push_back(textOf(u"line\n" + std::u16string(1, static_cast<char16_t>(u'a' + i))));
    fillLineCache(texts.back());
  }
  // Six texts went in and four stay: 2 to 5, the newest in front.
  ASSERT_EQ(caches().lineCache().size(), 4u);
  EXPECT_EQ(caches().lineCache().front().text, texts[5]);
  EXPECT_FALSE(heldLines(texts[1]));
  // A hit is not a plain read: it moves the entry to the front, as the next check shows, and so
  // changes which text is dropped next.
  ASSERT_TRUE(heldLines(texts[2]));
  EXPECT_EQ(caches().lineCache().front().text, texts[2]);
  // An equal text of another object shares the split.
  const auto split = heldLines(texts[3])->lines;
  const LineCacheEntry copy = fillLineCache(textOf(*texts[3]));
  EXPECT_EQ(copy.lines, split);
  // "line" and its newline take 5 characters, so the second line starts at 5.
  EXPECT_EQ(*copy.starts, (std::vector<int64_t>{0, 5}));
}

TEST_F(TextShapeCachesTest, LayoutsAreEvictedOldestFirstByChargedCost) {
  // The charge comes chiefly from the caret positions, so their number sets how dear a layout is.
  const auto layoutOf = [](std::size_t carets) {
    auto l = std::make_shared<LineLayout>();
    l->caretXs = std::vector<double>(carets);
    return l;
  };
  caches().cacheLineLayout(keyOf(u"first"), layoutOf(60000));
  caches().cacheLineLayout(keyOf(u"second"), layoutOf(60000));
  caches().cacheLineLayout(keyOf(u"third"), layoutOf(60000));
  EXPECT_EQ(caches().layoutCount(), 3u);
  // Caching under a key already held renews the entry instead of adding a second one. The order
  // from the oldest is now second, third, first.
  caches().cacheLineLayout(keyOf(u"first"), caches().findLayout(keyOf(u"first")));  // now the newest
  caches().cacheLineLayout(keyOf(u"fourth"), layoutOf(60000));
  EXPECT_FALSE(caches().findLayout(keyOf(u"second")));
  EXPECT_TRUE(caches().findLayout(keyOf(u"first")));
  // Each of the three left is charged 60017, whether its key has 5 letters or 6. Together that is
  // 180051, which fits, while a fourth would make 240068, which does not.
  EXPECT_EQ(caches().totalCharged(), 3 * (60000 + 16 + 1));
  // A single layout dearer than the limit stays.
  caches().cacheLineLayout(keyOf(u"huge"), layoutOf(300000));
  // Eviction stops at the newest entry even when that entry alone is over the limit. Otherwise a
  // very long line could never be cached.
  EXPECT_EQ(caches().layoutCount(), 1u);
  EXPECT_TRUE(caches().findLayout(keyOf(u"huge")));
  // A NaN width never matches.
  LineLayoutKey nan = keyOf(u"huge");
  nan.maxWidth = std::numeric_limits<double>::quiet_NaN();
  // NaN differs from itself, so this key is not equal even to its own copy, and the entry can be
  // stored but never looked up.
  caches().cacheLineLayout(nan, layoutOf(1));
  EXPECT_FALSE(caches().findLayout(nan));
  // It is evicted like any other entry.
  caches().cacheLineLayout(keyOf(u"huge again"), layoutOf(300000));
  // Both the earlier huge entry and the NaN one are gone, so eviction must not depend on finding
  // an entry by its key.
  EXPECT_EQ(caches().layoutCount(), 1u);
  EXPECT_TRUE(caches().findLayout(keyOf(u"huge again")));
}

TEST_F(TextShapeCachesTest, AReCachedLayoutWithoutCaretsKeepsTheOldCarets) {
  auto withCarets = std::make_shared<LineLayout>();
  withCarets->caretXs = std::vector<double>{0, 5};
  caches().cacheLineLayout(keyOf(u"x"), withCarets);
  const auto plain = std::make_shared<LineLayout>();
  caches().cacheLineLayout(keyOf(u"x"), plain);
  // The old carets are written into the object handed in, so the caller's own layout changes too.
  EXPECT_EQ(plain->caretXs, withCarets->caretXs);
}

TEST_F(TextShapeCachesTest, TheChangeLogKeepsHalfWhenFullAndMovesItsBase) {
  // The position need not be 0 at the start, so the checks below are relative to it.
  const int64_t start = caches().logEnd();
  for (int i = 0; i < 4097; ++i) caches().noteLayoutCacheChange(numbered(u"t", i));
  EXPECT_EQ(caches().log().size(), 2048u);
  // The 4097th note makes the log cut itself to its newest 2048 texts. 4097 - 2048 = 2049 are
  // dropped, and the base moves by as many, so a text keeps its position for as long as it is in
  // the log.
  EXPECT_EQ(caches().logBase(), start + 2049);
  EXPECT_EQ(caches().log().back(), u"t4096");
  EXPECT_LT(start, caches().logBase());  // a reader at start lost texts
}

TEST_F(TextShapeCachesTest, PaintedLinesAreBoundedAndAnEvictedPainterLivesOnWhileHeld) {
  const TextShapePtr shape = shapeOf(textOf(u"x"));
  const LinePainter held = shape->layoutLine(u"line 0", 0, tk::TextAlign::left, kInf);
  // Only a weak pointer is kept, so the cache is the sole owner and the painter dies with its
  // entry.
  const std::weak_ptr<const tk::TextPainter> unheld = shape->layoutLine(u"other", 0, tk::TextAlign::left, kInf);
  for (int i = 1; i <= 240; ++i) shape->layoutLine(numbered(u"line ", i), 0, tk::TextAlign::left, kInf);
  EXPECT_EQ(caches().paintedLineCount(), 240u);
  EXPECT_TRUE(unheld.expired());
  // The entry is gone, so a new painter is built. The old one is still held, which rules out a
  // reused address.
  EXPECT_NE(shape->layoutLine(u"line 0", 0, tk::TextAlign::left, kInf), held);
  EXPECT_GT(held->width(), 0);
}

TEST_F(TextShapeCachesTest, ASystemFontChangeEmptiesTheCachesAndOlderShapesMeasureAgain) {
  const SharedText text = textOf(u"one\ntwo");
  const TextShapePtr shape = shapeOf(text);
  const LineLayoutPtr before = shape->measuredLineNow(0, u"one", false);
  const std::weak_ptr<const tk::TextPainter> painter = shape->layoutLine(u"one", 0, tk::TextAlign::left, kInf);
  const int64_t remembered = caches().logEnd();
  // Precondition: unless the caches listen for font changes, the notification below would not
  // reach them.
  ASSERT_TRUE(caches().watchingSystemFonts());
  ASSERT_GT(caches().layoutCount(), 0u);
  const int64_t generation = caches().generation();

  tk::FontCollection::current().notifySystemFontsChanged();
  EXPECT_EQ(caches().generation(), generation + 1);
  EXPECT_EQ(caches().layoutCount(), 0u);
  EXPECT_EQ(caches().paintedLineCount(), 0u);
  EXPECT_TRUE(painter.expired());  // released, not leaked
  EXPECT_EQ(caches().totalCharged(), 0);
  // The base passes the position remembered, so a reader of the log can tell that it missed
  // something and must not trust what it has.
  EXPECT_GT(caches().logBase(), remembered);
  const int64_t laidOut = counters().linesLaidOut;
  // The shape still has its own memo of this line. It must notice the new generation and drop that
  // memo, not just miss in the shared cache.
  EXPECT_NE(shape->measuredLineNow(0, u"one", false), before);
  EXPECT_EQ(counters().linesLaidOut, laidOut + 1);
  EXPECT_EQ(shape->cacheGeneration(), caches().generation());
}

TEST_F(TextShapeCachesTest, AShapeOfTheSameInputsSharesTheMemosOfItsPredecessor) {
  const SharedText text = textOf(u"a\nb");
  const TextShapePtr first = shapeOf(text);
  const LineTopsPtr tops = first->lineTops();
  const LineLayoutPtr line = first->measuredLineNow(1, u"b", false);
  // A caret move: equal text and layout inputs.
  const TextShapePtr second = shapeOf(text, {}, [](TextShapeConfig& c) { c.caret.offset = 2; });
  second->inheritMeasurementsFrom(first);
  // Compares pointers: the table itself is shared, not computed again to equal values.
  EXPECT_EQ(second->lineTops(), tops);
  EXPECT_EQ(second->knownLine(1, u"b"), line);
  // With all memos shared there is nothing left to ask the predecessor for, so it is not kept
  // alive.
  EXPECT_EQ(second->donor(), nullptr);
}

TEST_F(TextShapeCachesTest, ALineInsertedAtTheTopLeavesTheOtherLinesToTheDonor) {
  std::u16string body;
  // There are only 26 different texts among the 1000 lines, so the shared cache could serve them
  // too. That is why linesFromCache is checked below as well as linesLaidOut.
  for (int i = 0; i < 1000; ++i) body += numbered(u"line ", i % 26) + u"\n";
  const TextShapePtr old = shapeOf(textOf(body));
  for (int64_t i = 0; i < old->lineCount(); ++i) old->measuredLineNow(i, old->lines()[i], false);

  const TextShapePtr edited = shapeOf(textOf(u"new first line\n" + body));
  edited->inheritMeasurementsFrom(old);
  EXPECT_EQ(edited->donor(), old);
  const int64_t laidOut = counters().linesLaidOut, fromCache = counters().linesFromCache;
  // Every old line has moved down by one, so line i of the edited text is line i - 1 of the old
  // one.
  for (int64_t i = 1; i < edited->lineCount(); ++i)
    EXPECT_EQ(edited->measuredLineNow(i, edited->lines()[i], false), old->knownLine(i - 1, old->lines()[i - 1]));
  // Taken from the donor: neither laid out nor looked up.
  EXPECT_EQ(counters().linesLaidOut, laidOut);
  EXPECT_EQ(counters().linesFromCache, fromCache);
  edited->measuredLineNow(0, edited->lines()[0], false);
  EXPECT_EQ(counters().linesLaidOut, laidOut + 1);
}

// Lines matched from an edit's place are the lines a comparison finds: equal
// leading lines at the same index, equal trailing lines from the ends.
TEST_F(TextShapeCachesTest, LinesMatchedFromTheEditsPlaceAreTheLinesAComparisonFinds) {
  struct Case {
    std::u16string text;
    // An edit takes out replaced characters at offset at and puts inserted in their place.
    int64_t at, replaced;
    std::u16string inserted;
  };
  const Case cases[] = {
      {u"ab\ncd\nef\ngh", 4, 0, u"X"},   {u"ab\ncd\nef\ngh", 4, 1, u"d"},  // the line stays as it was
      {u"ab\ncd\nef\ngh", 2, 0, u"\n"},  {u"ab\ncd\nef\ngh", 3, 3, u""},  {u"ab\ncd\nef\ngh", 0, 0, u"z"},
      {u"ab\ncd\nef\ngh", 11, 0, u"\n"}, {u"ab\nab\nab", 3, 3, u""},      {u"", 0, 0, u"a\nb"},
      {u"x\n\n\ny", 2, 1, u"\n\n"},
  };
  // Line by line over both splits.
  const auto compared = [](const TextShape& a, const TextShape& b) {
    const auto& own = a.lines();
    const auto& theirs = b.lines();
    const std::size_t shorter = std::min(own.size(), theirs.size());
    // The suffix may use only the lines the prefix has left, so no line is counted twice. When
    // "ab\nab\nab" loses a line, the prefix is 2 and the suffix 0, not 2 and 2.
    std::size_t prefix = 0, suffix = 0;
    while (prefix < shorter && own[prefix] == theirs[prefix]) ++prefix;
    while (suffix < shorter - prefix && own[own.size() - 1 - suffix] == theirs[theirs.size() - 1 - suffix]) ++suffix;
    return std::make_pair(static_cast<int64_t>(prefix), static_cast<int64_t>(suffix));
  };
  for (const Case& c : cases) {
    const SharedText before = textOf(c.text);
    std::u16string after = c.text;
    after.replace(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.replaced), c.inserted);
    const TextShapePtr old = shapeOf(before);
    const TextShapePtr told = shapeOf(textOf(after));
    // Passes the characters unchanged before and after the edit. For the edit at 4 replacing 1 in
    // a text of 11 that is 4 and 6.
    told->noteEditedFrom(before, c.at, static_cast<int64_t>(c.text.size()) - c.at - c.replaced);
    const TextShapePtr untold = shapeOf(textOf(after));
    const auto expected = compared(*untold, *old);
    // A newline inserted at offset 2 touches the first line, yet "ab" is still whole. The answer
    // must be 1 leading and 3 trailing lines, not 0 and 3.
    EXPECT_EQ(equalLines(*told, *old), expected) << c.at << " " << c.replaced;
    // With no edit noted the lines are found without a hint, and the result has to be the same.
    EXPECT_EQ(equalLines(*untold, *old), expected) << c.at << " " << c.replaced;
  }
}

TEST_F(TextShapeCachesTest, ADonorIsNotKeptAcrossAFontChange) {
  const TextShapePtr old = shapeOf(textOf(u"a\nb"));
  old->measuredLineNow(0, u"a", false);
  const TextShapePtr edited = shapeOf(textOf(u"a\nc"));
  edited->inheritMeasurementsFrom(old);
  // The donor must be there first, or finding none after the drop would prove nothing.
  ASSERT_EQ(edited->donor(), old);
  dropLineCaches();
  // Dropping the caches does not reach into existing shapes. A shape lets go of its donor when it
  // compares generations, which this call does.
  edited->forgetStaleMeasurements();
  EXPECT_EQ(edited->donor(), nullptr);
  // A predecessor of an older generation passes nothing on.
  const TextShapePtr next = shapeOf(textOf(u"a\nd"));
  next->inheritMeasurementsFrom(old);
  EXPECT_EQ(next->donor(), nullptr);
}

}  // namespace
}  // namespace kestrel
