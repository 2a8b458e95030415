/*
 * Tests paragraph layout through TextPainter: line metrics, carets, boxes, hit testing, wrapping,
 * alignment, mixed direction, placeholders and painted pixels. Expected sizes are worked out from
 * the test font's advances and its ascender and descender, given per em by the fixture, so they
 * depend on that font. A painter gets its text and settings first, then layout, and answers
 * questions or paints after that. Some tests compare two results instead of numbers: a reused
 * painter against a new one, and the painter's pixels against Pango's own.
 */
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "tests/toolkit/text/text_fixture.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/text/font_collection.h"

namespace tk {
namespace {

using namespace testing;
using ParagraphTest = TextTest;

constexpr double size = 20;
// Allows for Pango placing glyphs in fixed-point units, so widths are near the exact sums but
// seldom equal to them.
constexpr double tolerance = 0.05;
// The advances are in em, so their sum times the size gives the width; the L counts twice.
const double helloWidth = (advH + advE + 2 * advL + advO) * size;

TEST_F(ParagraphTest, SingleLineMetrics) {
  TextPainter tp = painter(u"Hello");
  tp.layout();
  const auto lines = tp.computeLineMetrics();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].width, helloWidth, tolerance);
  EXPECT_NEAR(lines[0].ascent, ascender * size, tolerance);
  EXPECT_NEAR(lines[0].descent, descender * size, tolerance);
  EXPECT_NEAR(lines[0].height, (ascender + descender) * size, tolerance);
  EXPECT_NEAR(lines[0].baseline, ascender * size, tolerance);
  EXPECT_EQ(lines[0].startOffset, 0);
  EXPECT_EQ(lines[0].endOffset, 5);
  // The end of the text counts as a hard break, even with no newline there.
  EXPECT_TRUE(lines[0].hardBreak);
  // The painter's width is rounded up to a whole number, while the line's own width above is not.
  EXPECT_EQ(tp.width(), std::ceil(helloWidth));
  EXPECT_NEAR(tp.height(), (ascender + descender) * size, tolerance);
  EXPECT_NEAR(tp.computeDistanceToActualBaseline(TextBaseline::alphabetic), ascender * size, tolerance);
  // A caret at offset 2 stands after "He", so its x is the sum of those two advances.
  EXPECT_NEAR(tp.getOffsetForCaret({2}).dx, (advH + advE) * size, tolerance);
  EXPECT_NEAR(tp.getFullHeightForCaret({2}), (ascender + descender) * size, tolerance);
}

// Text with characters outside the BMP: every API offset counts UTF-16 units.
struct UnitCase {
  const char* name;
  std::u16string text;
  // Starts with 0 and ends with the text's length, since neighbouring entries are taken as the two
  // ends of a cluster.
  std::vector<int64_t> boundaries;  // grapheme boundaries in UTF-16 units
};

// Combines the text fixture with a parameter, so each case runs with the fixture's setup.
class Utf16Offsets : public TextTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(Utf16Offsets, CaretsBoxesAndPositionsRoundTrip) {
  const UnitCase& c = GetParam();
  TextPainter tp = painter(c.text);
  tp.layout();
  const auto& b = c.boundaries;
  // Offsets must come back in UTF-16 units although Pango works on UTF-8 bytes: "a", an emoji and
  // "b" are 4 units but 6 bytes.
  EXPECT_EQ(tp.computeLineMetrics().back().endOffset, static_cast<int64_t>(c.text.size()));
  std::vector<double> xs;
  for (const int64_t o : b) xs.push_back(tp.getOffsetForCaret({o}).dx);
  // Written as i + 1 < size so that it takes pairs of neighbours and never reads past the last
  // boundary.
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    SCOPED_TRACE(i);
    // Each cluster has to have some width, the NUL and the lone surrogate included.
    EXPECT_LT(xs[i], xs[i + 1]);
    EXPECT_EQ(tp.getOffsetAfter(b[i]), b[i + 1]);
    EXPECT_EQ(tp.getOffsetBefore(b[i + 1]), b[i]);
    // A unit inside a cluster has the caret of the cluster's start.
    for (int64_t inside = b[i] + 1; inside < b[i + 1]; ++inside)
      EXPECT_DOUBLE_EQ(tp.getOffsetForCaret({inside}).dx, xs[i]);
    const auto boxes = tp.getBoxesForSelection({b[i], b[i + 1]});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].left, xs[i], tolerance);
    EXPECT_NEAR(boxes[0].right, xs[i + 1], tolerance);
    // The left quarter of a cluster is its start, the right quarter its end.
    const double y = tp.height() / 2;
    const double w = xs[i + 1] - xs[i];
    // Quarter points keep well clear of the middle, where the answer flips from one end to the
    // other.
    EXPECT_EQ(tp.getPositionForOffset({xs[i] + w / 4, y}).offset, b[i]);
    const TextPosition after = tp.getPositionForOffset({xs[i + 1] - w / 4, y});
    EXPECT_EQ(after.offset, b[i + 1]);
    // The hit came from the left of this offset, so the position belongs to the cluster before it.
    EXPECT_EQ(after.affinity, TextAffinity::upstream);
  }
}

// Emoji and the mathematical letters are surrogate pairs, so their boundaries are two apart: in
// "a", emoji, "b" they are 0, 1, 3 and 4. The letter e with its combining accent is also one
// cluster of two units. The text with a NUL is given its length of 3, since it would otherwise end
// at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Offsets,
    ::testing::Values(UnitCase{"ascii", u"abc", {0, 1, 2, 3}},
                      UnitCase{"emojiBetweenLetters", u"a\U0001F600b", {0, 1, 3, 4}},
                      UnitCase{"twoEmoji", u"\U0001F600\U0001F680", {0, 2, 4}},
                      UnitCase{"mathLetters", u"x\U0001D400\U0001D401y", {0, 1, 3, 5, 6}},
                      UnitCase{"combiningAccent", u"e\u0301a", {0, 2, 3}},
                      // Outside text may hold NULs and lone surrogates.
                      UnitCase{"nul", std::u16string(u"a\0b", 3), {0, 1, 2, 3}},
                      UnitCase{"loneSurrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", {0, 1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParagraphTest, WrapsAtWordsWithLineBoundaries) {
  TextPainter tp = painter(u"Hello Hello Hello");
  // Two words alone would fit exactly, but the space between them doesn't, so each of the three
  // words gets its own line.
  tp.layout(0, helloWidth * 2);  // two words and a space do not fit
  const auto lines = tp.computeLineMetrics();
  ASSERT_EQ(lines.size(), 3u);
  // The first line takes "Hello " as 0 to 6, so the second runs from 6 to 12, and the lines leave
  // no gap in the offsets.
  EXPECT_EQ(lines[1].startOffset, 6);
  EXPECT_EQ(lines[1].endOffset, 12);  // includes the trailing space
  EXPECT_FALSE(lines[0].hardBreak);
  EXPECT_NEAR(lines[1].baseline, lines[0].baseline + lines[0].height, tolerance);
  EXPECT_EQ(tp.getLineBoundary({7}), (TextRange{6, 12}));
  // At the wrap, upstream is the end of the first line, downstream the start of the next.
  const Offset up = tp.getOffsetForCaret({6, TextAffinity::upstream});
  const Offset down = tp.getOffsetForCaret({6, TextAffinity::downstream});
  EXPECT_NEAR(down.dx, 0, tolerance);
  EXPECT_NEAR(down.dy, lines[1].baseline - lines[1].ascent, tolerance);
  EXPECT_NEAR(up.dy, 0, tolerance);
  EXPECT_GT(up.dx, helloWidth - tolerance);
  // The word ends at 11, before the space, while the line around it goes on to 12.
  EXPECT_EQ(tp.getWordBoundary({8}), (TextRange{6, 11}));
  // Below the last line finds the last line; past its end finds the end.
  EXPECT_EQ(tp.getPositionForOffset({1000, 1000}).offset, 17);
  EXPECT_EQ(tp.getPositionForOffset({-5, -5}).offset, 0);
}

TEST_F(ParagraphTest, MaxLinesWithEllipsis) {
  TextPainter tp = painter(u"Hello Hello Hello Hello");
  tp.setMaxLines(2);
  tp.setEllipsis(u"\u2026");
  // One word and a half fits in a line, so the four words would need four lines and the limit of
  // two cuts the text.
  tp.layout(0, helloWidth * 1.5);
  const auto lines = tp.computeLineMetrics();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(tp.didExceedMaxLines());
  // The height covers the two lines shown, not the ones that were cut.
  EXPECT_NEAR(tp.height(), 2 * (ascender + descender) * size, tolerance);
  EXPECT_LE(lines[1].width, helloWidth * 1.5 + tolerance);
  // 4 × 5 letters and 3 spaces make 23, the end of the whole text.
  EXPECT_EQ(lines[1].endOffset, 23);  // the rest of the text is behind the ellipsis
  // The second line shows "Hello" and what fits of the rest before the ellipsis.
  EXPECT_GT(lines[1].width, helloWidth);
  // Where exactly the cut falls depends on the ellipsis glyph, so the hit is compared with the
  // line's reported end and not with a fixed number.
  EXPECT_EQ(tp.getPositionForOffset({1000, 1000}).offset, tp.getLineBoundary({6}).end);
}

TEST_F(ParagraphTest, ANewTextLaysOutAsInANewPainter) {
  // The painter lays a changed text out in its former paragraph's state
  // (buffers, font, Pango layout, break iterators): nothing of the former
  // text, styles or settings may show through.
  TextStyle spaced = sans(size);
  // Both fields differ from the plain style, so a leftover would show in the widths as well as in
  // the pixels.
  spaced.letterSpacing = 3;
  spaced.color = 0xffff0000;
  // All that a painter is given before layout. The defaults are a left-aligned, unbounded,
  // left-to-right text at scale 1, so each row spells out just what it changes.
  struct Setup {
    InlineSpan text;
    TextAlign align = TextAlign::left;
    std::optional<int> maxLines;
    double minWidth = 0, maxWidth = std::numeric_limits<double>::infinity();
    TextDirection direction = TextDirection::ltr;
    std::optional<std::u16string> ellipsis;
    double scale = 1;
  };
  const auto plain = [](std::u16string t, double at = size) { return InlineSpan::textSpan(std::move(t), sans(at)); };
  struct Case {
    const char* name;
    Setup from, to;
  };
  // Each row goes from one state to another that drops or changes something: styled runs, a width,
  // a line limit, direction, size, scale, ellipsis, or the kind of characters. The two rows with
  // accents matter because a text of ASCII alone has equal UTF-8 and UTF-16 offsets, while "é"
  // takes two bytes and one unit.
  const Case cases[] = {
      {"styled runs, then one style",
       {InlineSpan::textSpan(u"", sans(size), {InlineSpan::textSpan(u"Hel", spaced)})},
       {plain(u"Hello")}},
      {"centred in a width, then left", {plain(u"Hello"), TextAlign::center, {}, 200, 200}, {plain(u"Hel")}},
      {"wrapped to two lines, then unbounded",
       {plain(u"Hello Hello Hello"), TextAlign::left, 2, 0, helloWidth * 1.5},
       {plain(u"Hello Hello")}},
      {"unbounded, then wrapped",
       {plain(u"Hello")},
       {plain(u"Hello Hello Hello"), TextAlign::right, {}, 0, helloWidth}},
      {"right to left, then left to right",
       {plain(u"Hello"), TextAlign::start, {}, 0, 300, TextDirection::rtl},
       {plain(u"Hello, Hello!")}},
      {"one style, then a larger one", {plain(u"Hello")}, {plain(u"Hello", 30)}},
      {"one style, then the same at twice the scale",
       {plain(u"Hello")},
       {plain(u"Hello"), TextAlign::left, {}, 0, std::numeric_limits<double>::infinity(), TextDirection::ltr, {}, 2}},
      {"cut with an ellipsis, then whole",
       {plain(u"Hello Hello Hello"), TextAlign::left, 1, 0, helloWidth * 1.5, TextDirection::ltr, u"\u2026"},
       {plain(u"Hello Hello")}},
      {"non-ASCII, then ASCII", {plain(u"H\u00e9llo w\u00f6rld \u20ac")}, {plain(u"Hello world")}},
      {"ASCII, then non-ASCII", {plain(u"Hello world")}, {plain(u"H\u00e9llo w\u00f6rld \u20ac")}},
      {"a placeholder, then text",
       {InlineSpan::textSpan(u"He", sans(size), {InlineSpan::placeholderSpan({30, 10}), InlineSpan::textSpan(u"llo")})},
       {plain(u"Hello")}},
  };
  // Sets every field, defaults included, so that a setting of the first text can't linger merely
  // because the second didn't mention it.
  const auto apply = [](TextPainter& tp, const Setup& s) {
    tp.setText(s.text);
    tp.setTextAlign(s.align);
    tp.setMaxLines(s.maxLines);
    tp.setTextDirection(s.direction);
    tp.setEllipsis(s.ellipsis);
    tp.setTextScaleFactor(s.scale);
    tp.layout(s.minWidth, s.maxWidth);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPainter changed, fresh;
    apply(changed, c.from);
    // The former text's break iterators are made, to be given the new text.
    changed.getWordBoundary({1});
    changed.getOffsetAfter(0);
    apply(changed, c.to);
    // The new painter gets the second setup alone and so serves as the expected result.
    apply(fresh, c.to);
    // Compared exactly and without a tolerance, as both painters do the same sums on the same
    // input.
    EXPECT_EQ(changed.width(), fresh.width());
    EXPECT_EQ(changed.height(), fresh.height());
    EXPECT_EQ(changed.minIntrinsicWidth(), fresh.minIntrinsicWidth());
    EXPECT_EQ(changed.maxIntrinsicWidth(), fresh.maxIntrinsicWidth());
    EXPECT_EQ(changed.didExceedMaxLines(), fresh.didExceedMaxLines());
    const auto a = changed.computeLineMetrics(), b = fresh.computeLineMetrics();
    // Stops on a different number of lines, since the loop below indexes both lists.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].width, b[i].width);
      EXPECT_EQ(a[i].left, b[i].left);
      EXPECT_EQ(a[i].baseline, b[i].baseline);
      EXPECT_EQ(a[i].startOffset, b[i].startOffset);
      EXPECT_EQ(a[i].endOffset, b[i].endOffset);
    }
    const auto length = static_cast<int64_t>(fresh.text()->toPlainText().size());
    EXPECT_EQ(changed.getBoxesForSelection({0, length}), fresh.getBoxesForSelection({0, length}));
    // Includes the length itself, so the position after the last character is checked too.
    for (int64_t at = 0; at <= length; ++at) {
      EXPECT_EQ(changed.getWordBoundary({at}), fresh.getWordBoundary({at})) << at;
      EXPECT_EQ(changed.getOffsetAfter(at), fresh.getOffsetAfter(at)) << at;
      EXPECT_EQ(changed.getOffsetForCaret({at}), fresh.getOffsetForCaret({at})) << at;
    }
    const Surface x = paintOnSurface(changed, 320, 80, {4, 4}), y = paintOnSurface(fresh, 320, 80, {4, 4});
    // Cairo may hold back drawing, so both surfaces are flushed before their bytes are read
    // directly.
    x.flush();
    y.flush();
    bool same = true;
    // Compares 320 pixels of 4 bytes in each row and steps by the stride, so padding at the end of
    // a row is left out.
    for (int row = 0; row < 80 && same; ++row)
      same =
          std::equal(x.data() + row * x.stride(), x.data() + row * x.stride() + 320 * 4, y.data() + row * y.stride());
    EXPECT_TRUE(same) << "the pixels differ";
  }
}

TEST_F(ParagraphTest, MaxLinesWithoutEllipsisHidesTheRest) {
  TextPainter tp = painter(u"Hello\nHello\nHello");
  tp.setMaxLines(2);
  tp.layout();
  EXPECT_TRUE(tp.didExceedMaxLines());
  // ASSERT keeps the index below within the list.
  ASSERT_EQ(tp.computeLineMetrics().size(), 2u);
  EXPECT_TRUE(tp.computeLineMetrics()[0].hardBreak);
  EXPECT_NEAR(tp.height(), 2 * (ascender + descender) * size, tolerance);
  // The third line starts at 2 × 6 = 12 and ends at 17. It isn't shown, so selecting it gives no
  // boxes.
  EXPECT_TRUE(tp.getBoxesForSelection({12, 17}).empty());
}

TEST_F(ParagraphTest, AlignmentWithinTheMinimumWidth) {
  struct Case {
    TextAlign align;
    TextDirection dir;
    double left;
  };
  // The room left beside the text once the line is widened to 200: all of it lies to the left when
  // aligned right, half of it when centred.
  const double slack = 200 - helloWidth;
  // The last two rows show that start and end follow the direction: in a right-to-left text start
  // is the right edge and end the left one.
  for (const Case c :
       {Case{TextAlign::left, TextDirection::ltr, 0}, Case{TextAlign::center, TextDirection::ltr, slack / 2},
        Case{TextAlign::right, TextDirection::ltr, slack}, Case{TextAlign::start, TextDirection::rtl, slack},
        Case{TextAlign::end, TextDirection::rtl, 0}}) {
    TextPainter tp = painter(u"Hello");
    tp.setTextAlign(c.align);
    tp.setTextDirection(c.dir);
    // The text is narrower than 200, so the minimum sets the width and the alignment has room to
    // act.
    tp.layout(200, 300);
    EXPECT_EQ(tp.width(), 200);
    EXPECT_NEAR(tp.computeLineMetrics()[0].left, c.left, tolerance) << static_cast<int>(c.align);
    const auto boxes = tp.getBoxesForSelection({0, 5});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].left, c.left, tolerance);
  }
}

TEST_F(ParagraphTest, MixedDirectionBoxes) {
  TextPainter tp = painter(u"abc \u05E9\u05DC\u05D5\u05DD", size);  // Latin, then Hebrew
  tp.setTextDirection(TextDirection::rtl);
  tp.layout();
  // Four units of Latin with its space and four Hebrew letters make 8. The selection falls into
  // several boxes, as the two directions are laid out as separate runs.
  const auto boxes = tp.getBoxesForSelection({0, 8});
  double covered = 0;
  bool rtlRun = false;
  for (const TextBox& b : boxes) covered += b.right - b.left;
  for (const TextBox& b : tp.getBoxesForSelection({4, 8})) rtlRun = rtlRun || b.direction == TextDirection::rtl;
  // The boxes must add up to the line's width, so they neither overlap nor leave gaps.
  EXPECT_NEAR(covered, tp.computeLineMetrics()[0].width, tolerance);
  EXPECT_TRUE(rtlRun);
  // Offsets after the Hebrew word's first letter lie to its left in an RTL line.
  EXPECT_LT(tp.getOffsetForCaret({6}).dx, tp.getOffsetForCaret({5}).dx);
}

TEST_F(ParagraphTest, IntrinsicWidthsAndStyledSpans) {
  TextPainter tp = painter(u"Hello Hello lo");
  tp.layout();
  // The narrowest width that breaks no word is that of the longest word, "Hello".
  EXPECT_EQ(tp.minIntrinsicWidth(), std::ceil(helloWidth));
  // The widest is the whole text on one line: two "Hello", two spaces and "lo".
  EXPECT_EQ(tp.maxIntrinsicWidth(), std::ceil(2 * helloWidth + (advSpace * 2 + advL + advO) * size));

  // A child span doubles the size of its run and adds letter spacing.
  TextStyle big;
  big.fontSize = 40;
  big.letterSpacing = 3;
  // The inner span sets just size and spacing, and takes its family from the outer one.
  TextPainter spans(InlineSpan::textSpan(u"ab", sans(size), {InlineSpan::textSpan(u"ab", big)}));
  spans.layout();
  const auto lines = spans.computeLineMetrics();
  ASSERT_EQ(lines.size(), 1u);
  // Spacing follows each spaced letter; the line's very end may trim some.
  EXPECT_GE(lines[0].width, (advA + advB) * size + (advA + advB) * 40 + 3 - tolerance);
  EXPECT_LE(lines[0].width, (advA + advB) * size + (advA + advB) * 40 + 6 + tolerance);
  // The tallest run sets the line's ascent, here the one of size 40.
  EXPECT_NEAR(lines[0].ascent, ascender * 40, tolerance);
  // Offset 3 is after "ab" in the small size and "a" in the large one, with one spacing of 3
  // behind it.
  EXPECT_NEAR(spans.getOffsetForCaret({3}).dx, (advA + advB) * size + advA * 40 + 3, tolerance);

  TextStyle tall = sans(size);
  tall.height = 2;
  TextPainter lined(InlineSpan::textSpan(u"ab\nab", tall));
  lined.layout();
  // Two lines, each 2 × 20 high, make 80; the font's own ascent and descent no longer count.
  EXPECT_NEAR(lined.height(), 2 * 2 * size, tolerance);
}

TEST_F(ParagraphTest, PlaceholderTakesItsBox) {
  // A box 30 wide and 10 high whose baseline is 10 below its top, so it rests on the line's
  // baseline.
  PlaceholderDimensions dims{30, 10, PlaceholderAlignment::baseline, 10};
  TextPainter tp(
      InlineSpan::textSpan(u"a", sans(size), {InlineSpan::placeholderSpan(dims), InlineSpan::textSpan(u"b")}));
  tp.layout();
  const auto boxes = tp.inlinePlaceholderBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].left, advA * size, tolerance);
  EXPECT_NEAR(boxes[0].right, advA * size + 30, tolerance);
  // Sitting on the baseline: its bottom is the baseline.
  EXPECT_NEAR(boxes[0].bottom, ascender * size, tolerance);
  EXPECT_NEAR(boxes[0].top, ascender * size - 10, tolerance);
  // The placeholder counts as one unit of text: "a" is 0 to 1, the box 1 to 2, and "b" starts at
  // 2, right after the 30.
  EXPECT_NEAR(tp.getOffsetForCaret({2}).dx, advA * size + 30, tolerance);
}

TEST_F(ParagraphTest, PaintsInTheStyleColour) {
  TextStyle red = sans(40);
  red.color = 0xffff0000;
  TextPainter tp(InlineSpan::textSpan(u"HH", red));
  tp.layout();
  // Painted away from the corner, so that ink to the left of or above the text would be seen.
  const Surface s = paintOnSurface(tp, 200, 100, {50, 20});
  const Image img = Image::wrap(s);
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const Color p = img.pixelColor(x, y);
      // Untouched pixels are transparent and have no colour to compare.
      if (colorAlpha(p) == 0) continue;
      // Pixels on the edge of a letter may be partly transparent, but their colour has to be pure
      // red all the same.
      EXPECT_EQ(p & 0x00ffffff, 0xff0000u);
      // One pixel more on the right and at the bottom leaves room for smoothed edges and the
      // fractional height.
      const bool inBox = x >= 50 && x < 50 + tp.width() + 1 && y >= 20 && y < 20 + tp.height() + 1;
      (inBox ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  // The H's cap height spans the middle of the line: its stems are solid there.
  bool solid = false;
  // The row is ten pixels above the baseline: 20 for where the text was painted, plus the ascent,
  // minus 10.
  for (int x = 50; x < 70; ++x)
    solid = solid || colorAlpha(img.pixelColor(x, 20 + static_cast<int>(ascender * 40) - 10)) == 255;
  EXPECT_TRUE(solid);
}

// The same text laid out by Pango with every style field as an attribute
// over the whole text, on the collection's context, painted at `at`.
Surface attributedReference(const std::u16string& text, const TextStyle& s, int width, int height, Offset at) {
  // Pango's attribute ranges are in UTF-8 bytes, so the converted text's size is what marks the
  // whole text below.
  const std::string utf8 = utf16ToUtf8(text);
  PangoLayout* layout = pango_layout_new(FontCollection::current().sharedContext(false));
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoAttrList* list = pango_attr_list_new();
  // Stretches an attribute over the whole text. The list takes ownership on insertion, so the
  // attributes aren't freed here.
  const auto add = [&](PangoAttribute* a) {
    a->start_index = 0;
    a->end_index = static_cast<guint>(utf8.size());
    pango_attr_list_insert(list, a);
  };
  PangoFontDescription* font = pango_font_description_new();
  // Family, size and colour are dereferenced without a check, so the style passed in must have
  // them set.
  pango_font_description_set_family(font, s.fontFamily->c_str());
  // An absolute size is in device units, not points, so 18 means 18 pixels whatever the
  // resolution.
  pango_font_description_set_absolute_size(font, *s.fontSize * PANGO_SCALE);
  pango_font_description_set_weight(
      font, static_cast<PangoWeight>(static_cast<int>(s.fontWeight.value_or(FontWeight::normal))));
  add(pango_attr_font_desc_new(font));
  pango_font_description_free(font);
  const Color c = *s.color;
  // Pango's channels have 16 bits: 255 × 257 is 65535, so the full range maps exactly.
  add(pango_attr_foreground_new(colorRed(c) * 257, colorGreen(c) * 257, colorBlue(c) * 257));
  // Kept at 1 or more, the least that this call takes, so a clear colour is still passed on as
  // one.
  add(pango_attr_foreground_alpha_new(std::max(1u, colorAlpha(c) * 257)));
  // Lengths are in Pango units, 1024 to the pixel: a spacing of 0.25 becomes 256.
  if (s.letterSpacing)
    add(pango_attr_letter_spacing_new(static_cast<int>(std::lround(*s.letterSpacing * PANGO_SCALE))));
  if (s.height)
    add(pango_attr_line_height_new_absolute(static_cast<int>(std::lround(*s.height * *s.fontSize * PANGO_SCALE))));
  pango_layout_set_attributes(layout, list);
  // The layout holds a reference of its own by now, so this one can be given up.
  pango_attr_list_unref(list);
  const Surface surface = Surface::make(width, height);
  cairo_t* cr = cairo_create(surface.raw());
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, at.dx, at.dy);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  g_object_unref(layout);
  surface.flush();
  return surface;
}

// A text of one style takes its font from the layout and its colour from
// the painter's source; it must show what Pango shows with every field of
// the style as an attribute.
TEST_F(ParagraphTest, OneStyleTextDrawsAsWithEveryFieldAnAttribute) {
  // The fields that vary between cases; family and size are the same for all.
  struct Case {
    const char16_t* text;
    Color color;
    FontWeight weight;
    std::optional<double> letterSpacing, height;
  };
  // The rows mix opaque, half-clear and fully clear colours, two weights, fractional spacing, line
  // heights and a hard break, as each may take another way through the painter.
  const Case cases[] = {
      {u"Hello, wide world", 0xffff0000, FontWeight::normal, std::nullopt, std::nullopt},
      {u"Half ink", 0x80204060, FontWeight::w700, std::nullopt, std::nullopt},
      {u"Spaced and tall", 0xff000000, FontWeight::normal, 0.25, 20.0 / 14},
      {u"Two\nlines", 0xff102030, FontWeight::normal, 0.5, 1.5},
      {u"Clear", 0x00ffffff, FontWeight::normal, std::nullopt, std::nullopt},  // alpha 0: Pango's least
  };
  for (const Case& c : cases) {
    TextStyle style = sans(18);
    style.color = c.color;
    style.fontWeight = c.weight;
    style.letterSpacing = c.letterSpacing;
    style.height = c.height;
    TextPainter tp(InlineSpan::textSpan(c.text, style));
    tp.layout();
    // Surface size and offset must be the same in both calls, as the pixels are compared one by
    // one.
    const Image ours = Image::wrap(paintOnSurface(tp, 240, 120, {7, 5}));
    const Image pango = Image::wrap(attributedReference(c.text, style, 240, 120, {7, 5}));
    int differing = 0, inked = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 240; ++x) {
        // Adds 1 for each pixel that differs, so a failure tells how far apart the pictures are.
        differing += ours.pixelColor(x, y) != pango.pixelColor(x, y);
        inked += ours.pixelColor(x, y) != 0;
      }
    EXPECT_EQ(differing, 0) << "text " << utf16ToUtf8(c.text);
    // Two empty pictures would also be equal, so a visible colour must leave some ink; the clear
    // one can't.
    if (colorAlpha(c.color) > 0) {
      EXPECT_GT(inked, 50) << "text " << utf16ToUtf8(c.text);
    }
  }
}

// A style without a colour takes the colour given at paint (black unless
// given), decorations included; a run with its own colour keeps it.
TEST_F(ParagraphTest, RunsWithoutAColourTakeThePaintColour) {
  TextStyle plain = sans(40);
  plain.decoration = TextDecoration{TextDecoration::underline};
  TextStyle red = sans(40);
  red.color = 0xffff0000;
  // The root has no text and just hands its style down. The first "HH" sets nothing, so it has the
  // underline but no colour, and the second adds red.
  TextPainter tp(InlineSpan::textSpan(u"", plain, {InlineSpan::textSpan(u"HH", {}), InlineSpan::textSpan(u"HH", red)}));
  tp.layout();
  // The x where the second run starts, which splits the picture between the two colours.
  const double split = tp.getOffsetForCaret({2}).dx;
  for (const std::optional<Color> ink : {std::optional<Color>(), std::optional<Color>(0xff00ff00)}) {
    const Surface s = Surface::make(200, 60);
    Canvas c(s);
    // Calls paint both with and without a colour, so that the default argument is tested as such.
    ink ? tp.paint(c, {0, 0}, *ink) : tp.paint(c, {0, 0});
    const Image img = Image::wrap(s);
    int unset = 0, own = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        const Color p = img.pixelColor(x, y);
        if (colorAlpha(p) == 0) continue;
        // Leaves out a pixel on either side of the border, where smoothing can mix both colours.
        const bool left = x<split - 1, right = x> split + 1;
        if (left) {
          // Without a given colour the expected one is black; alpha is masked off because of the
          // smoothed edges.
          EXPECT_EQ(p & 0x00ffffff, ink.value_or(0xff000000) & 0x00ffffff) << x << ", " << y;
        } else if (right) {
          EXPECT_EQ(p & 0x00ffffff, 0xff0000u) << x << ", " << y;
        }
        unset += left, own += right;
      }
    // Makes sure that both halves had pixels to check, for the loop passes over an empty picture.
    EXPECT_GT(unset, 200);
    EXPECT_GT(own, 200);
  }
}

TEST_F(ParagraphTest, BadArguments) {
  TextPainter tp;
  // A painter without a text can't be laid out.
  EXPECT_THROW(tp.layout(), StateError);
  tp.setText(InlineSpan::textSpan(u"x"));
  EXPECT_THROW(tp.layout(10, 5), ArgumentError);
  // The failed layout must not leave a half-made result behind, so asking for the width still
  // throws.
  EXPECT_THROW(tp.width(), StateError);
  tp.setMaxLines(0);
  // A limit of 0 is accepted when set and refused at layout.
  EXPECT_THROW(tp.layout(), ArgumentError);
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

TEST(TextStyle, MergeCompareAndHash) {
  TextStyle a;
  a.fontSize = 12;
  a.color = 0xff000000;
  // Fields set in the argument win and unset ones keep a's value, so b has both the size 12 and
  // the bold weight.
  TextStyle b = a.merge(TextStyle{.fontWeight = FontWeight::bold});
  EXPECT_EQ(b.fontSize, 12);
  EXPECT_EQ(b.fontWeight, FontWeight::bold);
  EXPECT_EQ(a.compareTo(a), RenderComparison::identical);
  // A change of weight can alter glyph widths, so it calls for a new layout, while the colour
  // below calls just for painting.
  EXPECT_EQ(a.compareTo(b), RenderComparison::layout);
  TextStyle c = a;
  c.color = 0xffff0000;
  EXPECT_EQ(a.compareTo(c), RenderComparison::paint);
  // Equal styles must have equal hashes, even when they are separate objects.
  EXPECT_EQ(std::hash<TextStyle>()(a), std::hash<TextStyle>()(TextStyle(a)));
  EXPECT_NE(std::hash<TextStyle>()(a), std::hash<TextStyle>()(c));
}

TEST_F(ParagraphTest, UnderlineIsPaintedBelowTheBaseline) {
  TextStyle s = sans(size);
  s.decoration = TextDecoration{TextDecoration::underline};
  // Differs from the letters' colour, so blue pixels can come from nothing but the line.
  s.decorationColor = 0xff0000ff;
  TextPainter underlined(InlineSpan::textSpan(u"oooo", s));
  underlined.layout();
  const Surface surface = paintOnSurface(underlined, 100, 40, {0, 0});
  // Somewhere between the baseline and the line's bottom a row is blue.
  bool blueRow = false;
  // Rounded down to a whole row, so the scan starts at the baseline or just above it.
  const int baseline = static_cast<int>(underlined.computeDistanceToActualBaseline(TextBaseline::alphabetic));
  // Looks down one column for a fully opaque blue pixel and stops at the first, so the line's
  // exact place and thickness stay open.
  for (int y = baseline; y < static_cast<int>(underlined.height()) && !blueRow; ++y)
    blueRow = Image::wrap(surface).pixelColor(20, y) == 0xff0000ffu;
  EXPECT_TRUE(blueRow);
}

}  // namespace
}  // namespace tk
