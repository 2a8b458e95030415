// The line editor headless: typing and composing through the SDL text input
// control, the editing keys through the hardware keyboard, presses and
// drags through the pointer dispatcher, the render box's layouts counted,
// the pixels it paints, and the X clipboard on a server of the program's own.
#include "kestrel/src/editing/line_editor.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/editing/line_editor_render.h"
#include "tests/toolkit/services/sdl_events.h"
#include "tests/toolkit/views/own_display.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new tk::testing::OwnDisplayEnvironment);

using K = tk::LogicalKeyboardKey;
using P = tk::PhysicalKeyboardKey;
using tk::TextAffinity;
using tk::TextPosition;
using tk::TextSelection;

constexpr tk::Color kInk = 0xFF0000FF;
constexpr tk::Color kCaret = 0xFFFF0000;
constexpr tk::Color kSelection = 0xFF00FF00;

// The SDL control, noting what the editor tells the platform.
class RecordingControl final : public tk::SdlTextInputControl {
 public:
  using tk::SdlTextInputControl::SdlTextInputControl;
  void setEditingState(const tk::TextEditingValue& value) override {
    sent.push_back(value);
    tk::SdlTextInputControl::setEditingState(value);
  }
  void setCaretRect(const tk::TextInputRect& rect) override { caretRects.push_back(rect); }
  std::vector<tk::TextEditingValue> sent;
  std::vector<tk::TextInputRect> caretRects;
};

struct Mods {
  bool control = false;
  bool shift = false;
};

std::u16string numberedLines(int count, const std::u16string& breakText = u"\n") {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += breakText;
    text += u"line ";
    for (const char c : std::to_string(i)) text += static_cast<char16_t>(c);
    text += u" of the text";
  }
  return text;
}

class LineEditorTest : public ::testing::Test {
 protected:
  LineEditorTest() { tk::TextInput::instance().setControl(&control_); }
  ~LineEditorTest() override {
    h_.show(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::TextInput::instance().setControl(nullptr);
  }

  static tk::TextStyle style() {
    tk::TextStyle s;
    s.fontFamily = "Liberation Sans";
    s.fontSize = 16;
    s.color = kInk;
    return s;
  }
  LineEditor::Options options() {
    LineEditor::Options o;
    o.controller = controller_;
    o.focusNode = &node_;
    o.viewportKey = key_;
    o.style = style();
    o.cursorColor = kCaret;
    o.selectionColor = kSelection;
    o.onLinesChanged = [this](const std::u16string& text) { changes_.push_back(text); };
    o.onWordSelected = [this](std::int64_t start, std::int64_t end) { words_.push_back({start, end}); };
    return o;
  }
  void show(LineEditor::Options o, double width = 300, double height = 200) {
    h_.show(tk::make<tk::Align>(tk::Alignment::topLeft(),
                                tk::make<tk::Padding>(tk::EdgeInsets::all(10),
                                                      tk::make<tk::SizedBox>(width, height, tk::make<LineEditor>(o)))));
  }
  void setText(std::u16string text, std::optional<TextSelection> selection = {}) {
    controller_->setValue(LineEditValue(std::make_shared<const LineDocument>(std::move(text)),
                                        selection ? LineSelection(*selection) : LineSelection()));
    h_.pump();
  }
  void focus() {
    node_.requestFocus();
    h_.pump();
  }
  void type(const char* utf8) {
    control_.handleSdlEvent(tk::sdltest::sdlTextEvent(0, utf8));
    h_.pump();
  }
  void compose(const char* utf8, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    e.edit.start = cursor;
    control_.handleSdlEvent(e);
    h_.pump();
  }
  void key(P physical, K logical, Mods mods = {}) {
    tk::HardwareKeyboard& k = tk::HardwareKeyboard::instance();
    if (mods.control) k.dispatchKeyEvent({.physicalKey = P::controlLeft, .logicalKey = K::controlLeft});
    if (mods.shift) k.dispatchKeyEvent({.physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
    k.dispatchKeyEvent({.physicalKey = physical, .logicalKey = logical});
    k.dispatchKeyEvent({.type = tk::KeyEventType::up, .physicalKey = physical, .logicalKey = logical});
    if (mods.shift)
      k.dispatchKeyEvent({.type = tk::KeyEventType::up, .physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
    if (mods.control)
      k.dispatchKeyEvent({.type = tk::KeyEventType::up, .physicalKey = P::controlLeft, .logicalKey = K::controlLeft});
    h_.pump();
  }

  RenderLineEditor& box() { return *lineEditorRender(*key_); }
  // The global point halfway down the caret at an offset.
  tk::Offset at(std::int64_t offset, TextAffinity affinity = TextAffinity::downstream) {
    const tk::Rect caret = box().getLocalRectForCaret({offset, affinity});
    return box().getTransformTo(nullptr).mapPoint({caret.left + 1, caret.top + caret.height() / 2});
  }
  void pointer(tk::PointerEventType type, tk::Offset position, std::int64_t buttons = tk::kPrimaryButton) {
    if (type == tk::PointerEventType::down) ++pointer_;
    h_.view().dispatchPointer({.type = type,
                               .timeStamp = h_.loop().nowMicros(),
                               .pointer = pointer_,
                               .position = position,
                               .buttons = type == tk::PointerEventType::up ? 0 : buttons,
                               .down = type != tk::PointerEventType::up});
    h_.pump();
  }
  void click(tk::Offset position) {
    pointer(tk::PointerEventType::down, position);
    pointer(tk::PointerEventType::up, position);
  }
  bool anyPixel(tk::Color c) {
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 320; ++x)
        if (h_.view().pixel(x, y) == c) return true;
    return false;
  }

  tk::testing::Harness h_{{320, 220}};
  RecordingControl control_{tk::TextInput::instance()};
  std::shared_ptr<LineEditorController> controller_ = std::make_shared<LineEditorController>();
  tk::FocusNode node_{"editor"};
  tk::GlobalKeyPtr key_ = std::make_shared<tk::GlobalKey>();
  std::vector<std::u16string> changes_;
  std::vector<std::pair<std::int64_t, std::int64_t>> words_;
  std::int64_t pointer_ = 0;
};

TEST_F(LineEditorTest, TypingKeepsTheHostsLineBreaksAndEnterAddsANewLine) {
  setText(u"a\r\nb");
  show(options());
  focus();
  // Focus without a selection puts the caret at the end.
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(4)));
  // The platform sees "\n" only.
  ASSERT_FALSE(control_.sent.empty());
  EXPECT_EQ(control_.sent.back().text, u"a\nb");
  EXPECT_EQ(control_.sent.back().selection, TextSelection::collapsed(3));
  // The candidate window goes to the caret.
  ASSERT_FALSE(control_.caretRects.empty());
  const tk::Rect caret = box().getTransformTo(nullptr).mapRect(box().getLocalRectForCaret({4}));
  EXPECT_EQ(control_.caretRects.back().x, caret.left);
  EXPECT_EQ(control_.caretRects.back().y, caret.top);
  type("X");
  EXPECT_EQ(controller_->text(), u"a\r\nbX");
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(5)));
  key(P::enter, K::enter);
  type("c");
  EXPECT_EQ(controller_->text(), u"a\r\nbX\nc");
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"a\r\nbX", u"a\r\nbX\n", u"a\r\nbX\nc"}));
  // The caret in the middle of the first line: the other break stays "\r\n".
  controller_->setSelection(LineSelection(TextSelection::collapsed(1)));
  h_.pump();
  type("Y");
  EXPECT_EQ(controller_->text(), u"aY\r\nbX\nc");
}

struct KeyCase {
  const char* name;
  std::u16string text;
  TextSelection before;
  std::vector<std::pair<K, Mods>> keys;
  std::u16string after;
  std::int64_t base;
  std::int64_t extent;
};

P physicalOf(K k) {
  if (k == K::arrowLeft) return P::arrowLeft;
  if (k == K::arrowRight) return P::arrowRight;
  if (k == K::arrowUp) return P::arrowUp;
  if (k == K::arrowDown) return P::arrowDown;
  if (k == K::home) return P::home;
  if (k == K::end) return P::end;
  if (k == K::backspace) return P::backspace;
  if (k == K::delete_) return P::delete_;
  if (k == K::pageDown) return P::pageDown;
  if (k == K::pageUp) return P::pageUp;
  if (k == K::keyA) return P::keyA;
  return P::keyZ;
}

TEST_F(LineEditorTest, EditingKeys) {
  const Mods none{}, ctrl{.control = true}, shift{.shift = true}, ctrlShift{.control = true, .shift = true};
  // "one two" 0-7, break at 7, "x" 8, break 9, "three four" 10-20
  const std::u16string three = u"one two\nx\nthree four";
  const std::vector<KeyCase> cases = {
      {"right, left",
       three,
       TextSelection::collapsed(0),
       {{K::arrowRight, none}, {K::arrowRight, none}, {K::arrowLeft, none}},
       three,
       1,
       1},
      {"right over a line break", u"a\r\nb", TextSelection::collapsed(1), {{K::arrowRight, none}}, u"a\r\nb", 3, 3},
      {"home and end of the line", three, TextSelection::collapsed(12), {{K::end, none}}, three, 20, 20},
      {"home", three, TextSelection::collapsed(12), {{K::home, none}}, three, 10, 10},
      {"end before a \\r\\n", u"ab\r\ncd", TextSelection::collapsed(0), {{K::end, none}}, u"ab\r\ncd", 2, 2},
      {"ctrl+end, ctrl+home", three, TextSelection::collapsed(3), {{K::end, ctrl}}, three, 20, 20},
      {"ctrl+home", three, TextSelection::collapsed(13), {{K::home, ctrl}}, three, 0, 0},
      {"word moves stop at the line's end", three, TextSelection::collapsed(4), {{K::arrowRight, ctrl}}, three, 7, 7},
      {"then at the next line's start", three, TextSelection::collapsed(7), {{K::arrowRight, ctrl}}, three, 8, 8},
      {"word back to the word's start", three, TextSelection::collapsed(20), {{K::arrowLeft, ctrl}}, three, 16, 16},
      {"word back over a break", three, TextSelection::collapsed(10), {{K::arrowLeft, ctrl}}, three, 9, 9},
      {"shift extends",
       three,
       TextSelection::collapsed(0),
       {{K::arrowRight, shift}, {K::arrowRight, shift}},
       three,
       0,
       2},
      {"ctrl+shift extends by word", three, TextSelection::collapsed(0), {{K::arrowRight, ctrlShift}}, three, 0, 3},
      {"left collapses a selection", three, {1, 5}, {{K::arrowLeft, none}}, three, 1, 1},
      {"down to the next line, clamped", three, TextSelection::collapsed(6), {{K::arrowDown, none}}, three, 9, 9},
      {"down on the last row goes to the end",
       three,
       TextSelection::collapsed(12),
       {{K::arrowDown, none}},
       three,
       20,
       20},
      {"up on the first row goes to 0", three, TextSelection::collapsed(4), {{K::arrowUp, none}}, three, 0, 0},
      {"down down up keeps x",
       three,
       TextSelection::collapsed(6),
       {{K::arrowDown, none}, {K::arrowDown, none}, {K::arrowUp, none}},
       three,
       9,
       9},
      {"down down keeps x through a short line",
       three,
       TextSelection::collapsed(2),
       {{K::arrowDown, none}, {K::arrowDown, none}},
       three,
       13,
       13},
      {"shift+down extends", three, TextSelection::collapsed(0), {{K::arrowDown, shift}}, three, 0, 8},
      {"backspace removes an emoji whole",
       u"a\U0001F469\u200D\U0001F4BB",
       TextSelection::collapsed(6),
       {{K::backspace, none}},
       u"a",
       1,
       1},
      {"backspace joins \\r\\n lines", u"ab\r\ncd", TextSelection::collapsed(4), {{K::backspace, none}}, u"abcd", 2, 2},
      {"delete a selection", three, {4, 8}, {{K::delete_, none}}, u"one x\nthree four", 4, 4},
      {"ctrl+backspace deletes a word",
       three,
       TextSelection::collapsed(20),
       {{K::backspace, ctrl}},
       u"one two\nx\nthree ",
       16,
       16},
      {"ctrl+a", three, TextSelection::collapsed(3), {{K::keyA, ctrl}}, three, 0, 20},
  };
  show(options());
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    setText(c.text, c.before);
    focus();
    for (const auto& [k, mods] : c.keys) key(physicalOf(k), k, mods);
    EXPECT_EQ(controller_->text(), c.after);
    EXPECT_EQ(controller_->selection().baseOffset, c.base);
    EXPECT_EQ(controller_->selection().extentOffset, c.extent);
  }
}

TEST_F(LineEditorTest, PageDownMovesTheRowsThatFitAndTransposeSwapsClusters) {
  show(options(), 300, 100);
  setText(numberedLines(40), TextSelection::collapsed(0));
  focus();
  const int rows = static_cast<int>(100 / box().rowHeight());
  key(P::pageDown, K::pageDown);
  EXPECT_EQ(controller_->value().document()->lineAt(controller_->selection().extentOffset), rows);
  EXPECT_GT(box().scrollY(), 0);

  for (const auto& [text, caret, after, afterCaret] : std::vector<std::tuple<std::u16string, int, std::u16string, int>>{
           {u"abc", 1, u"bac", 2}, {u"abc", 3, u"acb", 3}, {u"a", 1, u"a", 1}}) {
    setText(text, TextSelection::collapsed(caret));
    tk::TextInput::instance().performSelectorsFromPlatform({"transpose:"});
    h_.pump();
    EXPECT_EQ(controller_->text(), after);
    EXPECT_EQ(controller_->selection().extentOffset, afterCaret);
  }
}

TEST_F(LineEditorTest, PressesDragsAndMultiplePresses) {
  setText(u"alpha beta\ngamma delta\nepsilon");
  show(options());
  focus();
  click(at(7));
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(7)));
  // A drag to the next line selects with a direction.
  h_.loop().advance(600'000);
  pointer(tk::PointerEventType::down, at(2));
  pointer(tk::PointerEventType::move, at(14));
  pointer(tk::PointerEventType::up, at(14));
  EXPECT_EQ(controller_->selection().baseOffset, 2);
  EXPECT_EQ(controller_->selection().extentOffset, 14);
  EXPECT_TRUE(controller_->selection().isDirectional);
  // Shift+press extends from the base.
  h_.loop().advance(600'000);
  tk::HardwareKeyboard::instance().dispatchKeyEvent({.physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  click(at(20));
  tk::HardwareKeyboard::instance().dispatchKeyEvent(
      {.type = tk::KeyEventType::up, .physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  EXPECT_EQ(controller_->selection().baseOffset, 2);
  EXPECT_EQ(controller_->selection().extentOffset, 20);

  // 499 ms apart: a word, reported; a third press: the paragraph with its break.
  h_.loop().advance(600'000);
  click(at(13));
  h_.loop().advance(499'000);
  click(at(13));
  EXPECT_EQ(controller_->selection().start(), 11);
  EXPECT_EQ(controller_->selection().end(), 16);
  ASSERT_EQ(words_.size(), 1u);
  EXPECT_EQ(words_[0], (std::pair<std::int64_t, std::int64_t>{11, 16}));
  h_.loop().advance(100'000);
  click(at(13));
  EXPECT_EQ(controller_->selection().start(), 11);
  EXPECT_EQ(controller_->selection().end(), 23);
  // 500 ms apart: two single presses.
  h_.loop().advance(600'000);
  click(at(3));
  h_.loop().advance(500'000);
  click(at(3));
  EXPECT_TRUE(controller_->selection().isCollapsed());
  EXPECT_EQ(words_.size(), 1u);
  // A right press keeps the caret.
  h_.loop().advance(600'000);
  pointer(tk::PointerEventType::down, at(15), tk::kSecondaryButton);
  pointer(tk::PointerEventType::up, at(15), tk::kSecondaryButton);
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(3)));
}

TEST_F(LineEditorTest, ADragBelowTheEditorScrollsByTheOverhang) {
  setText(numberedLines(100), TextSelection::collapsed(0));
  show(options(), 300, 100);
  focus();
  const tk::Offset origin = box().getTransformTo(nullptr).mapPoint({0, 0});
  pointer(tk::PointerEventType::down, at(0));
  pointer(tk::PointerEventType::move, origin + tk::Offset{20, 130});
  EXPECT_DOUBLE_EQ(box().scrollY(), 30);
  pointer(tk::PointerEventType::move, origin + tk::Offset{20, 130});
  EXPECT_DOUBLE_EQ(box().scrollY(), 60);
  pointer(tk::PointerEventType::up, origin + tk::Offset{20, 130});
  EXPECT_GT(controller_->selection().extentOffset, 0);
}

TEST_F(LineEditorTest, ComposingIsUnderlinedOnItsLinesAndTheWindowSendsItEmptyOutside) {
  setText(u"ab\ncd", TextSelection::collapsed(2));
  show(options());
  focus();
  compose("xy", 1);
  EXPECT_EQ(controller_->text(), u"abxy\ncd");
  EXPECT_EQ(controller_->value().composing(), (tk::TextRange{2, 4}));
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(3)));
  const std::int64_t before = box().layoutsMade();
  type("Z");
  // The commit replaces the composing text.
  EXPECT_EQ(controller_->text(), u"abZ\ncd");
  EXPECT_EQ(controller_->value().composing(), tk::TextRange::empty());
  // Only the lines the replacement touched were laid out again.
  EXPECT_EQ(box().layoutsMade() - before, controller_->value().document()->insertedLines());

  // A long text: the platform sees the selection's lines and about 1024
  // units on each side; a composing range outside that is sent empty.
  const std::u16string big = numberedLines(10'000);
  controller_->setValue(LineEditValue(std::make_shared<const LineDocument>(big),
                                      LineSelection(TextSelection::collapsed(0)), tk::TextRange{50'000, 50'004}));
  h_.pump();
  const LineDocument& doc = *controller_->value().document();
  const std::int32_t last = doc.lineAt(1024);
  ASSERT_FALSE(control_.sent.empty());
  EXPECT_EQ(control_.sent.back().text.size(), static_cast<std::size_t>(doc.starts()[last + 1] - 1));
  EXPECT_EQ(control_.sent.back().composing, tk::TextRange::empty());
}

TEST_F(LineEditorTest, TheWholeTextUpTo4096UnitsThenAWindow) {
  show(options());
  focus();
  for (const auto& [length, whole] : std::vector<std::pair<std::size_t, bool>>{{4096, true}, {4097, false}}) {
    std::u16string text;
    while (text.size() < length) text += u"0123456789abcde\n";
    text.resize(length);
    setText(text, TextSelection::collapsed(0));
    EXPECT_EQ(control_.sent.back().text.size() == length, whole) << length;
  }
}

// A selection too long for the window is clipped: the platform sees the
// lines around its extent, selected up to the window's edge; handed back
// as it was, it stays the editor's; typed over, all of it is replaced.
TEST_F(LineEditorTest, ALongSelectionIsClippedAroundItsExtentAndTypingReplacesAllOfIt) {
  show(options());
  focus();
  struct Case {
    const char* name;
    std::u16string breakText;
    bool extentAtEnd;
  };
  for (const Case& c : std::vector<Case>{
           {"all, LF", u"\n", true}, {"all, CRLF", u"\r\n", true}, {"back to the start, CRLF", u"\r\n", false}}) {
    const std::u16string big = numberedLines(10'000, c.breakText);
    const auto length = static_cast<std::int64_t>(big.size());
    const LineSelection all(c.extentAtEnd ? TextSelection{0, length} : TextSelection{length, 5});
    setText(big, all);
    ASSERT_FALSE(control_.sent.empty()) << c.name;
    const tk::TextEditingValue shown = control_.sent.back();
    const auto shownLength = static_cast<std::int64_t>(shown.text.size());
    EXPECT_LT(shownLength, 4096) << c.name;
    EXPECT_EQ(shown.selection, (c.extentAtEnd ? TextSelection{0, shownLength} : TextSelection{shownLength, 5}))
        << c.name;
    tk::TextInput::instance().updateEditingValueFromPlatform(shown);
    h_.pump();
    EXPECT_EQ(controller_->selection(), all) << c.name;
    EXPECT_EQ(controller_->text(), big) << c.name;
    type("x");
    EXPECT_EQ(controller_->text(), c.extentAtEnd ? u"x" : big.substr(0, 5) + u"x") << c.name;
    EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(c.extentAtEnd ? 1 : 6))) << c.name;
  }
}

TEST_F(LineEditorTest, TheLimitCutsInsertedTextAndTheGateCanHoldAChangeBack) {
  LineEditor::Options o = options();
  o.textLimit = 5;
  show(o);
  setText(u"abc", TextSelection::collapsed(3));
  focus();
  type("defgh");
  EXPECT_EQ(controller_->text(), u"abcde");
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(5)));
  type("x");
  EXPECT_EQ(controller_->text(), u"abcde");
  // The platform was told the editor's own value back.
  EXPECT_EQ(control_.sent.back().text, u"abcde");

  o.textLimit.reset();
  o.gate = [](const LineEditValue& current, const LineEditValue&) { return current; };
  show(o);
  changes_.clear();
  type("q");
  EXPECT_EQ(controller_->text(), u"abcde");
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(control_.sent.back().text, u"abcde");
}

TEST_F(LineEditorTest, AKeystrokeInALongTextLaysOutOneLine) {
  setText(numberedLines(100'000), TextSelection::collapsed(0));
  show(options());
  focus();
  RenderLineEditor& r = box();
  // Only the band is laid out.
  EXPECT_LT(r.livePainters(), 60u);
  EXPECT_TRUE(r.hasPainter(0));
  EXPECT_TRUE(r.hasPainter(3));
  const std::int64_t before = r.layoutsMade();
  type("X");
  EXPECT_EQ(controller_->text().substr(0, 7), u"Xline 0");
  EXPECT_EQ(r.layoutsMade() - before, 1);
  EXPECT_TRUE(r.hasPainter(3));
  // A new line: two lines laid out, the rest kept.
  const std::int64_t again = r.layoutsMade();
  key(P::enter, K::enter);
  EXPECT_EQ(r.layoutsMade() - again, 2);
  // A break at a line's end leaves that line as it was: one new line.
  key(P::end, K::end);
  const std::int64_t atEnd = r.layoutsMade();
  key(P::enter, K::enter);
  EXPECT_EQ(controller_->text().substr(0, 23), u"X\nline 0 of the text\n\nl");
  EXPECT_EQ(r.layoutsMade() - atEnd, 1);
  EXPECT_TRUE(r.hasPainter(1));
  // A selection over two lines fills its line ends without laying out the
  // whole text for the widest row.
  const std::int64_t selecting = r.layoutsMade();
  controller_->setSelection(LineSelection({3, 30}));
  h_.pump();
  EXPECT_TRUE(anyPixel(kSelection));
  EXPECT_LT(r.layoutsMade() - selecting, 10);

  // Far into the text only the band's painters stay once more than 400 lived.
  for (int step = 1; step <= 30; ++step) {
    r.setScrollY(step * 1000.0);
    h_.pump();
  }
  r.setScrollY(1'000'000);
  h_.pump();
  EXPECT_LE(r.livePainters(), 400u);
  const double band = (200 + 2 * RenderLineEditor::kBand) / r.rowHeight() + 4;
  EXPECT_LE(static_cast<double>(r.livePainters()), band + 400);
  EXPECT_FALSE(r.hasPainter(3));
}

TEST_F(LineEditorTest, MeasuredHeightsAboveTheViewMoveTheOffsetSoTheTopLineStays) {
  // Wrapped lines whose estimate is short of the measurement.
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
  LineEditor::Options o = options();
  o.wrap = true;
  setText(text, TextSelection::collapsed(0));
  show(o, 200, 100);
  RenderLineEditor& r = box();
  // A jump far down: the band above the view gets measured in the same
  // layout, taller than estimated, and the top line keeps its place.
  r.setScrollY(3000);
  const std::vector<double> estimated = r.tops();
  const auto line = static_cast<std::size_t>(std::upper_bound(estimated.begin(), estimated.end() - 1, 3000.0) -
                                             estimated.begin() - 1);
  const double into = 3000 - estimated[line];
  h_.pump();
  EXPECT_GT(r.tops()[line], estimated[line]);
  EXPECT_NEAR(r.scrollY() - r.tops()[line], into, 1e-6);
  // At offset 0 there is no correction.
  r.setScrollY(0);
  h_.pump();
  EXPECT_EQ(r.scrollY(), 0);
}

TEST_F(LineEditorTest, AWidthChangeReestimatesEveryLineAndAHeightChangeAloneDoesNot) {
  std::u16string text;
  for (int i = 0; i < 500; ++i) text += std::u16string(60, u'x') + u"\n";
  LineEditor::Options o = options();
  o.wrap = true;
  setText(text, TextSelection::collapsed(0));
  show(o, 300, 200);
  constexpr std::int32_t kFar = 400;
  const double wide = box().lineHeightOf(kFar);
  ASSERT_FALSE(box().measured(kFar));
  const std::int64_t made = box().layoutsMade();
  show(o, 150, 200);
  // Narrower: more rows expected of a line never laid out, and the band
  // laid out anew.
  EXPECT_GT(box().lineHeightOf(kFar), wide);
  EXPECT_FALSE(box().measured(kFar));
  EXPECT_GT(box().layoutsMade(), made);
  const std::int64_t narrow = box().layoutsMade();
  const double estimate = box().lineHeightOf(kFar);
  show(o, 150, 120);
  EXPECT_EQ(box().layoutsMade(), narrow);
  EXPECT_EQ(box().lineHeightOf(kFar), estimate);
}

// Unwrapped, a line is one row at any width: a width change keeps the laid
// out lines, placed as a fresh layout at the new width places them.
TEST_F(LineEditorTest, AWidthChangeKeepsUnwrappedLinesAndPlacesThemAsAFreshLayout) {
  std::u16string text;
  for (int i = 0; i < 50; ++i) text += u"abc\n";
  for (const tk::TextAlign align : {tk::TextAlign::left, tk::TextAlign::center, tk::TextAlign::right}) {
    LineEditor::Options o = options();
    o.textAlign = align;
    setText(text, TextSelection::collapsed(0));
    show(o, 300, 200);
    ASSERT_TRUE(box().measured(3));
    const double row = box().lineHeightOf(3);
    const std::int64_t made = box().layoutsMade();
    show(o, 150, 200);
    EXPECT_EQ(box().layoutsMade(), made);
    EXPECT_TRUE(box().measured(3));
    EXPECT_EQ(box().lineHeightOf(3), row);
    const tk::Rect kept = box().getLocalRectForCaret({3});
    setText(text, TextSelection::collapsed(0));
    EXPECT_GT(box().layoutsMade(), made);
    EXPECT_EQ(box().getLocalRectForCaret({3}), kept);
  }
}

TEST_F(LineEditorTest, AReplacementFromTheInputMethodInsertsItsText) {
  setText(u"teh cat", TextSelection::collapsed(3));
  show(options());
  focus();
  ASSERT_TRUE(tk::Actions::maybeInvoke(&node_, ReplaceLineTextIntent({0, 3}, u"the")));
  h_.pump();
  EXPECT_EQ(controller_->text(), u"the cat");
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(3)));
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"the cat"}));
  // Read-only, the command is not taken.
  LineEditor::Options o = options();
  o.readOnly = true;
  show(o);
  EXPECT_FALSE(tk::Actions::maybeInvoke(&node_, ReplaceLineTextIntent({0, 3}, u"THE")));
  EXPECT_EQ(controller_->text(), u"the cat");
}

TEST_F(LineEditorTest, PositionsAtPointsAndTheCaretRect) {
  setText(u"abc\n\ndef", TextSelection::collapsed(0));
  show(options());
  focus();
  RenderLineEditor& r = box();
  EXPECT_EQ(r.getPositionForPoint({5, -3}), (TextPosition{0, TextAffinity::downstream}));
  EXPECT_EQ(r.getPositionForPoint({5, r.contentHeight()}), (TextPosition{8, TextAffinity::upstream}));
  EXPECT_EQ(r.getPositionForPoint({0, r.rowHeight() * 2.5}).offset, 5);
  EXPECT_EQ(r.getPositionForPoint({1000, r.rowHeight() * 0.5}).offset, 3);
  // The caret is 2 wide, exactly its row's box (on the empty line too), on
  // whole pixels.
  for (const std::int64_t offset : {1, 4, 8}) {
    SCOPED_TRACE(offset);
    const tk::Rect caret = r.getLocalRectForCaret({offset});
    const std::int32_t line = offset < 4 ? 0 : offset == 4 ? 1 : 2;
    EXPECT_EQ(caret.width(), 2);
    EXPECT_NEAR(caret.top, r.paintOrigin().dy + r.tops()[line], 1e-9);
    EXPECT_NEAR(caret.bottom, r.paintOrigin().dy + r.tops()[line + 1], 1e-9);
    EXPECT_EQ(caret.left, std::round(caret.left));
  }
  // An empty middle line's word is its break; the last empty line's is empty.
  EXPECT_EQ(r.getWordBoundary({4}), (tk::TextRange{4, 5}));
  setText(u"abc\n", TextSelection::collapsed(4));
  EXPECT_EQ(box().getWordBoundary({4}), (tk::TextRange{4, 4}));
}

// An empty text measures with Pango's default font, whatever the style:
// empty lines keep the rows of text in their pitch only if they stand in.
TEST_F(LineEditorTest, AnEmptyLineIsAsTallAsALineOfTextInItsStyle) {
  struct Case {
    const char* family;
    double size;
    std::optional<double> height;
  };
  for (const Case& c : {Case{"Liberation Sans", 16, {}}, Case{"Liberation Sans", 13, 1.25}, Case{"Inter", 12, {}},
                        Case{"Inter", 14, 1.4}}) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size));
    LineEditor::Options o = options();
    o.style.fontFamily = c.family;
    o.style.fontSize = c.size;
    o.style.height = c.height;
    setText(u"Selected\r\n\r\nto the third line\n", TextSelection::collapsed(10));
    show(o);
    RenderLineEditor& r = box();
    tk::TextPainter text(tk::InlineSpan::textSpan(u"Selected", o.style));
    text.layout();
    ASSERT_TRUE(r.measured(1) && r.measured(3));
    EXPECT_EQ(r.rowHeight(), text.height());
    for (std::int32_t line = 0; line < 4; ++line) EXPECT_EQ(r.lineHeightOf(line), text.height()) << line;
    // The caret on the empty line, and a press on it, keep to its row.
    focus();
    const tk::Rect caret = r.getLocalRectForCaret({10});
    EXPECT_NEAR(caret.height(), text.height(), 1e-9);
    EXPECT_NEAR(caret.top - r.paintOrigin().dy, r.tops()[1], 1e-9);
    EXPECT_EQ(r.getPositionForPoint({100, caret.center().dy}), (TextPosition{10, TextAffinity::downstream}));
    EXPECT_EQ(r.getWordBoundary({10}), (tk::TextRange{10, 12}));
    node_.unfocus();
  }
}

TEST_F(LineEditorTest, SelectionBoxesFillLineEnds) {
  // hello world 0-11, empty line 12, third 13-18, end 19-22
  setText(u"hello world\n\nthird\nend", TextSelection::collapsed(0));
  show(options());
  RenderLineEditor& r = box();
  const double widest = r.widestRow();
  // Mid line 1 to mid line 3: line 0 selected part plus a fill; the empty
  // line a zero-width box plus a fill; line 2 its glyphs only.
  const auto rightmost = [](const std::vector<tk::Rect>& rects) {
    double x = 0;
    for (const tk::Rect& rect : rects) x = std::max(x, rect.right);
    return x;
  };
  const std::vector<tk::Rect> first = r.lineBoxes(0, 6, 15);
  EXPECT_NEAR(rightmost(first), widest, 1e-9);
  const std::vector<tk::Rect> empty = r.lineBoxes(1, 6, 15);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0].width(), 0);
  EXPECT_NEAR(empty[1].right, widest, 1e-9);
  EXPECT_GE(empty[1].top, r.tops()[1] - 1e-9);
  const std::vector<tk::Rect> last = r.lineBoxes(2, 6, 15);
  EXPECT_LT(rightmost(last), widest - 1);
  // Ending at a line's end fills nothing; at the next line's start it does.
  EXPECT_LT(rightmost(r.lineBoxes(2, 13, 18)), widest - 1);
  EXPECT_NEAR(rightmost(r.lineBoxes(2, 13, 19)), widest, 1e-9);
  // The last row of the text is never filled.
  EXPECT_LT(rightmost(r.lineBoxes(3, 13, 22)), widest - 1);

  // Painted: the selection colour shows while focused, the caret not.
  controller_->setSelection(LineSelection({6, 15}));
  focus();
  EXPECT_TRUE(anyPixel(kSelection));
  EXPECT_FALSE(anyPixel(kCaret));
  controller_->setSelection(LineSelection(TextSelection::collapsed(2)));
  h_.pump();
  EXPECT_FALSE(anyPixel(kSelection));
  EXPECT_TRUE(anyPixel(kCaret));
  node_.unfocus();
  h_.pump();
  EXPECT_FALSE(anyPixel(kCaret));
}

// A frame's padding can put the box between device pixels, and a scroll
// too: the lines are still painted from whole device pixels, so that the
// caret's columns are solid, and hit tests find what is painted where.
TEST(LineEditorPixelsTest, TheLinesArePaintedFromWholeDevicePixels) {
  struct Case {
    double ratio;
    tk::Offset at;
    double scrollY;
  };
  // Line 3 is empty: its caret has nothing else in its row.
  const std::u16string text = numberedLines(3) + u"\n\n" + numberedLines(9);
  constexpr std::int64_t kEmptyLine = 57;
  for (const Case& c : {Case{1, {10.5, 10.5}, 0}, Case{1, {10.25, 10.75}, 7.5}, Case{2, {10.25, 10.5}, 0},
                        Case{2, {10.75, 10.25}, 7.25}}) {
    SCOPED_TRACE("ratio " + std::to_string(c.ratio) + " at " + std::to_string(c.at.dx) + ", " +
                 std::to_string(c.at.dy) + " scrolled " + std::to_string(c.scrollY));
    tk::testing::Harness h({160, 120}, c.ratio);
    RecordingControl control(tk::TextInput::instance());
    tk::TextInput::instance().setControl(&control);
    auto controller = std::make_shared<LineEditorController>(text);
    tk::FocusNode node("editor");
    tk::GlobalKeyPtr key = std::make_shared<tk::GlobalKey>();
    LineEditor::Options o;
    o.controller = controller;
    o.focusNode = &node;
    o.viewportKey = key;
    o.style.fontFamily = "Liberation Sans";
    o.style.fontSize = 16;
    o.style.color = kInk;
    o.cursorColor = kCaret;
    h.show(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::ColoredBox>(tk::colors::white,
                                 tk::make<tk::Padding>(tk::EdgeInsets{c.at.dx, c.at.dy, 0, 0},
                                                       tk::make<tk::SizedBox>(120.0, 80.0, tk::make<LineEditor>(o))))));
    node.requestFocus();
    controller->setSelection(LineSelection(TextSelection::collapsed(kEmptyLine)));
    h.pump();
    RenderLineEditor& r = *lineEditorRender(*key);
    r.setScrollY(c.scrollY);
    h.pump();
    ASSERT_EQ(r.scrollY(), c.scrollY);

    const tk::Matrix toGlobal = r.getTransformTo(nullptr);
    const auto device = [&](double global) { return global * c.ratio; };
    const tk::Offset origin = toGlobal.mapPoint(r.paintOrigin());
    EXPECT_NEAR(device(origin.dx), std::round(device(origin.dx)), 1e-9);
    EXPECT_NEAR(device(origin.dy), std::round(device(origin.dy)), 1e-9);
    // Carets on whole device columns; a press at one finds its offset.
    for (const std::int64_t offset : {std::int64_t{2}, kEmptyLine, kEmptyLine + 3}) {
      const tk::Rect caret = toGlobal.mapRect(r.getLocalRectForCaret({offset}));
      EXPECT_NEAR(device(caret.left), std::round(device(caret.left)), 1e-9) << offset;
      EXPECT_NEAR(device(caret.right), std::round(device(caret.right)), 1e-9) << offset;
      const tk::Rect local = r.getLocalRectForCaret({offset});
      EXPECT_EQ(r.getPositionForPoint({local.left, local.center().dy}).offset, offset);
    }
    // The painted caret: solid columns, and nothing of it beside them.
    const tk::Rect caret = toGlobal.mapRect(r.getLocalRectForCaret({kEmptyLine}));
    const int left = static_cast<int>(std::lround(device(caret.left)));
    const int right = static_cast<int>(std::lround(device(caret.right)));
    const int y = static_cast<int>(std::floor(device(caret.center().dy)));
    EXPECT_EQ(right - left, static_cast<int>(2 * c.ratio));
    for (int x = left; x < right; ++x) EXPECT_EQ(h.view().pixel(x, y), kCaret) << x;
    EXPECT_EQ(h.view().pixel(left - 1, y), tk::colors::white);
    EXPECT_EQ(h.view().pixel(right, y), tk::colors::white);

    h.show(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::TextInput::instance().setControl(nullptr);
  }
}

TEST_F(LineEditorTest, TheCaretIsScrolledIntoViewWrappedOrNot) {
  std::u16string text = numberedLines(50);
  text += u'\n';
  text.append(200, u'w');
  setText(text, TextSelection::collapsed(0));
  show(options(), 300, 100);
  focus();
  key(P::end, K::end, {.control = true});
  RenderLineEditor& r = box();
  const tk::Rect caret = r.getLocalRectForCaret({controller_->selection().extentOffset});
  EXPECT_GT(r.scrollY(), 0);
  // The caret is in view, give or take the rounding of its origin.
  EXPECT_GE(caret.top, -2);
  EXPECT_LE(caret.bottom, 102);
  // Not wrapped: the long last line scrolls sideways to the caret.
  EXPECT_GT(r.scrollX(), 0);
  EXPECT_GE(caret.left, 0);
  EXPECT_LE(caret.right, 300);
  key(P::home, K::home);
  EXPECT_EQ(box().scrollX(), 0);
  // The wheel scrolls; sideways only while the lines do not wrap.
  const auto wheel = [this](tk::Offset delta) {
    h_.view().dispatchPointer({.type = tk::PointerEventType::scroll,
                               .timeStamp = h_.loop().nowMicros(),
                               .position = box().getTransformTo(nullptr).mapPoint({50, 50}),
                               .scrollDelta = delta});
    h_.pump();
  };
  const double top = box().scrollY();
  wheel({0, -40});
  EXPECT_DOUBLE_EQ(box().scrollY(), top - 40);
  wheel({60, 0});
  EXPECT_DOUBLE_EQ(box().scrollX(), 60);
  wheel({-100, 0});
  EXPECT_EQ(box().scrollX(), 0);

  // Typing far below the view: the caret comes into view over 100 ms.
  box().setScrollY(0);
  h_.pump();
  ASSERT_EQ(box().scrollY(), 0);
  type("v");
  EXPECT_EQ(box().scrollY(), 0);
  h_.loop().advance(50'000);
  h_.pump();
  const double halfway = box().scrollY();
  for (int i = 0; i < 3; ++i) {
    h_.loop().advance(50'000);
    h_.pump();
  }
  EXPECT_LT(halfway, box().scrollY());
  const tk::Rect revealed = box().getLocalRectForCaret({controller_->selection().extentOffset});
  EXPECT_GT(box().scrollY(), 0);
  EXPECT_GE(revealed.top, -2);
  EXPECT_LE(revealed.bottom, 102);

  // Wrapped: no sideways scroll, the long line takes several rows.
  LineEditor::Options o = options();
  o.wrap = true;
  show(o, 300, 100);
  EXPECT_EQ(box().scrollX(), 0);
  EXPECT_EQ(box().maxScrollX(), 0);
  const std::int32_t lastLine = controller_->value().document()->lineCount() - 1;
  key(P::end, K::end, {.control = true});
  EXPECT_GT(box().lineHeightOf(lastLine), 2 * box().rowHeight());
  wheel({60, 0});
  EXPECT_EQ(box().scrollX(), 0);
}

// SDL's video, for the clipboard, for the length of one test.
class VideoForClipboard {
 public:
  VideoForClipboard() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~VideoForClipboard() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

std::string clipboard(bool primary = false) {
  char* raw = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  std::string text = raw != nullptr ? raw : "";
  SDL_free(raw);
  return text;
}

TEST_F(LineEditorTest, CopyCutAndPasteThroughTheXClipboardWithTheLimit) {
  const VideoForClipboard video;
  if (!video.ok()) GTEST_SKIP() << "no video: " << SDL_GetError();
  const auto settle = [this] {
    h_.loop().runUntilIdle();
    h_.pump();
  };
  LineEditor::Options o = options();
  o.textLimit = 5;
  show(o);
  setText(u"a\r\nbc", TextSelection{0, 4});
  focus();
  // The host's breaks go to the clipboard as they are.
  key(P::keyC, K::keyC, {.control = true});
  EXPECT_EQ(clipboard(), "a\r\nb");
  // A collapsed selection copies nothing.
  controller_->setSelection(LineSelection(TextSelection::collapsed(1)));
  h_.pump();
  key(P::keyC, K::keyC, {.control = true});
  EXPECT_EQ(clipboard(), "a\r\nb");

  setText(u"abc", TextSelection::collapsed(3));
  ASSERT_EQ(SDL_SetClipboardText("defgh"), 0);
  key(P::keyV, K::keyV, {.control = true});
  settle();
  EXPECT_EQ(controller_->text(), u"abcde");
  EXPECT_EQ(controller_->selection(), LineSelection(TextSelection::collapsed(5)));
  key(P::keyV, K::keyV, {.control = true});
  settle();
  EXPECT_EQ(controller_->text(), u"abcde");

  // Cut removes the selection; read-only it does nothing.
  controller_->setSelection(LineSelection({1, 3}));
  h_.pump();
  key(P::keyX, K::keyX, {.control = true});
  EXPECT_EQ(controller_->text(), u"ade");
  EXPECT_EQ(clipboard(), "bc");
  o.readOnly = true;
  show(o);
  controller_->setSelection(LineSelection({0, 2}));
  h_.pump();
  key(P::keyX, K::keyX, {.control = true});
  EXPECT_EQ(controller_->text(), u"ade");
  EXPECT_EQ(clipboard(), "bc");

  // A drag's selection becomes the PRIMARY one.
  o.readOnly = false;
  show(o);
  h_.loop().advance(600'000);
  pointer(tk::PointerEventType::down, at(0));
  pointer(tk::PointerEventType::move, at(2));
  pointer(tk::PointerEventType::up, at(2));
  EXPECT_EQ(clipboard(true), "ad");
}

}  // namespace
}  // namespace kestrel
