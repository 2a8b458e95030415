/*
 * Checks where carets are placed, how they are painted, and what makes the caret and text layers
 * repaint. The tests build a config, turn it into a shape through the fixture and ask that shape
 * for caret rectangles, for pixels drawn on a small surface, or whether it paints the same as
 * another shape. Expected positions come from the shape's own line layout or from measured runs,
 * so no glyph widths are written into the tests. A pixel test has to flush its surface before
 * reading it back.
 */
#include "kestrel/src/families/styledtext/caret_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "tests/kestrel/src/families/styledtext/text_shape_fixture.h"

namespace kestrel::testing {
namespace {

using CaretTest = TextShapeTest;

constexpr tk::Color kRed = 0xFFFF0000;

TEST_F(CaretTest, ACaretAtAWrapPointStartsTheNextRowAtTheWrapIndent) {
  TextShapeConfig c = config(u"wrapping words wrap onto rows of their own here");
  c.wordWrap = true;
  c.size = {200, 100};
  c.editingState = editing({}, {{0, lineProps({.indent = 10, .wrapIndent = 30})}});
  const TextShapePtr s = shape(c);
  // The wrap point is taken from the layout itself, since where this text breaks depends on the
  // font.
  const LineLayoutPtr layout = s->measuredLineNow(0, s->lines()[0], false);
  // Without a wrap, rowEnds[0] and rows[1] below would read past the end.
  ASSERT_FALSE(layout->rowEnds.empty());

  const tk::Rect atWrap = s->caretRectAt(layout->rowEnds[0]);
  const tk::LineMetrics& second = layout->rows[1];
  // The row's own left is added to the wrap indent of 30, not to the first-row indent of 10.
  EXPECT_DOUBLE_EQ(atWrap.left, 30 + second.left);
  EXPECT_DOUBLE_EQ(atWrap.top, second.baseline - second.ascent);
  // The line's own start is at the indent.
  EXPECT_DOUBLE_EQ(s->caretRectAt(0).left, 10);
  EXPECT_DOUBLE_EQ(s->caretRectAt(0).top, 0);
}

TEST_F(CaretTest, CaretsAtLineEndsAndBeyondTheText) {
  TextShapeConfig c = config(u"abc\ndef");
  c.origin = {5, 7};
  const TextShapePtr s = shape(c);
  const double abc = TextShape::measureRun(u"abc", *c.defaultStyle);

  const tk::Rect end = s->caretRectAt(3);  // after "abc": stays on line 0
  EXPECT_NEAR(end.left, 5 + abc, 0.5);
  EXPECT_DOUBLE_EQ(end.top, 7);
  const tk::Rect next = s->caretRectAt(4);
  EXPECT_DOUBLE_EQ(next.left, 5);
  EXPECT_DOUBLE_EQ(next.top, 7 + (*s->lineTops())[1]);
  // The text is 3 + 1 + 3 = 7 units long, so 99 clamps to 7, and -3 clamps to 0.
  EXPECT_EQ(s->caretRectAt(99), s->caretRectAt(7));
  EXPECT_EQ(s->caretRectAt(-3), s->caretRectAt(0));
  EXPECT_GT(s->caretRectAt(7).left, 5 + TextShape::measureRun(u"de", *c.defaultStyle));
}

TEST_F(CaretTest, ACaretOfNoHeightSpansTheRowsAdvance) {
  double heights[2] = {};
  for (const int spacing : {0, 4}) {
    TextShapeConfig c = config(u"row");
    c.lineSpacing = spacing;
    c.caret.height = 0;
    // Spacing 0 lands in slot 0 and spacing 4 in slot 1, which lets the two heights be compared
    // after the loop.
    heights[spacing / 4] = shape(c)->caretRectAt(1).height();
  }
  EXPECT_GE(heights[0], shape(config(u"row"))->measuredLineNow(0, u"row", false)->height);
  EXPECT_DOUBLE_EQ(heights[1], heights[0] + 4);

  TextShapeConfig fixed = config(u"row");
  fixed.caret.height = 9;
  // A height that is set wins over the row's advance.
  EXPECT_DOUBLE_EQ(shape(fixed)->caretRectAt(1).height(), 9);
}

TEST_F(CaretTest, EveryCaretIsFilledInTheCaretColour) {
  TextShapeConfig c = config(u"abcdefghij");
  c.origin = {4, 4};
  // Offset 4 is both the main caret and a member of the list, and the scan below still has to find
  // three bars.
  c.carets = {0, 4, 8};
  c.caret = {.offset = 4, .width = 2, .color = kRed};
  const TextShapePtr s = shape(c);
  tk::Surface pixels = tk::Surface::make(200, 40);
  {
    tk::Canvas canvas(pixels);
    canvas.drawColor(kPaper);
    s->drawCarets(canvas);
  }
  pixels.flush();

  int caretsSeen = 0;
  bool wasRed = false;
  const int y = int(s->caretRectAt(0).center().dy);
  for (int x = 0; x < 200; ++x) {
    const bool red = at(pixels, x, y) == kRed;
    // Counts the step from paper to red, so a bar two pixels wide counts once.
    caretsSeen += red && !wasRed;
    wasRed = red;
  }
  EXPECT_EQ(caretsSeen, 3);
  for (const int64_t offset : c.carets) {
    const tk::Offset centre = s->caretRectAt(offset).center();
    EXPECT_EQ(at(pixels, int(centre.dx), int(centre.dy)), kRed) << offset;
  }
}

TEST_F(CaretTest, ThePainterDrawsOnlyWhileTheCaretIsShown) {
  TextShapeConfig c = config(u"text");
  c.caret = {.offset = 0, .width = 2, .color = kRed};
  const TextShapePtr s = shape(c);
  for (const bool shown : {false, true}) {
    tk::Surface pixels = tk::Surface::make(40, 40);
    {
      tk::Canvas canvas(pixels);
      canvas.drawColor(kPaper);
      CaretPainter(s, shown).paint(canvas, {40, 40});
    }
    pixels.flush();
    // The caret at offset 0 starts at x 0, so this pixel is red exactly when the caret was drawn.
    EXPECT_EQ(at(pixels, 0, 5) == kRed, shown);
  }
}

TEST_F(CaretTest, ThePainterRepaintsForABlinkOrAnotherShapeOnly) {
  const TextShapePtr a = shape(config(u"text"));
  const TextShapePtr b = shape(config(u"text"));
  struct Case {
    TextShapePtr oldShape;
    bool oldShown;
    bool repaint;
  };
  // Shape b has the same content as a but is another object, and that alone asks for a repaint; so
  // does an old painter with no shape.
  for (const Case& k : {Case{a, true, false}, Case{a, false, true}, Case{b, true, true}, Case{nullptr, true, true}}) {
    EXPECT_EQ(CaretPainter(a, true).shouldRepaint(CaretPainter(k.oldShape, k.oldShown)), k.repaint);
  }
}

TEST_F(CaretTest, ACaretMoveAloneDoesNotRepaintTheText) {
  const TextStylePtr base = style();
  const TextStylePtr red = styleWith(base, [](tk::TextStyle& s) { s.color = kRed; });
  const TextStylePtr blue = styleWith(base, [](tk::TextStyle& s) { s.color = 0xFF0000FF; });
  const auto shapeOf = [&](int64_t caret, const TextStylePtr& runStyle, std::optional<SelectionInfo> selection) {
    TextShapeConfig c = config(u"one two three", base);
    c.caret.offset = caret;
    // A caret of 2 also brings in a second caret and makes the text editable, so one comparison
    // covers all three inputs that belong to the caret layer.
    c.carets = caret == 2 ? std::vector<int64_t>{2, 5} : std::vector<int64_t>{};
    c.editable = caret == 2;
    c.editingState = editing({run({.start = 4, .end = 7, .style = runStyle})});
    c.selection = selection;
    return shape(c);
  };
  const TextShapePtr s = shapeOf(0, red, std::nullopt);
  EXPECT_TRUE(s->paintsSameAs(*s));
  EXPECT_TRUE(shapeOf(2, red, std::nullopt)->paintsSameAs(*s));
  // An empty selection paints nothing.
  EXPECT_TRUE(shapeOf(0, red, SelectionInfo::fromRange(3, 3))->paintsSameAs(*s));
  EXPECT_FALSE(shapeOf(0, blue, std::nullopt)->paintsSameAs(*s));
  EXPECT_FALSE(shapeOf(0, red, SelectionInfo::fromRange(1, 3))->paintsSameAs(*s));

  // Inputs that move or change pixels of the text layer.
  const std::vector<void (*)(TextShapeConfig&)> edits = {
      [](TextShapeConfig& c) { c.origin = {1, 0}; },          [](TextShapeConfig& c) { c.fixedLineHeight = true; },
      [](TextShapeConfig& c) { c.lineSpacing = 2; },          [](TextShapeConfig& c) { c.fullSelection = true; },
      [](TextShapeConfig& c) { c.size = {321, 200}; },        [](TextShapeConfig& c) { c.tabStops = {{40}}; },
      [](TextShapeConfig& c) { c.lineProperties.indent = 3; }};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // Starting again from the config of s keeps the edits apart, so a failure names the one input
    // that was missed.
    TextShapeConfig c = s->config();
    edits[i](c);
    EXPECT_FALSE(shape(c)->paintsSameAs(*s)) << "edit " << i;
  }
}

TEST_F(CaretTest, TheTextFormShowsTwentyUnitsTheOriginAndTheCaret) {
  // The text has 23 units: the first twenty are shown and "KLM" gives way to the dots.
  TextShapeConfig c = config(u"0123456789abcdefghijKLM");
  c.origin = {2, 3.5};
  c.caret.offset = 5;
  c.editable = true;
  EXPECT_EQ(shape(c)->toString(),
            "EditableText \"0123456789abcdefghij...\" @ Offset(2.0, 3.5) [caret at 5] [editable]");
  EXPECT_EQ(shape(config(u"short"))->toString(), "EditableText \"short\" @ Offset(0.0, 0.0) [caret at 0]");
}

}  // namespace
}  // namespace kestrel::testing
