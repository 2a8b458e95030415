// The text field's frame, rendered headless: the outline of each state, the
// hover fill, crisp hairlines, the hint, the glyph boxes and the clear
// button's tap, and the frame's height and vertical alignment.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/input_decorator.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kFill = 0xffffffff, kLine = 0xff808080, kFocus = 0xff0000ff, kOff = 0xffc0c0c0, kBase = 0xff00ff00,
                kHint = 0xffff0000, kInk = 0xff000000;
constexpr EdgeInsets kPad{4, 2, 4, 2};

InputDecoration framed() {
  InputDecoration d;
  d.fillColor = kFill;
  d.contentPadding = kPad;
  d.border = d.enabledBorder = d.focusedBorder = d.disabledBorder = InputOutline{std::nullopt, 0, 4};
  d.enabledBorder.side = BorderSide{kLine, 1};
  d.focusedBorder.side = BorderSide{kFocus, 2};
  d.disabledBorder.side = BorderSide{kOff, 1};
  return d;
}

TextStyle small() {
  TextStyle s;
  s.fontSize = 12;
  return s;
}

// A field's stand-in: a transparent box of the given height.
WidgetPtr field(double height = 16, GlobalKeyPtr key = nullptr) {
  return make<SizedBox>(std::nullopt, height, nullptr, std::move(key));
}

WidgetPtr decorator(InputDecoration d, InputStates states = {}, WidgetPtr child = field(),
                    InputVerticalAlign align = InputVerticalAlign::center, bool expands = false,
                    GlobalKeyPtr key = nullptr) {
  return make<InputDecorator>(InputDecorator::Options{std::move(d), states, align, expands, small()}, std::move(child),
                              std::move(key));
}

// The decorator at (left, top), `width` wide and, when given, `height` tall.
WidgetPtr at(double left, double top, double width, WidgetPtr child, std::optional<double> height = std::nullopt) {
  return make<Stack>(std::vector<WidgetPtr>{
      make<Positioned>(Positioned::Edges{left, top, std::nullopt, std::nullopt, width, height}, std::move(child))});
}

RenderBox& boxOf(const GlobalKeyPtr& key) {
  auto* box = dynamic_cast<RenderBox*>(key->currentRenderObject());
  EXPECT_NE(box, nullptr);
  return *box;
}

void findParagraphs(RenderObject& o, std::vector<RenderParagraph*>& into) {
  if (auto* p = dynamic_cast<RenderParagraph*>(&o)) into.push_back(p);
  for (RenderObject* c : o.children()) findParagraphs(*c, into);
}
RenderParagraph* onlyParagraph(Harness& h) {
  std::vector<RenderParagraph*> found;
  findParagraphs(h.view().renderView(), found);
  return found.size() == 1 ? found[0] : nullptr;
}

// Pixels of a region whose colour passes a test.
int count(Harness& h, Rect r, const std::function<bool(Color)>& test) {
  int n = 0;
  for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
    for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) n += test(h.view().pixel(x, y));
  return n;
}
bool reddish(Color c) { return colorRed(c) > colorGreen(c) + 60 && colorRed(c) > colorBlue(c) + 60; }
bool dark(Color c) { return colorAlpha(c) == 255 && colorRed(c) < 128 && colorGreen(c) < 128 && colorBlue(c) < 128; }

void send(Harness& h, PointerEventType type, Offset position, std::int64_t buttons = 0, std::int64_t pointer = 1,
          PointerDeviceKind kind = PointerDeviceKind::touch) {
  h.view().dispatchPointer({.type = type,
                            .pointer = pointer,
                            .kind = kind,
                            .device = kind == PointerDeviceKind::mouse ? 0 : 1,
                            .position = position,
                            .buttons = buttons,
                            .down = buttons != 0});
}
void tap(Harness& h, Offset position) {
  send(h, PointerEventType::down, position, kPrimaryButton);
  h.pump();
  send(h, PointerEventType::up, position);
  h.pump();
}

// The frame sits at (10, 10), 100 x 20: a 16 px field and 2 px padding above
// and below. Row 20 crosses its left edge at columns 10, 11, 12.
TEST(InputDecorator, OutlineAndFillFollowTheState) {
  struct Case {
    const char* name;
    InputStates states;
    std::function<void(InputDecoration&)> change;
    std::vector<Color> edge;  // columns 10, 11, 12 of row 20
    Color inside;
  };
  const auto none = [](InputDecoration&) {};
  const Color darker = 0xfff5f5f5;  // the fill under 4 % black
  const Case cases[] = {
      {"enabled", {}, none, {kLine, kFill, kFill}, kFill},
      {"focused", {.focused = true}, none, {kFocus, kFocus, kFill}, kFill},
      {"disabled wins over focused",
       {.focused = true},
       [](InputDecoration& d) { d.enabled = false; },
       {kOff, kFill, kFill},
       kFill},
      {"no outline at all",
       {.focused = true},
       [](InputDecoration& d) { d.enabledBorder.side = d.focusedBorder.side = d.disabledBorder.side = std::nullopt; },
       {kFill, kFill, kFill},
       kFill},
      {"a state without a line takes the default outline",
       {.focused = true},
       [](InputDecoration& d) {
         d.focusedBorder.side = std::nullopt;
         d.border.side = BorderSide{kBase, 1};
       },
       {kBase, kFill, kFill},
       kFill},
      {"hovered: the fill darkened", {.hovered = true}, none, {kLine, darker, darker}, darker},
      {"hovered: the hover colour over the fill",
       {.hovered = true},
       [](InputDecoration& d) { d.hoverColor = 0x80ff0000; },
       {kLine, 0xffff7f7f, 0xffff7f7f},
       0xffff7f7f},
      {"hovered while disabled: no hover",
       {.hovered = true},
       [](InputDecoration& d) { d.enabled = false; },
       {kOff, kFill, kFill},
       kFill},
      {"not filled", {.hovered = true}, [](InputDecoration& d) { d.filled = false; }, {kLine, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({200, 50});
    InputDecoration d = framed();
    c.change(d);
    h.show(at(10, 10, 100, decorator(d, c.states)));
    EXPECT_EQ(h.view().pixel(9, 20), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.view().pixel(10 + i, 20), c.edge[i]) << "column " << 10 + i;
    EXPECT_EQ(h.view().pixel(60, 20), c.inside);
  }
}

// A frame placed between pixels, or a line thinner than one, still covers
// whole pixels exactly: no grey half pixels beside a hairline.
TEST(InputDecorator, OutlinesStayOnWholePixels) {
  struct Case {
    const char* name;
    double ratio, left, top, width;
    int column, row;  // device pixels of the left and top edge
    int thickness;    // in device pixels
  };
  const Case cases[] = {
      {"between pixels", 1, 10.4, 10.6, 1, 10, 11, 1},
      {"half a pixel wide", 1, 10, 10, 0.5, 10, 10, 1},
      {"twice the density", 2, 10.3, 10, 1, 21, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({200, 50}, c.ratio);
    InputDecoration d = framed();
    d.enabledBorder.side = BorderSide{kLine, c.width};
    h.show(at(c.left, c.top, 100, decorator(d)));
    const int midRow = static_cast<int>(20 * c.ratio), midColumn = static_cast<int>(60 * c.ratio);
    EXPECT_EQ(h.view().pixel(c.column - 1, midRow), 0u);
    for (int i = 0; i < c.thickness; ++i) EXPECT_EQ(h.view().pixel(c.column + i, midRow), kLine);
    EXPECT_EQ(h.view().pixel(c.column + c.thickness, midRow), kFill);
    EXPECT_EQ(h.view().pixel(midColumn, c.row - 1), 0u);
    for (int i = 0; i < c.thickness; ++i) EXPECT_EQ(h.view().pixel(midColumn, c.row + i), kLine);
    EXPECT_EQ(h.view().pixel(midColumn, c.row + c.thickness), kFill);
  }
}

TEST(InputDecorator, TheHintShowsWhileTheFieldIsEmpty) {
  InputDecoration d = framed();
  d.hint = u"Name";
  d.hintColor = kHint;
  const Rect inside = Rect::fromLTWH(11, 11, 98, 18);
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "typed in");
    Harness h({200, 50});
    h.show(at(10, 10, 100, decorator(d, {.empty = empty})));
    EXPECT_EQ(count(h, inside, reddish) > 0, empty);
    EXPECT_EQ(count(h, inside, dark), 0);  // in the hint colour, not the field's
  }
}

// A hint too long for its one line ends in an ellipsis and stays one line
// tall; without a limit it wraps and the frame grows to hold it.
TEST(InputDecorator, ALongHintIsCutToItsLines) {
  InputDecoration d = framed();
  d.hint = u"A hint far too long for this narrow field";
  d.hintColor = kHint;
  const auto key = std::make_shared<const GlobalKey>();
  {
    Harness h({200, 100});
    d.hintMaxLines = 1;
    h.show(at(10, 10, 80, decorator(d, {}, field(), InputVerticalAlign::center, false, key)));
    RenderParagraph* hint = onlyParagraph(h);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->textPainter().didExceedMaxLines());
    EXPECT_EQ(hint->textPainter().computeLineMetrics().size(), 1u);
    EXPECT_LE(hint->size().width, 72);
    EXPECT_EQ(boxOf(key).size(), Size(80, 20));
    EXPECT_EQ(count(h, Rect::fromLTWH(0, 30, 200, 70), reddish), 0);
  }
  {
    Harness h({200, 100});
    d.hintMaxLines = std::nullopt;
    h.show(at(10, 10, 80, decorator(d, {}, field(), InputVerticalAlign::center, false, key)));
    RenderParagraph* hint = onlyParagraph(h);
    ASSERT_NE(hint, nullptr);
    EXPECT_GT(hint->textPainter().computeLineMetrics().size(), 1u);
    EXPECT_DOUBLE_EQ(boxOf(key).size().height, hint->size().height + 4);
  }
}

// The field keeps the width the padding and the glyph boxes leave it; the
// magnifier is drawn in its own box, not over the field.
TEST(InputDecorator, GlyphBoxesTakeTheirWidthFromTheField) {
  struct Case {
    const char* name;
    bool search, clear;
    double left, width;
  };
  const Case cases[] = {
      {"none", false, false, 4, 92},
      {"magnifier", true, false, 24, 72},
      {"clear button", false, true, 4, 76},
      {"both", true, true, 24, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({200, 50});
    InputDecoration d = framed();
    if (c.search) d.searchIcon = InputGlyph{14, 20, kInk, 0, nullptr};
    if (c.clear) d.clearButton = InputGlyph{12, 16, kInk, 10, [] {}};
    const auto key = std::make_shared<const GlobalKey>();
    h.show(at(10, 10, 100, decorator(d, {}, field(16, key))));
    const RenderBox& child = boxOf(key);
    EXPECT_EQ(child.size(), Size(c.width, 16));
    EXPECT_EQ(child.offset(), Offset(c.left, 2));
    const Rect fieldRect = Rect::fromLTWH(10 + c.left, 12, c.width, 16);
    EXPECT_EQ(count(h, fieldRect, dark), 0);
    EXPECT_EQ(count(h, Rect::fromLTWH(14, 12, 20, 16), dark) > 0, c.search);
    EXPECT_EQ(count(h, Rect::fromLTWH(90, 12, 16, 16), dark) > 0, c.clear);
  }
}

// Given no width (in a row), the frame takes what the field or the shown
// hint needs, and the field gets all of it.
TEST(InputDecorator, WithoutAWidthTheFrameFitsTheFieldOrTheHint) {
  InputDecoration d = framed();
  d.hint = u"A hint wider than the field";
  d.searchIcon = InputGlyph{14, 20, kInk, 0, nullptr};
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "hint shown" : "hint hidden");
    Harness h({300, 50});
    const auto frameKey = std::make_shared<const GlobalKey>(), fieldKey = std::make_shared<const GlobalKey>();
    h.show(
        make<Row>(std::vector<WidgetPtr>{decorator(d, {.empty = empty}, make<SizedBox>(30.0, 16.0, nullptr, fieldKey),
                                                   InputVerticalAlign::center, false, frameKey)}));
    const double fieldWidth = boxOf(fieldKey).size().width;
    EXPECT_DOUBLE_EQ(boxOf(frameKey).size().width, fieldWidth + 28);
    if (empty) {
      RenderParagraph* hint = onlyParagraph(h);
      ASSERT_NE(hint, nullptr);
      EXPECT_GT(fieldWidth, 30);
      EXPECT_FALSE(hint->textPainter().didExceedMaxLines());
      EXPECT_EQ(hint->textPainter().computeLineMetrics().size(), 1u);
    } else {
      EXPECT_DOUBLE_EQ(fieldWidth, 30);
    }
  }
}

TEST(InputDecorator, AClearButtonTapCallsItsHandler) {
  struct Case {
    const char* name;
    bool enabled;
    bool handler;
    int taps;  // expected calls
  };
  const Case cases[] = {
      {"enabled", true, true, 1},
      {"no handler", true, false, 0},
      {"disabled", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({200, 50});
    SystemMouseCursor cursor = SystemMouseCursor::none;
    PointerDispatcher::instance().mouseTracker().setCursorSetter(
        [&](std::int64_t, SystemMouseCursor shown) { cursor = shown; });
    int calls = 0;
    InputDecoration d = framed();
    d.enabled = c.enabled;
    d.clearButton = InputGlyph{12, 16, kInk, 10, nullptr};
    if (c.handler) d.clearButton->onPressed = [&] { ++calls; };
    h.show(at(10, 10, 100, decorator(d)));
    // The button's box is x 90..106; its splash reaches 10 px round its centre (98, 20).
    const Offset centre{98, 20};
    const Color ground = h.view().pixel(98, 29 - 1);
    send(h, PointerEventType::down, centre, kPrimaryButton);
    h.pump();
    EXPECT_EQ(h.view().pixel(98, 27) != ground, c.taps > 0) << "splash";
    send(h, PointerEventType::up, centre);
    h.pump();
    EXPECT_EQ(h.view().pixel(98, 27), ground);
    EXPECT_EQ(calls, c.taps);
    tap(h, {60, 20});  // the field, not the button
    EXPECT_EQ(calls, c.taps);

    send(h, PointerEventType::added, {60, 20}, 0, 0, PointerDeviceKind::mouse);
    send(h, PointerEventType::hover, centre, 0, 0, PointerDeviceKind::mouse);
    EXPECT_EQ(cursor, c.taps > 0 ? SystemMouseCursor::hand : SystemMouseCursor::arrow);
    PointerDispatcher::instance().mouseTracker().setCursorSetter(nullptr);
  }
}

// Where the field and the hint sit: a fixed height or an expanding frame
// centres them or puts them at the top; otherwise the frame is as tall as
// the field and its padding.
TEST(InputDecorator, HeightAndVerticalAlignment) {
  struct Case {
    const char* name;
    std::optional<double> height;  // the decoration's
    bool expands;
    InputVerticalAlign align;
    double frameHeight, fieldTop, fieldHeight;
  };
  using enum InputVerticalAlign;
  const Case cases[] = {
      {"natural", std::nullopt, false, center, 20, 2, 16}, {"fixed, centred", 40, false, center, 40, 12, 16},
      {"fixed, top", 40, false, top, 40, 2, 16},           {"fixed below the field", 14, false, center, 14, -1, 16},
      {"expands", std::nullopt, true, top, 60, 2, 56},     {"expands, centred", std::nullopt, true, center, 60, 2, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({200, 100});
    InputDecoration d = framed();
    d.height = c.height;
    d.hint = u"Hint";
    const auto frameKey = std::make_shared<const GlobalKey>(), fieldKey = std::make_shared<const GlobalKey>();
    // The parent offers 60 px; only an expanding frame takes them all.
    h.show(at(10, 10, 100,
              make<Align>(Alignment::topLeft(), decorator(d, {}, field(16, fieldKey), c.align, c.expands, frameKey)),
              60.0));
    EXPECT_EQ(boxOf(frameKey).size(), Size(100, c.frameHeight));
    const RenderBox& child = boxOf(fieldKey);
    EXPECT_DOUBLE_EQ(child.offset().dy, c.fieldTop);
    EXPECT_DOUBLE_EQ(child.size().height, c.fieldHeight);
    // The hint lines up with the field the same way.
    RenderParagraph* hint = onlyParagraph(h);
    ASSERT_NE(hint, nullptr);
    if (c.align == top) {
      EXPECT_DOUBLE_EQ(hint->offset().dy, child.offset().dy);
    } else {
      EXPECT_DOUBLE_EQ(hint->offset().dy + hint->size().height / 2, child.offset().dy + child.size().height / 2);
    }
  }
}

}  // namespace
}  // namespace tk
