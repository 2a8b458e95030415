// The text shape's line layout: runs and line properties of a line, spans,
// tab stops and glyph-metrics boxes, fixed-pitch measuring, line layouts
// with their rows and caret positions, and the counters they raise.
#include "kestrel/src/families/styledtext/text_shape.h"
#include "tests/kestrel/src/families/styledtext/styled_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

// Stands for a line that is not wrapped, both as an argument and as a result.
constexpr double kInf = std::numeric_limits<double>::infinity();

class TextShapeTest : public ::testing::Test {
 protected:
  tk::Engine engine_{{}, tk::ClockMode::fake};
  // Must follow the engine it is built from; members are destroyed in reverse order, so the scope
  // ends while the engine still exists.
  tk::Engine::Scope scope_{engine_};
  // Liberation Mono advances 1229/2048 em: 8 px per character at this size.
  const TextStylePtr mono_ = styleOf("Liberation Mono", 8 * 2048.0 / 1229);
  // The proportional counterpart, for cases where no single advance fits every character.
  const TextStylePtr sans_ = styleOf("Liberation Sans", 16);

  // The edit runs after the defaults are set, so a test can replace any of them, the text and size
  // included; without one the config stays as it is here.
  TextShapePtr shapeOf(std::u16string text, const std::function<void(TextShapeConfig&)>& edit = {}) const {
    TextShapeConfig c;
    c.text = std::make_shared<const std::u16string>(std::move(text));
    c.defaultStyle = mono_;
    c.size = {400, 300};
    if (edit) edit(c);
    return std::make_shared<TextShape>(std::move(c));
  }
  static StyledTextCounters& counters() { return StyledTextCounters::current(); }
  static std::vector<double> widths(const TabExpandedLine& line) {
    std::vector<double> out;
    for (const auto& p : line.placeholders) out.push_back(p.width);
    return out;
  }
  // The order matters: the styled span of the line is built first, and its tabs and glyph-metrics
  // ranges are then replaced by boxes.
  TabExpandedLine expanded(const TextShape& shape, int64_t line) const {
    return shape.expandTabStops(shape.buildLineTextSpanFromState(shape.lines()[line], line), line);
  }
};

TEST_F(TextShapeTest, NextTabStopTable) {
  using Stops = std::optional<std::vector<int64_t>>;
  struct Case {
    Stops stops;
    // x is where the text before the tab ends, w the default tab width, next the expected stop.
    // Where the stops give an interval, w plays no part: 100 - 40 = 60 leads from 130 to 160. With
    // the single stop at 40 it is w that repeats, so 50 leads to 40 + 32 = 72.
    double x, w, next;
  };
  const Case cases[] = {
      {std::nullopt, 16.01, 32, 32},                                     // two letters of 8 px, then a tab
      {std::nullopt, 32.01, 32, 64},                                     // a tab right on a stop moves on
      {Stops{{40, 100}}, 30, 32, 40}, {Stops{{40, 100}}, 130, 32, 160},  // repeats every 60 past the last stop
      {Stops{{40}}, 50, 32, 72},                                         // one stop repeats every w
      {Stops{{40, 40}}, 50, 32, 40},                                     // no interval: the last stop
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextShape::nextTabStop(c.stops, c.x, c.w), c.next) << c.x;
}

TEST_F(TextShapeTest, MonospacedStyleHasItsAdvanceAndAProportionalOneNone) {
  // The result is optional and is dereferenced right after, so a missing advance has to stop the
  // test.
  ASSERT_TRUE(TextShape::fixedPitchAdvance(*mono_));
  EXPECT_NEAR(*TextShape::fixedPitchAdvance(*mono_), 8, 0.01);
  EXPECT_EQ(TextShape::fixedPitchAdvance(*sans_), std::nullopt);
  // Three characters of 8 pixels; the tolerance is the 0.01 of a single advance, three times over.
  EXPECT_NEAR(*TextShape::fixedPitchWidth(u"abc", *mono_), 24, 0.03);
  // A tab always needs real measuring.
  EXPECT_EQ(TextShape::fixedPitchWidth(u"a\tb", *mono_), std::nullopt);
}

TEST_F(TextShapeTest, TabsBecomeBoxesUpToTheNextStop) {
  const TextShapePtr shape = shapeOf(u"ab\tc\nabcd\tx\n\t\t");
  // The measured advance is used rather than a flat 8, so the tight tolerances below are not upset
  // by rounding in the font size.
  const double a = *TextShape::fixedPitchAdvance(*mono_);
  EXPECT_NEAR(shape->tabStopWidth(), 4 * a, 1e-9);
  // Stops lie every four advances. "ab" ends at 2, which leaves a box of 2; "abcd" ends right on
  // the stop at 4 and moves on to 8, a box of 4; two leading tabs fill 0 to 4 and 4 to 8.
  const struct {
    int64_t line;
    std::vector<double> widths;
  } cases[] = {{0, {2 * a}}, {1, {4 * a}}, {2, {4 * a, 4 * a}}};
  for (const auto& c : cases) {
    const TabExpandedLine line = expanded(*shape, c.line);
    ASSERT_EQ(line.placeholders.size(), c.widths.size()) << c.line;
    for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_NEAR(line.placeholders[i].width, c.widths[i], 1e-6);
    // One box per tab: the line's offsets stay those of its text.
    EXPECT_EQ(line.span.toPlainText().size(), shape->lines()[c.line].size());
  }
}

TEST_F(TextShapeTest, ATabNeverMovesBack) {
  // Seven letters end at 56, past the last of two equal stops.
  const TextShapePtr shape = shapeOf(u"abcdefg\tx", [](TextShapeConfig& c) { c.tabStops = {{40, 40}}; });
  // The stop found is 40 while the text already ends at 56, so the difference of -16 has to become
  // a box of width 0.
  EXPECT_EQ(widths(expanded(*shape, 0)), std::vector<double>{0});
}

TEST_F(TextShapeTest, HugeTabWidthsAreMeasuredOnAFewSpaces) {
  const TextShapePtr wide = shapeOf(u"\t", [this](TextShapeConfig& c) {
    // The proportional font has no fixed advance to multiply, so the width of a space must come
    // from real measuring.
    c.defaultStyle = sans_;
    c.tabs = 1'000'000;
  });
  const double space = TextShape::measureRun(std::u16string(64, u' '), *sans_) / 64;
  // The result is checked to 0.001 over a million spaces, so the shape's own width of a space must
  // agree with the average taken here to about a billionth of a pixel.
  EXPECT_NEAR(wide->tabStopWidth(), 1'000'000 * space, 1e-3);
}

TEST_F(TextShapeTest, GlyphMetricsRangesBecomeOneBoxPerCharacter) {
  const TextShapePtr shape =
      shapeOf(u"a\nxyzw", [this](TextShapeConfig& c) { c.editingState = stateOf({run(3, 6, mono_, 12.0)}); });
  const TabExpandedLine line = expanded(*shape, 1);
  EXPECT_EQ(widths(line), (std::vector<double>{12, 12, 12}));
  for (const auto& p : line.placeholders) {
    EXPECT_EQ(p.alignment, tk::PlaceholderAlignment::baseline);
    EXPECT_EQ(p.height, 0);
  }
  // Each box reads as one object replacement character, so the line keeps its four characters and
  // its offsets.
  EXPECT_EQ(line.span.toPlainText(), u"x\uFFFC\uFFFC\uFFFC");
  // A line without tabs and metrics keeps its span.
  const tk::InlineSpan plain = shape->buildLineTextSpanFromState(u"a", 0);
  const TabExpandedLine same = shape->expandTabStops(plain, 0);
  EXPECT_TRUE(same.placeholders.empty());
  EXPECT_EQ(same.span, plain);
}

TEST_F(TextShapeTest, LineSpanClipsRunsAndFillsGapsWithTheDefaultStyle) {
  const TextStylePtr red = styleOf("Liberation Mono", 13, 0xFFFF0000);
  const TextShapePtr shape = shapeOf(u"abc\ndefgh", [&](TextShapeConfig& c) {
    c.editingState = stateOf({run(2, 6, red)});  // "c\nde"
  });
  std::vector<StyledRun> runs;
  // The default style is passed as the one to start from, and the pieces are collected in the
  // vector in text order.
  TextShape::flattenSpan(shape->buildLineTextSpanFromState(u"defgh", 1), *mono_, runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, u"de");
  EXPECT_EQ(runs[0].style.color, 0xFFFF0000);
  EXPECT_EQ(runs[1].text, u"fgh");
  EXPECT_EQ(runs[1].style, *mono_);
}

TEST_F(TextShapeTest, RunsOnALineAlikeByBisectionAndByBuckets) {
  const std::u16string text = u"aaaa\nbbbb\ncccc\ndddd";
  const std::vector<StyleRangePtr> ascending = {run(0, 2, mono_), run(3, 7, mono_), run(12, 19, mono_)};
  // Out of order: the buckets serve.
  const std::vector<StyleRangePtr> unordered = {ascending[2], ascending[0], ascending[1]};
  const TextShapePtr a = shapeOf(text, [&](TextShapeConfig& c) { c.editingState = stateOf(ascending); });
  const TextShapePtr b = shapeOf(text, [&](TextShapeConfig& c) { c.editingState = stateOf(unordered); });
  const std::vector<std::vector<int64_t>> expected = {{0, 3}, {3}, {12}, {12}};
  for (const TextShapePtr& shape : {a, b}) {
    for (int64_t line = 0; line < 4; ++line) {
      std::vector<int64_t> starts;
      for (const StyleRangePtr& r : shape->runsOnLine(line)) starts.push_back(r->start);
      EXPECT_EQ(starts, expected[line]) << line;
    }
    // Line numbers outside the text give an empty list instead of failing, on either side of the
    // range.
    EXPECT_TRUE(shape->runsOnLine(-1).empty());
    EXPECT_TRUE(shape->runsOnLine(4).empty());
  }
}

TEST_F(TextShapeTest, LinePropertiesComeFromTheLineThenTheWidget) {
  auto right = std::make_shared<LineProperties>();
  right->alignment = 0x20000;  // SWT.RIGHT
  right->wrapIndent = 30;
  right->verticalIndent = 6;
  auto justified = std::make_shared<LineProperties>();
  justified->justify = true;
  const TextShapePtr shape = shapeOf(u"a\nb\nc\nd", [&](TextShapeConfig& c) {
    c.lineProperties.indent = 10;
    c.lineProperties.alignment = 0x1000000;  // SWT.CENTER
    c.editingState = stateOf({}, {{0, right}, {1, justified}});
  });
  const LinePropsPtr first = shape->linePropsFor(0);
  EXPECT_EQ(first->align, tk::TextAlign::right);
  EXPECT_EQ(first->indent, 10);
  EXPECT_EQ(first->wrapIndent, 30);
  // With an indent of 10 and a wrap indent of 30, the line is laid out with 30.
  EXPECT_EQ(first->layoutIndent, 30);
  EXPECT_EQ(first->vIndent, 6);
  EXPECT_EQ(shape->linePropsFor(1)->align, tk::TextAlign::justify);
  EXPECT_EQ(shape->linePropsFor(2)->align, tk::TextAlign::center);
  EXPECT_EQ(shape->linePropsFor(2)->vIndent, 0);
  // Lines without an entry share one record.
  EXPECT_EQ(shape->linePropsFor(2), shape->linePropsFor(3));
  // Compared by value, not by pointer: a line out of range gets the widget's properties, in
  // whichever record.
  EXPECT_EQ(*shape->linePropsFor(-5), *shape->linePropsFor(2));
}

TEST_F(TextShapeTest, AWrappedLineRecordsWhereItsRowsEnd) {
  const TextShapePtr shape = shapeOf(u"aaa bbb ccc\nabc", [](TextShapeConfig& c) {
    c.wordWrap = true;
    c.size = {8 * 4.5, 100};  // four letters and a bit
  });
  const LineLayoutPtr wrapped = shape->measuredLineNow(0, shape->lines()[0], false);
  ASSERT_EQ(wrapped->rows.size(), 3u);
  // The rows are "aaa ", "bbb " and "ccc", each break space staying with the row before it. Only
  // the ends between rows are kept, so three rows give two entries and the end of the line is not
  // among them.
  EXPECT_EQ(wrapped->rowEnds, (std::vector<int64_t>{4, 8}));
  const LineLayoutPtr one = shape->measuredLineNow(1, shape->lines()[1], false);
  EXPECT_EQ(one->rows.size(), 1u);
  // A line that fits on one row has no inner row end to record.
  EXPECT_TRUE(one->rowEnds.empty());
}

TEST_F(TextShapeTest, CaretPositionsOfAMonospacedLine) {
  const TextShapePtr shape = shapeOf(u"abc");
  // The last argument asks for caret positions; without it a layout may come back with none.
  const LineLayoutPtr line = shape->measuredLineNow(0, u"abc", true);
  ASSERT_TRUE(line->caretXs);
  ASSERT_EQ(line->caretXs->size(), 4u);
  // Three letters have four caret positions, one before each letter and one after the last: 0, 8,
  // 16 and 24.
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR((*line->caretXs)[j], 8.0 * static_cast<double>(j), 0.05) << j;
  EXPECT_NEAR(line->width, 24, 1);
}

TEST_F(TextShapeTest, LayoutsAreCountedAndSharedAcrossShapes) {
  const TextShapePtr first = shapeOf(u"one\ntwo");
  // Nothing is cached yet, so this counts as one miss and one layout.
  first->measuredLineNow(0, u"one", false);
  EXPECT_EQ(counters().linesLaidOut, 1);
  EXPECT_EQ(counters().lineKeyMisses, 1);
  // A second widget with the same text finds the line in the layout cache.
  const TextShapePtr second = shapeOf(u"one\ntwo");
  // This shape has not memoised the line, so it asks the shared cache: one hit there, and no
  // further layout.
  const LineLayoutPtr found = second->measuredLineNow(0, u"one", false);
  EXPECT_EQ(counters().linesFromCache, 1);
  EXPECT_EQ(counters().linesLaidOut, 1);
  // Caret positions not there yet: laid out again, the same record filled.
  EXPECT_EQ(second->measuredLineNow(0, u"one", true), found);
  EXPECT_EQ(counters().lineCaretMisses, 1);
  EXPECT_EQ(counters().linesLaidOut, 2);
  // Read through the pointer obtained earlier, which shows that the positions were added to the
  // shared record and not to a copy.
  EXPECT_TRUE(found->caretXs);
  // Memoised in the shape: no cache lookup at all.
  second->measuredLineNow(0, u"one", true);
  EXPECT_EQ(counters().linesFromCache, 1);
}

TEST_F(TextShapeTest, PaintedLinesComeFromTheCacheAndRightToLeftShapesNeverMeasureWithThem) {
  const TextShapePtr ltr = shapeOf(u"abc");
  // This painter is the only one the counts below allow for, so it is built before anything is
  // measured.
  const LinePainter painter = ltr->layoutLine(u"abc", 0, tk::TextAlign::left, kInf);
  EXPECT_EQ(ltr->layoutLine(u"abc", 0, tk::TextAlign::left, kInf), painter);
  EXPECT_EQ(counters().textPaintersBuilt, 1);
  // The left-to-right shape measures with the painter it already has, so no line is laid out.
  ltr->lineLayout(u"abc", 0, tk::TextAlign::left, false, kInf, nullptr, true);
  EXPECT_EQ(counters().linesLaidOut, 0);

  const TextShapePtr rtl = shapeOf(u"xyz", [](TextShapeConfig& c) { c.textDirection = tk::TextDirection::rtl; });
  // The right-to-left shape lays the line out instead, raising that count to 1 while the painter
  // count stays at 1.
  rtl->lineLayout(u"xyz", 0, tk::TextAlign::left, false, kInf, nullptr, true);
  EXPECT_EQ(counters().textPaintersBuilt, 1);
  EXPECT_EQ(counters().linesLaidOut, 1);
  // An RTL shape's painter of the same line is its own.
  const TextShapePtr rtlAbc = shapeOf(u"abc", [](TextShapeConfig& c) { c.textDirection = tk::TextDirection::rtl; });
  // Text, line, alignment and width are the same as for the first painter, so only the direction
  // can keep the two apart in the cache.
  EXPECT_NE(rtlAbc->layoutLine(u"abc", 0, tk::TextAlign::left, kInf), painter);
}

TEST_F(TextShapeTest, WrapWidthFollowsTheLayoutIndent) {
  const TextShapePtr wrapped = shapeOf(u"a", [](TextShapeConfig& c) {
    c.wordWrap = true;
    c.size = {200, 100};
    c.origin = {10, 4};
  });
  // The width less the origin and the indent: 200 - 10 - 30 = 160.
  EXPECT_DOUBLE_EQ(wrapped->lineMaxWidth(30), 160);
  // An indent of 190 leaves 200 - 10 - 190 = 0 pixels. With no room to wrap in, the line is
  // treated as unwrapped, like those of a shape without word wrap.
  EXPECT_EQ(wrapped->lineMaxWidth(190), kInf);
  EXPECT_EQ(shapeOf(u"a")->lineMaxWidth(0), kInf);
}

TEST_F(TextShapeTest, AdvanceTakesTheBaseHeightAndTheLinesSpacing) {
  const TextShapePtr shape = shapeOf(u"a\nb", [](TextShapeConfig& c) {
    c.hostLineHeight = 17;
    c.lineSpacing = 2;
    c.lineSpacings = {{5}};
  });
  EXPECT_FALSE(shape->uniformRowConditions());
  // The row height of 10 is raised to the host's 17, and the line's own 5 is added.
  EXPECT_DOUBLE_EQ(shape->advance(10, 0), 22);  // the line's own spacing
  EXPECT_DOUBLE_EQ(shape->advance(20, 1), 22);  // past the list: the widget's
  EXPECT_DOUBLE_EQ(shape->advance(20), 22);
}

}  // namespace
}  // namespace kestrel
