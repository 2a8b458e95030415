/*
 * Draws text shapes and block selections onto in-memory surfaces, then checks the pixels together
 * with the lines, rows and selection rectangles that a shape records while drawing. A typical test
 * fills a config, builds a shape and hands it to the fixture's paint, and only afterwards reads
 * what was recorded, since the draw is what fills it. Layout and text measuring are queried
 * separately, to work out where on the surface to look. The scanning helpers reduce a surface to
 * columns or rows, so expectations are in whole pixels. The last test instead draws a whole table
 * of styles and compares it with one golden image per palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/src/families/styledtext/block_selection_shape.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "tests/kestrel/src/controls/golden_file.h"
#include "tests/kestrel/src/families/styledtext/text_shape_fixture.h"
#include "toolkit/views/headless_view.h"

namespace kestrel::testing {
namespace {

using PaintTest = TextShapeTest;

// The channels are compared one by one and alpha is ignored. Converting to int first keeps the
// differences signed, so it does not matter which colour is the larger. The tolerance is inclusive
// and leaves room for antialiased or blended pixels.
bool isColor(tk::Color c, tk::Color want, int tolerance = 40) {
  return std::abs(int(tk::colorRed(c)) - int(tk::colorRed(want))) <= tolerance &&
         std::abs(int(tk::colorGreen(c)) - int(tk::colorGreen(want))) <= tolerance &&
         std::abs(int(tk::colorBlue(c)) - int(tk::colorBlue(want))) <= tolerance;
}

// The first column in [x0, x1) of row y whose pixel passes, or -1.
template <class F>
int firstColumn(const tk::Surface& s, int y, int x0, int x1, F&& passes) {
  for (int x = x0; x < x1; ++x)
    if (passes(at(s, x, y))) return x;
  return -1;
}

// The first and last rows with ink in the columns [x0, x1).
std::pair<int, int> inkRows(const tk::Surface& s, int x0, int x1) {
  // Both stay -1 when no pixel is inked, so callers check the first row before comparing
  // positions.
  int first = -1, last = -1;
  for (int y = 0; y < s.height(); ++y)
    for (int x = x0; x < x1; ++x)
      if (inked(at(s, x, y))) {
        if (first < 0) first = y;
        last = y;
        // One inked pixel settles the row; the break leaves only the column loop, and the next row
        // is scanned as usual.
        break;
      }
  return {first, last};
}

TEST_F(PaintTest, PaintsTheLinesWithinTheClipAndEightyPixelsAroundIt) {
  std::u16string text;
  // The letters repeat only after 26 lines, so the 19 painted lines all differ in text. Lines with
  // equal text could share a cached painter, and the count of 19 below would no longer hold.
  for (int i = 0; i < 60; ++i) text += (i ? u"\nline " : u"line ") + std::u16string(1, char16_t(u'a' + i % 26));
  TextShapeConfig c = config(text);
  c.fixedLineHeight = true;
  c.hostLineHeight = 20;
  c.size = {320, 1200};
  const TextShapePtr s = shape(c);
  // Taken before the draw, because the paint count is checked as a difference while the painter
  // count covers just the last paint.
  const int64_t paints = StyledTextCounters::current().paints;

  paint(*s, 320, 1200, kPaper, tk::Rect::fromLTRB(0, 500, 320, 700));

  EXPECT_EQ(TextShape::debugPaintedLines(), (std::vector<int64_t>{21, 39}));
  const auto& rows = TextShape::debugPaintedRows();
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows.front(), (std::pair<int64_t, double>{21, 420}));
  EXPECT_EQ(rows.back(), (std::pair<int64_t, double>{39, 780}));
  EXPECT_EQ(StyledTextCounters::current().paints, paints + 1);
  EXPECT_EQ(StyledTextCounters::current().paintersInLastPaint, 19);

  // The painted lines come from the painted-line cache the second time.
  paint(*s, 320, 1200, kPaper, tk::Rect::fromLTRB(0, 500, 320, 700));
  EXPECT_EQ(StyledTextCounters::current().paintersInLastPaint, 0);
}

// Grown by 80 pixels, the clip starts at row 70, well below the single 14 pixel line at the top.
// The two lists are reached through static accessors, so entries left by an earlier paint would
// show up here too.
TEST_F(PaintTest, AShapeWithoutLinesInTheClipPaintsNone) {
  const TextShapePtr s = shape(config(u"one line"));
  paint(*s, 320, 200, kPaper, tk::Rect::fromLTRB(0, 150, 320, 200));
  EXPECT_TRUE(TextShape::debugPaintedLines().empty());
  EXPECT_TRUE(TextShape::debugPaintedRows().empty());
}

constexpr tk::Color green = 0xFF00AA00;

TEST_F(PaintTest, WrappedRowsStartAtTheWrapIndent) {
  const std::u16string text = u"wrapping words wrap onto rows of their own here";
  // A background over the whole text makes the start of a row a sharp vertical edge. Measuring
  // from ink instead would add the side bearing of whatever letter the row starts with.
  const TextStylePtr marked = styleWith(style(), [](tk::TextStyle& s) { s.backgroundColor = green; });
  TextShapeConfig c = config(text);
  c.wordWrap = true;
  c.size = {200, 100};
  c.editingState = editing({run({.start = 0, .end = int64_t(text.size()), .style = marked})},
                           {{0, lineProps({.indent = 10, .wrapIndent = 30})}});
  const TextShapePtr s = shape(c);
  const tk::Surface pixels = paint(*s, 200, 100);

  const LineLayoutPtr layout = s->measuredLineNow(0, s->lines()[0], false);
  // The second row is read by index next, so a layout that did not wrap has to stop the test here.
  ASSERT_GE(layout->rows.size(), 2u);
  const auto& second = layout->rows[1];
  // Above the glyphs, where only the background is.
  const int firstRowY = 2;
  // Baseline minus ascent is the top of the second row; two pixels further down is inside the
  // background and still above the letters.
  const int secondRowY = int(second.baseline - second.ascent) + 2;
  const auto isGreen = [](tk::Color p) { return isColor(p, green, 10); };
  // The origin is at x 0, so the expected columns are the plain indent of 10 and, in the next
  // check, the wrap indent of 30.
  EXPECT_EQ(firstColumn(pixels, firstRowY, 0, 200, isGreen), 10);
  EXPECT_EQ(firstColumn(pixels, secondRowY, 0, 200, isGreen), 30);
}

TEST_F(PaintTest, ASelectionOverThreeLinesCoversTheirBreaks) {
  // Lines: "zero" 0-4, "one two" 5-12, "three" 13-18, "four five" 19-28.
  const std::u16string text = u"zero\none two\nthree\nfour five\nsix";
  // Both modes must give the same five rectangles and differ only in how far the line breaks reach
  // to the right.
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full selection" : "to the break");
    TextShapeConfig c = config(text);
    c.fullSelection = full;
    // Offset 9 is the start of "two" (line start 5 plus 4) and 24 is just past "four " (line start
    // 19 plus 5). Giving the larger offset first shows that the direction of a selection does not
    // change what is painted.
    c.selection = SelectionInfo::fromRange(24, 9);  // backwards: "two" .. "four "
    const TextShapePtr s = shape(c);
    const tk::Surface pixels = paint(*s);

    const auto& rects = s->paintedSelectionRects;
    // In order: "two", its break, "three", its break, "four ". The last line has no break
    // rectangle because the selection ends inside it.
    ASSERT_EQ(rects.size(), 5u);  // run + break, run + break, run
    const LineTopsPtr tops = s->lineTops();
    EXPECT_EQ(rects[0].top, (*tops)[1]);
    EXPECT_GT(rects[0].left, 10.0);  // after "one "
    EXPECT_NEAR(rects[1].left, rects[0].right, 1.0);
    EXPECT_EQ(rects[2].left, 0);
    EXPECT_EQ(rects[2].top, (*tops)[2]);
    EXPECT_NEAR(rects[3].left, rects[2].right, 1.0);
    EXPECT_EQ(rects[4].left, 0);
    EXPECT_EQ(rects[4].top, (*tops)[3]);
    // The word "five" stays unselected, so the last rectangle must end before the line does.
    EXPECT_LT(rects[4].right, s->measuredLineNow(3, s->lines()[3], false)->width);
    // A selected break is as wide as one space in the default style; with full selection it
    // reaches the shape's right edge at 320 instead.
    const double space = TextShape::measureRun(u" ", *c.defaultStyle);
    for (const int k : {1, 3}) EXPECT_DOUBLE_EQ(rects[k].right, full ? 320 : rects[k].left + space);

    // The selected text is repainted in the selection's foreground.
    const tk::Rect three = rects[2];
    // The search stays within the rectangle of "three" because the paper is white as well. Inside
    // it the selection background covers the paper, so white there comes from the letters.
    bool white = false;
    for (int y = int(three.top); y < int(three.bottom); ++y)
      for (int x = int(three.left); x < int(three.right); ++x) white |= at(pixels, x, y) == 0xFFFFFFFF;
    EXPECT_TRUE(white);
    // No glyph stands on a line break, so its centre shows the bare selection background and a
    // tolerance of 2 is enough.
    const tk::Offset breakCentre = rects[3].center();
    EXPECT_TRUE(isColor(at(pixels, int(breakCentre.dx), int(breakCentre.dy)), SelectionInfo::kDefaultBackground, 2));
    // Nothing of line 0 is selected.
    EXPECT_EQ(firstColumn(pixels, int((*tops)[0] + 8), 0, 320,
                          [](tk::Color p) { return isColor(p, SelectionInfo::kDefaultBackground, 20); }),
              -1);
  }
}

TEST_F(PaintTest, ARisenRunIsPaintedHigherAndOnlyOnce) {
  // The letter H has a flat top and foot, and both halves hold the same letters, so their ink rows
  // can differ only by the rise.
  const std::u16string text = u"HHHHHHHH";
  TextShapeConfig c = config(text, style(20));
  c.origin = {0, 10};
  c.editingState = editing({run({.start = 4, .end = 8, .style = c.defaultStyle, .rise = 4})});
  const tk::Surface pixels = paint(*shape(c), 320, 60);

  // The scans stop one column short of the middle and resume one past it, so that antialiasing at
  // the seam is not counted for the wrong half.
  const int half = int(TextShape::measureRun(u"HHHH", *c.defaultStyle));
  const auto plain = inkRows(pixels, 0, half - 1);
  const auto risen = inkRows(pixels, half + 1, 2 * half);
  ASSERT_GE(plain.first, 0);
  // Rows count downwards, so a rise of 4 makes the row number smaller by 4. The top row shows that
  // the run moved, and the bottom row below shows that no unraised copy was painted as well.
  EXPECT_EQ(risen.first, plain.first - 4);
  // Where the risen run would have stood, nothing stays behind.
  EXPECT_EQ(risen.second, plain.second - 4);
}

TEST_F(PaintTest, BorderStylesStrokeDotsOrDashes) {
  constexpr tk::Color red = 0xFFFF0000;
  struct Case {
    int64_t borderStyle;
    int dash;
  };
  // Style 4 is expected to alternate one pixel on and one off, style 2 three on and three off.
  for (const Case k : {Case{4, 1}, Case{2, 3}}) {
    SCOPED_TRACE(k.borderStyle);
    const std::u16string text = u"MMMMMMMM";
    TextShapeConfig c = config(text, style(20));
    c.origin = {10, 10};
    c.editingState = editing(
        {run({.start = 0, .end = 8, .style = c.defaultStyle, .borderStyle = k.borderStyle, .borderColor = red})});
    const tk::Surface pixels = paint(*shape(c), 320, 60);

    const auto isRed = [](tk::Color p) { return isColor(p, red, 30); };
    // The text is black, so the first row holding a red pixel is the top edge of the border.
    int top = -1;
    for (int y = 0; y < 60 && top < 0; ++y)
      if (firstColumn(pixels, y, 0, 320, isRed) >= 0) top = y;
    ASSERT_GE(top, 0);
    // The lengths of the red runs and of the gaps between them along the top edge.
    std::vector<int> on, off;
    // Run-length counting: a change of colour opens a new entry and each further pixel extends it.
    // Paper left of the border is skipped because gaps count only once a dash exists. A row of two
    // paper, three red, three paper, three red and two paper pixels gives on {3, 3} and off {3,
    // 2}.
    bool wasRed = false;
    for (int x = 0; x < 320; ++x) {
      const bool r = isRed(at(pixels, x, top));
      if (r) {
        if (!wasRed) on.push_back(0);
        ++on.back();
      } else if (!on.empty()) {
        if (wasRed) off.push_back(0);
        ++off.back();
      }
      wasRed = r;
    }
    // With fewer dashes the loops below would compare almost nothing and pass without proving the
    // pattern.
    ASSERT_GE(on.size(), 4u);
    // The last dash may be cut by the corner.
    for (std::size_t i = 0; i + 1 < on.size(); ++i) EXPECT_EQ(on[i], k.dash) << "dash " << i;
    // The last entry is the paper right of the border, not a gap, and the one before it may touch
    // the cut dash, so both are left out.
    for (std::size_t i = 0; i + 2 < off.size(); ++i) EXPECT_EQ(off[i], k.dash) << "gap " << i;
  }
}

TEST_F(PaintTest, ABulletSitsBeforeTheIndentOrAtTheOriginWhenWider) {
  struct Case {
    int64_t indent;
    std::u16string bullet;
  };
  for (const Case& k : {Case{120, u"HH"}, Case{4, u"HHHHHHHH"}}) {
    SCOPED_TRACE(k.indent);
    // With no text on the line, the bullet is the only thing that can leave ink.
    TextShapeConfig c = config(u"");
    c.origin = {20, 4};
    c.editingState = editing({}, {{0, lineProps({.indent = k.indent, .bulletText = k.bullet})}});
    const tk::Surface pixels = paint(*shape(c), 320, 40);

    const double width = TextShape::measureRun(k.bullet, *c.defaultStyle);
    // The bullet ends 8 pixels before the indent, but never starts left of the origin. A bullet 20
    // wide at indent 120 starts at 20 + 120 - 20 - 8 = 112; one wider than its indent of 4 starts
    // at 20.
    const double want = 20 + std::max(double(k.indent) - width - 8, 0.0);
    // Starting at the surface width makes a bullet that is not painted at all fail the upper bound
    // below.
    int left = 320;
    for (int y = 0; y < 40; ++y) {
      const int x = firstColumn(pixels, y, 0, 320, inked);
      if (x >= 0) left = std::min(left, x);
    }
    EXPECT_GE(left, int(std::floor(want)));
    EXPECT_LE(left, int(want) + 2);  // the glyph's own side bearing
  }
}

TEST_F(PaintTest, ABlockSelectionIsFilledAtSixTenthsOpacity) {
  const BlockSelectionShape block(tk::Rect::fromLTWH(10, 10, 20, 20), 0xFFFF0000);
  const tk::Surface pixels = paint(block, 40, 40);
  // Red at 0.6 over white keeps the red channel at 255 and leaves 0.4 * 255 = 102, or 0x66, in
  // green and blue.
  EXPECT_TRUE(isColor(at(pixels, 15, 15), 0xFFFF6666, 2));
  EXPECT_EQ(at(pixels, 35, 35), kPaper);
  const BlockSelectionShape same(block.rect(), block.color());
  EXPECT_TRUE(block.paintsSameAs(block));
  // Equal rectangle and colour are not enough: a block is expected to paint the same only as
  // itself.
  EXPECT_FALSE(same.paintsSameAs(block));
}

// ---- the style table, in a light and a dark set of colours -------------------

struct Palette {
  // Becomes part of the golden's file name and of the test's name, so it must be unique and hold
  // only letters, digits or underscores.
  const char* name;
  // The palettes below are filled by position, so a colour added or moved here has to be added or
  // moved there too.
  tk::Color paper, ink, link, underline, strikeout, lineBackground, rangeBackground, border, selection, selectedInk;
};

// The parameter comes from WithParamInterface because TextShapeTest already derives from the gtest
// base class; TestWithParam would bring in a second one.
class StyleTableTest : public TextShapeTest, public ::testing::WithParamInterface<Palette> {};

TEST_P(StyleTableTest, MatchesItsGolden) {
  const Palette p = GetParam();
  const TextStylePtr base = style(12, p.ink);
  const auto with = [&](auto edit) {
    tk::TextStyle s = *base;
    edit(s);
    return std::make_shared<const tk::TextStyle>(s);
  };
  const auto underline = [&](tk::TextDecorationStyle d, std::optional<tk::Color> color = {}) {
    return with([&](tk::TextStyle& s) {
      s.decoration = tk::TextDecoration{tk::TextDecoration::underline};
      s.decorationStyle = d;
      // The text takes the decoration's colour as well, which is how the link gets its look.
      if (color) s.color = s.decorationColor = *color;
    });
  };

  // One line per decoration; offsets are counted below as the lines are added.
  std::u16string text;
  std::vector<StyleRangePtr> runs;
  std::map<int64_t, LinePropertiesPtr> lines;
  int64_t line = 0;
  // Returns the offset of the line's first character. The break goes in before that offset is
  // taken: the first line is 29 long, so the second starts at 30, after the break at 29. The
  // counter is one past the index of the line just added, hence the uses of line - 1.
  const auto addLine = [&](std::u16string t) {
    if (!text.empty()) text += u"\n";
    const int64_t start = int64_t(text.size());
    text += t;
    ++line;
    return start;
  };
  // The range is given relative to its line and shifted to offsets of the whole text. A run
  // without a style gets the base style, so a border or a rise can be given alone.
  const auto add = [&](int64_t start, int64_t from, int64_t to, StyleRange r) {
    r.start = start + from;
    r.end = start + to;
    if (!r.style) r.style = base;
    runs.push_back(run(r));
  };

  int64_t s = addLine(u"Bold, double, wavy and a link");
  add(s, 0, 4, {.style = with([](tk::TextStyle& t) { t.fontWeight = tk::FontWeight::bold; })});
  add(s, 6, 12, {.style = underline(tk::TextDecorationStyle::doubleLine), .underlineStyle = 1});
  add(s, 14, 18, {.style = underline(tk::TextDecorationStyle::wavy), .underlineStyle = 2});
  add(s, 25, 29, {.style = underline(tk::TextDecorationStyle::solid, p.link), .underlineStyle = 4});
  s = addLine(u"Red underline, blue strikeout");
  add(s, 0, 29,
      {.style = underline(tk::TextDecorationStyle::solid, p.underline),
       .underlineStyle = 0,
       .underlineColor = p.underline,
       .strikeoutColor = p.strikeout,
       .separateStrikeout = true});
  s = addLine(u"Borders: solid  dashed  dotted");
  add(s, 9, 14, {.borderStyle = 1, .borderColor = p.border});
  add(s, 16, 22, {.borderStyle = 2, .borderColor = p.border});
  add(s, 24, 30, {.borderStyle = 4, .borderColor = p.border});
  s = addLine(u"Baseline and risen by four");
  add(s, 13, 26, {.rise = 4});
  s = addLine(u"A range background on a line background");
  add(s, 2, 18, {.style = with([&](tk::TextStyle& t) { t.backgroundColor = p.rangeBackground; })});
  lines[line - 1] = lineProps({.background = p.lineBackground});
  s = addLine(u"A bulleted line");
  lines[line - 1] = lineProps({.indent = 16, .bulletText = u"\u2022"});
  s = addLine(u"Indent 10 and wrap indent 30 for a line long enough to wrap onto a second row");
  lines[line - 1] = lineProps({.indent = 10, .wrapIndent = 30});
  const int64_t selectedFrom = addLine(u"Selected from here") + 9;
  addLine(u"over a whole line");
  const int64_t selectedTo = addLine(u"to here and no further") + 7;

  TextShapeConfig top = config(text, base);
  top.origin = {4, 4};
  top.wordWrap = true;
  top.size = {320, 240};
  top.editingState = editing(runs, lines);
  top.selection = SelectionInfo::fromRange(selectedFrom, selectedTo).copyWith(p.selection, p.selectedInk);
  const TextShapePtr table = shape(top);

  // The same selection with full-width line breaks, below the table.
  const std::u16string fullText = u"Full selection from here\nover a whole line\nto here and no further";
  TextShapeConfig bottom = config(fullText, base);
  // The table has to be built first, because its wrapped height decides where this block starts.
  bottom.origin = {4, table->textHeight() + 12};
  bottom.size = {320, 240};
  bottom.fullSelection = true;
  const int64_t fullTo = int64_t(fullText.find(u"to here")) + 7;
  bottom.selection = SelectionInfo::fromRange(15, fullTo).copyWith(p.selection, p.selectedInk);
  const TextShapePtr full = shape(bottom);
  const BlockSelectionShape block(tk::Rect::fromLTWH(250, 12, 60, 36), p.selection);

  tk::Surface surface = tk::Surface::make(320, 240);
  {
    tk::Canvas canvas(surface);
    canvas.drawColor(p.paper);
    table->draw(canvas);
    full->draw(canvas);
    // Drawn last, so that it lies over the finished text.
    block.draw(canvas);
  }
  surface.flush();
  const tk::Image image = tk::Image::wrap(surface);
  const std::string name = std::string("style_table_") + p.name;
  expectPngMatchesGolden(tk::encodePng(320, 240, image.toRgba()),
                         std::filesystem::path(KESTREL_GOLDEN_DIR) / (name + ".png"), name);
}

INSTANTIATE_TEST_SUITE_P(Themes, StyleTableTest,
                         ::testing::Values(Palette{"light", 0xFFFFFFFF, 0xFF1F1F1F, 0xFF0066CC, 0xFFD32F2F, 0xFF1E5AD6,
                                                   0xFFFFF4C0, 0xFFC8E6C9, 0xFF7B1FA2, 0xFF3399FF, 0xFFFFFFFF},
                                           Palette{"dark", 0xFF1E1E1E, 0xFFE6E6E6, 0xFF0066CC, 0xFFFF7070, 0xFF7AA8FF,
                                                   0xFF3A3520, 0xFF2E5A30, 0xFFCE93D8, 0xFF264F78, 0xFFFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::testing
