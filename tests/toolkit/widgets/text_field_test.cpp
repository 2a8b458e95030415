// The text field headless: typing and composing through the SDL text input
// control, the editing shortcuts through the hardware keyboard, presses
// and drags through the pointer dispatcher, and the pixels it paints.
#include "toolkit/widgets/text_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/toolkit/services/sdl_events.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/caret.h"

namespace tk {
namespace {

using testing::Harness;
using K = LogicalKeyboardKey;
using P = PhysicalKeyboardKey;

// Ink, caret and selection are pure blue, red and green, so the pixel scans below can tell the
// three apart by channel.
constexpr Color kInk = 0xFF0000FF;
constexpr Color kCaret = 0xFFFF0000;

// The SDL control, noting where the candidate window is to go.
class RecordingControl final : public SdlTextInputControl {
 public:
  using SdlTextInputControl::SdlTextInputControl;
  // The base is not called, so the rectangle is only recorded. The list grows with each report and
  // its back() is the latest place.
  void setCaretRect(const TextInputRect& rect) override { caretRects.push_back(rect); }
  std::vector<TextInputRect> caretRects;
};

// Modifiers that key() holds down around the key itself. Both default to off, so a case can pass
// {} or name just the one it needs.
struct Mods {
  bool control = false;
  bool shift = false;
};

// A test mounts a field with show(), focuses it, and feeds it through type(), compose(), key() or
// pointer(). Each of these ends in a pumped frame, so the controller, the two logs and the pixels
// can be checked straight after. The controller, node and key outlive any single show(), which
// lets a test change options in mid-course and go on with the same text and focus.
class TextFieldTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so control_ is complete when the global TextInput
  // gets its address.
  TextFieldTest() { TextInput::instance().setControl(&control_); }
  ~TextFieldTest() override {
    // The field goes before the node and the control it refers to.
    h_.show(make<SizedBox>(0.0, 0.0));
    // TextInput is a singleton that outlives the fixture, so it must let go of control_ before
    // that member is destroyed.
    TextInput::instance().setControl(nullptr);
  }

  static TextStyle style() {
    TextStyle s;
    s.fontFamily = "Liberation Sans";
    s.fontSize = 16;
    s.color = kInk;
    return s;
  }
  // Each call returns a fresh set bound to the same controller, node and key. User edits land in
  // changes_, while submit and complete go to log_ in the order they fire.
  TextField::Options options() {
    TextField::Options o;
    o.controller = controller_;
    o.focusNode = &node_;
    o.editableKey = key_;
    o.style = style();
    o.cursorColor = kCaret;
    o.selectionColor = 0xFF00FF00;
    o.onChanged = [this](const std::u16string& text) { changes_.push_back(text); };
    o.onSubmitted = [this](const std::u16string& text) { log_.push_back("submitted " + utf16ToUtf8(text)); };
    o.onEditingComplete = [this] { log_.push_back("complete"); };
    return o;
  }
  // The width is fixed and the height left to the field, so a multi-line one can grow. The padding
  // puts the field's left edge at x 10, the number the caret checks further down rely on.
  void show(TextField::Options o, double width = 200) {
    h_.show(make<Align>(Alignment::topLeft(),
                        make<Padding>(EdgeInsets::all(10), make<SizedBox>(width, std::nullopt, make<TextField>(o)))));
  }
  // The pump lets the effects of gaining focus, such as the caret and the first scroll, reach the
  // render object before a test looks.
  void focus() {
    node_.requestFocus();
    h_.pump();
  }

  // The event goes straight to the control and bypasses SDL's queue. The whole string is one
  // commit, so it gives at most one entry in changes_, however many characters it has.
  void type(const char* utf8) {
    control_.handleSdlEvent(sdltest::sdlTextEvent(0, utf8));
    h_.pump();
  }
  // Hands over a pre-edit text that is not yet committed, with the cursor inside it. snprintf cuts
  // a text too long for the event's fixed buffer and still ends it with a zero.
  void compose(const char* utf8, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    e.edit.start = cursor;
    control_.handleSdlEvent(e);
    h_.pump();
  }
  // Modifiers go down before the key and come up after it in reverse order, so none stays pressed
  // for the next call. Key events insert no characters here: "a" has to come through type(), while
  // Enter or Backspace act as keys.
  void key(P physical, K logical, Mods mods = {}) {
    HardwareKeyboard& k = HardwareKeyboard::instance();
    if (mods.control) k.dispatchKeyEvent({.physicalKey = P::controlLeft, .logicalKey = K::controlLeft});
    if (mods.shift) k.dispatchKeyEvent({.physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
    k.dispatchKeyEvent({.physicalKey = physical, .logicalKey = logical});
    k.dispatchKeyEvent({.type = KeyEventType::up, .physicalKey = physical, .logicalKey = logical});
    if (mods.shift)
      k.dispatchKeyEvent({.type = KeyEventType::up, .physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
    if (mods.control)
      k.dispatchKeyEvent({.type = KeyEventType::up, .physicalKey = P::controlLeft, .logicalKey = K::controlLeft});
    h_.pump();
  }

  // Needs a mounted field, since the key leads to a RenderEditable only while one is shown. Fetch
  // it anew after each show() instead of keeping the reference.
  RenderEditable& editable() { return *dynamic_cast<RenderEditable*>(key_->currentRenderObject()); }
  // The global point of the caret position at an offset, halfway down its line.
  Offset at(std::int64_t offset) {
    // The painter gives the caret's place in its own coordinates, textOrigin() moves it into the
    // render box, and the transform to the root makes it global. Half the line height keeps the
    // point inside the line, not on its edge. The offset counts in the painter's text, which
    // differs from the controller's when the text is obscured.
    RenderEditable& r = editable();
    const Offset caret = r.textPainter().getOffsetForCaret({offset});
    const Offset local = caret + r.textOrigin() + Offset{0, r.textPainter().getFullHeightForCaret({offset}) / 2};
    return r.getTransformTo(nullptr).mapPoint(local);
  }
  // A press takes a new pointer number, and the moves and the release that follow reuse it, so one
  // drag reads as one pointer. The time stamp is the loop's own, so how far apart two clicks are
  // depends only on advance().
  void pointer(PointerEventType type, Offset position, std::int64_t buttons = kPrimaryButton) {
    if (type == PointerEventType::down) ++pointer_;
    h_.view().dispatchPointer({.type = type,
                               .timeStamp = h_.loop().nowMicros(),
                               .pointer = pointer_,
                               .position = position,
                               .buttons = type == PointerEventType::up ? 0 : buttons,
                               .down = type != PointerEventType::up});
    h_.pump();
  }
  void click(Offset position) {
    pointer(PointerEventType::down, position);
    pointer(PointerEventType::up, position);
    // A short step, so that a following click still joins this one as a double or triple click.
    // Tests advance by 1'000'000 where a new sequence must begin.
    h_.loop().advance(50'000);
  }

  // Columns of the view holding a colour, and whether any pixel has it.
  bool anyPixel(Color c) {
    // The match is exact, so pixels blended at an edge do not count. The bounds are the size given
    // to h_.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 300; ++x)
        if (h_.view().pixel(x, y) == c) return true;
    return false;
  }
  // Rows with a pixel darker than half grey in the text colour's channel.
  std::vector<int> inkRows() {
    // Rows are added from the top down, so back() is the lowest row with ink.
    std::vector<int> rows;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 300; ++x) {
        const Color c = h_.view().pixel(x, y);
        // The value is laid out as alpha, red, green, blue from the top byte. kInk, 0xFF0000FF,
        // passes with alpha and blue at 0xFF and red at 0, while the caret fails on its red and
        // the selection on its missing blue.
        if (((c >> 24) & 0xFF) > 0x80 && (c & 0xFF) > 0x80 && ((c >> 16) & 0xFF) < 0x80) {
          rows.push_back(y);
          // One matching pixel is enough, so a row is listed once.
          break;
        }
      }
    return rows;
  }

  // Declared first and so destroyed last, after the control, controller and node. The scans above
  // repeat its 300 by 100 size as literal bounds.
  Harness h_{{300, 100}};
  RecordingControl control_{TextInput::instance()};
  std::shared_ptr<TextEditingController> controller_ = std::make_shared<TextEditingController>();
  FocusNode node_{"field"};
  GlobalKeyPtr key_ = std::make_shared<GlobalKey>();
  std::vector<std::u16string> changes_;
  std::vector<std::string> log_;
  // Raised before each press, so the first pointer is number 1.
  std::int64_t pointer_ = 0;
};

TEST_F(TextFieldTest, TypingEditsOncePerCommitAndBackspaceRemovesTheEmojiWhole) {
  show(options());
  focus();
  for (const char* part : {"h", "\xc3\xa9", "llo", " ", "\xf0\x9f\x91\x8d"}) type(part);
  EXPECT_EQ(controller_->text(), u"h\u00e9llo \U0001F44D");
  EXPECT_EQ(changes_,
            (std::vector<std::u16string>{u"h", u"h\u00e9", u"h\u00e9llo", u"h\u00e9llo ", u"h\u00e9llo \U0001F44D"}));
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(8));
  key(P::backspace, K::backspace);
  EXPECT_EQ(controller_->text(), u"h\u00e9llo ");
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(6));
  // Setting the value from outside reports nothing.
  controller_->setText(u"other");
  h_.pump();
  // Five commits and one Backspace make six. The setText above adds none, though the field does
  // show the new text.
  EXPECT_EQ(changes_.size(), 6u);
  EXPECT_EQ(editable().value().text, u"other");
}

// One key press with the state before and after it. Selections are written as base and extent, so
// {4, 2} is one that was extended backwards.
struct ShortcutCase {
  const char* name;
  std::u16string text;
  TextSelection before;
  K logical;
  P physical;
  Mods mods;
  std::u16string after;  // the text
  TextSelection selection;
  bool multiline = false;
};

TEST_F(TextFieldTest, EditingShortcuts) {
  const std::u16string words = u"one two, three";  // one 0-3, two 4-7, three 9-14
  // Offsets are UTF-16 units while moves go by whole clusters, so an emoji or an "e" with its
  // combining acute is passed in one step of 2. In u"ab\ncd" the second line starts at 3, so Up
  // from 4, one letter in, lands on 1. The lone surrogate's literal is split in two because a hex
  // escape would otherwise swallow the "b" after it.
  const std::vector<ShortcutCase> cases = {
      {"left over an emoji",
       u"ab\U0001F44D",
       TextSelection::collapsed(4),
       K::arrowLeft,
       P::arrowLeft,
       {},
       u"ab\U0001F44D",
       TextSelection::collapsed(2)},
      {"right over a combining mark",
       u"e\u0301x",
       TextSelection::collapsed(0),
       K::arrowRight,
       P::arrowRight,
       {},
       u"e\u0301x",
       TextSelection::collapsed(2)},
      {"a lone surrogate is a cluster of its own",
       u"a\xD800"
       u"b",
       TextSelection::collapsed(2),
       K::backspace,
       P::backspace,
       {},
       u"ab",
       TextSelection::collapsed(1)},
      {"shift+left extends",
       u"ab\U0001F44D",
       TextSelection::collapsed(4),
       K::arrowLeft,
       P::arrowLeft,
       {.shift = true},
       u"ab\U0001F44D",
       {4, 2}},
      {"left collapses a selection to its start",
       words,
       {1, 6},
       K::arrowLeft,
       P::arrowLeft,
       {},
       words,
       TextSelection::collapsed(1)},
      {"right collapses a selection to its end",
       words,
       {6, 1},
       K::arrowRight,
       P::arrowRight,
       {},
       words,
       TextSelection::collapsed(6)},
      {"ctrl+left to the previous word's start",
       words,
       TextSelection::collapsed(14),
       K::arrowLeft,
       P::arrowLeft,
       {.control = true},
       words,
       TextSelection::collapsed(9)},
      {"ctrl+left over the comma",
       words,
       TextSelection::collapsed(9),
       K::arrowLeft,
       P::arrowLeft,
       {.control = true},
       words,
       TextSelection::collapsed(4)},
      {"ctrl+right to the next word's end",
       words,
       TextSelection::collapsed(3),
       K::arrowRight,
       P::arrowRight,
       {.control = true},
       words,
       TextSelection::collapsed(7)},
      {"ctrl+shift+right selects a word",
       words,
       TextSelection::collapsed(0),
       K::arrowRight,
       P::arrowRight,
       {.control = true, .shift = true},
       words,
       {0, 3}},
      {"home", words, TextSelection::collapsed(5), K::home, P::home, {}, words, TextSelection::collapsed(0)},
      {"shift+end", words, TextSelection::collapsed(5), K::end, P::end, {.shift = true}, words, {5, 14}},
      {"ctrl+end",
       words,
       TextSelection::collapsed(0),
       K::end,
       P::end,
       {.control = true},
       words,
       TextSelection::collapsed(14)},
      {"ctrl+a", words, TextSelection::collapsed(3), K::keyA, P::keyA, {.control = true}, words, {0, 14}},
      {"backspace removes a cluster",
       u"ae\u0301",
       TextSelection::collapsed(3),
       K::backspace,
       P::backspace,
       {},
       u"a",
       TextSelection::collapsed(1)},
      {"delete removes an emoji",
       u"\U0001F44Dx",
       TextSelection::collapsed(0),
       K::delete_,
       P::delete_,
       {},
       u"x",
       TextSelection::collapsed(0)},
      {"backspace removes the selection",
       words,
       {0, 4},
       K::backspace,
       P::backspace,
       {},
       u"two, three",
       TextSelection::collapsed(0)},
      {"ctrl+backspace removes a word",
       words,
       TextSelection::collapsed(14),
       K::backspace,
       P::backspace,
       {.control = true},
       u"one two, ",
       TextSelection::collapsed(9)},
      {"ctrl+delete removes to the word's end",
       words,
       TextSelection::collapsed(3),
       K::delete_,
       P::delete_,
       {.control = true},
       u"one, three",
       TextSelection::collapsed(3)},
      {"up in a multi-line field",
       u"ab\ncd",
       TextSelection::collapsed(4),
       K::arrowUp,
       P::arrowUp,
       {},
       u"ab\ncd",
       TextSelection::collapsed(1),
       true},
      {"shift+down in a multi-line field",
       u"ab\ncd",
       TextSelection::collapsed(1),
       K::arrowDown,
       P::arrowDown,
       {.shift = true},
       u"ab\ncd",
       {1, 4},
       true},
      {"end of a multi-line field's first line",
       u"ab\ncd",
       TextSelection::collapsed(0),
       K::end,
       P::end,
       {},
       u"ab\ncd",
       TextSelection::collapsed(2),
       true},
      {"home of its second line",
       u"ab\ncd",
       TextSelection::collapsed(5),
       K::home,
       P::home,
       {},
       u"ab\ncd",
       TextSelection::collapsed(3),
       true},
  };
  // The cases share one controller and node, so each round mounts its own field and takes it down
  // again at the end.
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextField::Options o = options();
    if (c.multiline) {
      // No bound on the lines, with Enter set to break the line, is what makes a field multi-line
      // in these tests.
      o.maxLines = std::nullopt;
      o.textInputAction = TextInputAction::newline;
    }
    show(o);
    // Text and selection are set in one step, before the focus. The case then relies on focus
    // leaving the selection alone, which holds as long as selectAllOnFocus is not set.
    controller_->setValue({c.text, c.before, TextRange::empty()});
    focus();
    key(c.physical, c.logical, c.mods);
    EXPECT_EQ(controller_->text(), c.after);
    EXPECT_EQ(controller_->selection(), c.selection);
    // Dropping the focus and the widget makes the next round mount and focus a new field, so
    // nothing that this one remembers can carry over.
    node_.unfocus();
    h_.show(make<SizedBox>(0.0, 0.0));
  }
}

// The limit counts clusters, not UTF-16 units. "abc" leaves room for two of the three typed
// clusters, so "d" and the accented "e" go in and "f" is cut. The text is then 5 clusters long but
// 6 units, which is where the caret stands.
TEST_F(TextFieldTest, TheLengthLimitCountsClustersAndCutsToFit) {
  TextField::Options o = options();
  o.maxLength = 5;
  show(o);
  controller_->setText(u"abc");
  focus();
  type(
      "de\xcc\x81"
      "f");  // "d", "e" with a combining acute, "f"
  EXPECT_EQ(controller_->text(), u"abcde\u0301");
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(6));
  type("x");
  EXPECT_EQ(controller_->text(), u"abcde\u0301") << "full: refused";
  // Only the edit that was cut to fit is reported. The refused "x" changed nothing, and setText is
  // not a user edit.
  EXPECT_EQ(changes_.size(), 1u);
  key(P::backspace, K::backspace);
  EXPECT_EQ(controller_->text(), u"abcd");
  // Replacing a selection counts what stays.
  controller_->setSelection({0, 2});
  // The selected "ab" is about to go, so only "cd" counts against the limit of 5. Three of the
  // four emoji fit.
  type("\xf0\x9f\x91\x8d\xf0\x9f\x91\x8d\xf0\x9f\x91\x8d\xf0\x9f\x91\x8d");
  EXPECT_EQ(controller_->text(), u"\U0001F44D\U0001F44D\U0001F44Dcd");
  // No limit at 0.
  o.maxLength = 0;
  show(o);
  // The caret stayed after the third emoji when the options changed, so the digits land before
  // "cd".
  type("123456");
  EXPECT_EQ(controller_->text(), u"\U0001F44D\U0001F44D\U0001F44D123456cd");
}

// The filter gets the value before the edit and the proposed one, and what it returns takes
// effect. The length limit is applied to that result afterwards.
TEST_F(TextFieldTest, TheInputFilterMayRefuseAnEditAndComesFirst) {
  TextField::Options o = options();
  std::vector<std::u16string> seen;
  o.inputFilter = [&seen](const TextEditingValue& before, const TextEditingValue& proposed) {
    seen.push_back(proposed.text);
    // Returning the old value refuses the whole edit: "a1" loses its "a" too, not just the digit.
    return proposed.text.find_first_of(u"0123456789") == std::u16string::npos ? proposed : before;
  };
  o.maxLength = 3;
  show(o);
  focus();
  type("a1");
  EXPECT_EQ(controller_->text(), u"");
  type("bcde");
  EXPECT_EQ(controller_->text(), u"bcd");
  // The filter saw the whole proposal before the limit cut it.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"a1", u"bcde"}));
  // The refused "a1" left the text as it was and so reported nothing. The one report carries the
  // text after the cut.
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"bcd"}));
}

// What Enter does depends on the options: a one-line field calls onSubmitted and then
// onEditingComplete and keeps its text, while the multi-line one inserts a line break and calls
// neither.
TEST_F(TextFieldTest, EnterSubmitsOneLineAndBreaksTheLineInAMultiLineField) {
  show(options());
  controller_->setText(u"ab");
  focus();
  key(P::enter, K::enter);
  EXPECT_EQ(log_, (std::vector<std::string>{"submitted ab", "complete"}));
  EXPECT_EQ(controller_->text(), u"ab");

  log_.clear();
  TextField::Options multi = options();
  multi.maxLines = std::nullopt;
  multi.textInputAction = TextInputAction::newline;
  show(multi);
  // Measured while the text is still "ab", so that the height after the line break has something
  // to be compared with.
  const double oneLine = editable().size().height;
  key(P::enter, K::enter);
  type("c");
  EXPECT_EQ(controller_->text(), u"ab\nc");
  EXPECT_TRUE(log_.empty());
  // The factor 1.5 proves a second line without demanding that the height doubles exactly.
  EXPECT_GT(editable().size().height, oneLine * 1.5) << "it grows by a line";

  // Read-only takes no typing and no line break; the caret still moves.
  multi.readOnly = true;
  show(multi);
  key(P::enter, K::enter);
  type("x");
  key(P::backspace, K::backspace);
  // Of the four inputs only Home has an effect. The second line starts behind "ab" and the line
  // break, at 3.
  key(P::home, K::home);
  EXPECT_EQ(controller_->text(), u"ab\nc");
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(3));
}

// Long pauses divide the test into separate click sequences. Without them a press would count as
// the second or third click of the one before and select a word or everything.
TEST_F(TextFieldTest, PressDragShiftClickDoubleAndTripleClick) {
  show(options());
  controller_->setText(u"one two three");  // two 4-7
  h_.pump();
  click(at(5));
  EXPECT_TRUE(node_.hasPrimaryFocus()) << "a press focuses";
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(5));
  h_.loop().advance(1'000'000);

  pointer(PointerEventType::down, at(1));
  // The base stays where the press landed, at 1, and the extent follows each move, first to 3 and
  // then to 6.
  pointer(PointerEventType::move, at(3));
  pointer(PointerEventType::move, at(6));
  pointer(PointerEventType::up, at(6));
  EXPECT_EQ(controller_->selection(), TextSelection(1, 6));
  h_.loop().advance(1'000'000);

  // Pointer events here carry no modifier, so Shift is held on the keyboard itself for the length
  // of the click and must be let go before the next step.
  HardwareKeyboard::instance().dispatchKeyEvent({.physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  click(at(11));
  HardwareKeyboard::instance().dispatchKeyEvent(
      {.type = KeyEventType::up, .physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  EXPECT_EQ(controller_->selection(), TextSelection(1, 11)) << "shift+click moves the extent";
  h_.loop().advance(1'000'000);

  // These two clicks are only 50'000 apart, so the second one widens the caret to the word around
  // 5, which is 4 to 7. A third in the same run takes all 13 units.
  click(at(5));
  click(at(5));
  EXPECT_EQ(controller_->selection(), TextSelection(4, 7)) << "double click: the word";
  click(at(5));
  EXPECT_EQ(controller_->selection(), TextSelection(0, 13)) << "triple click: all";
  h_.loop().advance(1'000'000);
  click(at(5));
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(5)) << "later, a single click again";

  // A double click and drag goes by words.
  h_.loop().advance(1'000'000);
  click(at(5));
  // The second press is kept down and dragged. The word first hit, 4 to 7, stays selected, and
  // since 10 lies within "three" the extent goes on to that word's end at 13.
  pointer(PointerEventType::down, at(5));
  pointer(PointerEventType::move, at(10));
  pointer(PointerEventType::up, at(10));
  EXPECT_EQ(controller_->selection(), TextSelection(4, 13));
}

// Caret and selection are looked for by their exact colours. The loop's time moves only by
// advance(), so the blink phase is known at every check.
TEST_F(TextFieldTest, CaretBlinksWhileFocusedAndSelectionShowsOnlyThen) {
  show(options());
  controller_->setText(u"abc");
  EXPECT_FALSE(anyPixel(kCaret));
  focus();
  EXPECT_TRUE(anyPixel(kCaret));
  // One phase after gaining focus the caret is in its hidden half.
  h_.loop().advance(CaretBlink::kPhase);
  h_.pump();
  EXPECT_FALSE(anyPixel(kCaret));
  // Still within the hidden phase, so only a blink restarted by the move can make the caret
  // visible here.
  key(P::arrowLeft, K::arrowLeft);
  EXPECT_TRUE(anyPixel(kCaret)) << "a move shows it at once";
  // The selection stays set in the controller when the focus goes; it is only no longer painted.
  controller_->setSelection({0, 3});
  h_.pump();
  EXPECT_TRUE(anyPixel(0xFF00FF00));
  node_.unfocus();
  h_.pump();
  EXPECT_FALSE(anyPixel(kCaret));
  EXPECT_FALSE(anyPixel(0xFF00FF00));
}

// Each start of the field, on a whole pixel and at quarter steps past it, is tried with each caret
// offset. The caret must cover exactly one pixel column in full colour, never two at part
// strength.
TEST_F(TextFieldTest, TheCaretFillsOneWholeColumnWhereverTheFieldSits) {
  // A border's half-pixel padding puts a field between device pixels; its
  // text box draws into the layer around it, as a Text's does.
  TextField::Options o = options();
  // Without a layer of its own the text box is painted at its fractional place, and that is the
  // case to be tested.
  o.editableInOwnLayer = false;
  for (const double left : {10.0, 10.25, 10.5, 10.75}) {
    SCOPED_TRACE(left);
    h_.show(make<Align>(Alignment::topLeft(), make<Padding>(EdgeInsets{left, 10.5, 0, 0},
                                                            make<SizedBox>(200.0, std::nullopt, make<TextField>(o)))));
    controller_->setText(u"abc");
    focus();
    for (std::int64_t offset = 0; offset <= 3; ++offset) {
      SCOPED_TRACE(offset);
      controller_->setSelection({offset, offset});
      h_.pump();
      std::vector<int> columns;
      bool whole = true;
      for (int x = 0; x < 300; ++x) {
        bool tinted = false;
        for (int y = 0; y < 100; ++y) {
          const Color c = h_.view().pixel(x, y);
          // Finds full or faint caret pixels: strong red with less green. Blue letters lower red
          // and green alike, so their soft edges over a neutral ground do not match.
          if (((c >> 16) & 0xFF) > 0xF0 && ((c >> 8) & 0xFF) < 0xF0) {
            tinted = true;
            // A single tinted pixel that is not exactly kCaret clears the flag for good.
            whole = whole && c == kCaret;
          }
        }
        if (tinted) columns.push_back(x);
      }
      // Fatal, because columns[0] is read below.
      ASSERT_EQ(columns.size(), 1u);
      EXPECT_TRUE(whole) << "the caret's column is only partly covered";
      // The first whole column at or after the caret's place.
      EXPECT_GE(columns[0], at(offset).dx - 1e-6);
      // Together with the lower bound this means rounding up to a whole column: at left 10.25 and
      // offset 0 the caret's place is 10.25 and it fills column 11, while at left 10 it fills
      // column 10.
      EXPECT_LT(columns[0], at(offset).dx + 1);
    }
    node_.unfocus();
  }
}

// The reference picture is a plain field holding three real bullets. The obscured text has 4 units
// but 3 clusters, so it must give the very same pixels.
TEST_F(TextFieldTest, ObscuredTextPaintsOneBulletPerCluster) {
  TextField::Options o = options();
  // The whole view is compared, so these readings are taken before the field has focus, when no
  // caret is painted.
  const auto pixels = [this] {
    h_.pump();
    return h_.view().readRgba();
  };
  show(o);
  controller_->setText(u"\u2022\u2022\u2022");
  const auto bullets = pixels();
  controller_->setText(u"ab\U0001F44D");
  const auto plain = pixels();
  o.obscureText = true;
  show(o);
  EXPECT_EQ(pixels(), bullets);
  // Guards the comparison above: if both texts painted nothing, the pictures would be equal as
  // well.
  EXPECT_NE(bullets, plain);
  // Offsets stay the real text's: the caret after the second bullet is at 2.
  focus();
  // One step left from the end at 4 passes the whole emoji, under a single bullet, and stops at 2.
  key(P::arrowLeft, K::arrowLeft);
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(2));
  // The 3 counts in the painted bullets, as at() asks the painter. The same place in the real text
  // is 4, since the emoji takes two units.
  click(at(3));
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(4)) << "after the third bullet: after the emoji";
}

// The pre-edit is already part of the controller's text, marked by the composing range. The commit
// replaces that range instead of adding to it.
TEST_F(TextFieldTest, ComposingTextIsUnderlinedUntilCommitted) {
  show(options());
  focus();
  compose("ni", 2);
  EXPECT_EQ(controller_->text(), u"ni");
  EXPECT_EQ(controller_->composing(), (TextRange{0, 2}));
  const std::vector<int> composing = inkRows();
  type("\xe4\xbd\xa0");  // the input method commits one character
  EXPECT_EQ(controller_->text(), u"\u4f60");
  EXPECT_FALSE(controller_->composing().isValid());
  // The same two letters again without a composing range, so that only the underline can make the
  // ink rows differ. The committed character has another shape and would not serve.
  controller_->setValue({u"ni", TextSelection::collapsed(2), TextRange::empty()});
  h_.pump();
  const std::vector<int> plain = inkRows();
  ASSERT_FALSE(composing.empty());
  ASSERT_FALSE(plain.empty());
  EXPECT_GT(composing.back(), plain.back()) << "an underline below the letters";
  // The pre-edit and its commit each report once, and the setValue above reports nothing.
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"ni", u"\u4f60"}));
}

// The text is wider than the 60 given. A negative scroll offset means that it has moved left to
// bring its end, where the caret is, into view.
TEST_F(TextFieldTest, AOneLineFieldScrollsToKeepTheCaretInView) {
  show(options(), 60);
  controller_->setText(u"a rather long line of text");
  EXPECT_EQ(editable().scrollOffset(), 0) << "unfocused, it shows its start";
  focus();
  EXPECT_LT(editable().scrollOffset(), 0);
  const Rect caret = editableQueries(*key_)->caretRectGlobal();
  EXPECT_LE(caret.right, 10 + 60);
  // The caret sits near the right edge at x 70, with its margin and 2 pixels of tolerance.
  EXPECT_GE(caret.left, 10 + 60 - RenderEditable::kCaretMargin - 2);
  key(P::home, K::home);
  EXPECT_EQ(editable().scrollOffset(), 0);
  // The word query and the point query agree with the text.
  EXPECT_EQ(editableQueries(*key_)->wordAt(3), (TextRange{2, 8}));
  // A round trip: at() turns offset 4 into a global point and the query must turn that point back
  // into 4, here with the text unscrolled.
  EXPECT_EQ(editableQueries(*key_)->positionAtGlobal(at(4)).offset, 4);
}

// A separate painter lays out the same text in the same style without a width limit, and the field
// must ask for exactly that plus room for the caret.
TEST_F(TextFieldTest, IntrinsicWidthAddsTheCaretMargin) {
  show(options());
  controller_->setText(u"abc");
  h_.pump();
  TextPainter painter(InlineSpan::textSpan(u"abc", style()));
  painter.layout();
  EXPECT_DOUBLE_EQ(editable().getMaxIntrinsicWidth(kInfinity),
                   painter.maxIntrinsicWidth() + RenderEditable::kCaretMargin);
  EXPECT_DOUBLE_EQ(editable().size().width, 200) << "it takes the width it is given";
}

// setText is silent, but clear() goes through onChanged, so the list holds one empty text.
TEST_F(TextFieldTest, ClearIsAUserEdit) {
  show(options());
  controller_->setText(u"abc");
  controller_->clear();
  EXPECT_EQ(controller_->text(), u"");
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u""}));
}

// The place reported to the input method must equal the caret's global rectangle, and must be
// reported again when the caret moves.
TEST_F(TextFieldTest, TheCandidateWindowFollowsTheCaret) {
  show(options());
  controller_->setText(u"abc");
  focus();
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(control_.caretRects.empty());
  const TextInputRect first = control_.caretRects.back();
  const Rect caret = editableQueries(*key_)->caretRectGlobal();
  EXPECT_DOUBLE_EQ(first.x, caret.left);
  EXPECT_DOUBLE_EQ(first.y, caret.top);
  EXPECT_GT(first.height, 10);
  key(P::home, K::home);
  // At offset 0 the caret stands on the field's left edge, which the padding in show() puts at 10.
  EXPECT_DOUBLE_EQ(control_.caretRects.back().x, 10);
}

// One field is taken from disabled to enabled and back through its options alone, with the same
// node and text.
TEST_F(TextFieldTest, DisabledTakesNoPressAndSelectAllOnFocusSelectsAll) {
  TextField::Options o = options();
  o.enabled = false;
  show(o);
  controller_->setText(u"abc");
  h_.pump();
  click(at(1));
  EXPECT_FALSE(node_.hasFocus());
  o.enabled = true;
  o.selectAllOnFocus = true;
  show(o);
  focus();
  EXPECT_EQ(controller_->selection(), TextSelection(0, 3));
  h_.loop().advance(1'000'000);
  // The field has the focus already, so this press does not select everything again.
  click(at(1));
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(1)) << "a press places the caret";
  // Disabled while focused, it lets the focus go and takes no typing.
  o.enabled = false;
  show(o);
  h_.pump();
  EXPECT_FALSE(node_.hasFocus());
  EXPECT_EQ(TextInput::instance().currentClient(), nullptr);
  // With the focus and the input client gone, the key finds no field to edit.
  key(P::backspace, K::backspace);
  EXPECT_EQ(controller_->text(), u"abc");
}

// Gestures that would select leave a collapsed selection at the place their extent would reach.
// Ctrl+A thus goes to 7, the end of "one two", and Shift+Left from there to 6.
TEST_F(TextFieldTest, WithoutInteractiveSelectionTheUserOnlyMovesTheCaret) {
  TextField::Options o = options();
  o.enableInteractiveSelection = false;
  show(o);
  controller_->setText(u"one two");
  h_.pump();
  click(at(5));
  click(at(5));
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(5)) << "a double click";
  key(P::keyA, K::keyA, {.control = true});
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(7)) << "ctrl+a";
  key(P::arrowLeft, K::arrowLeft, {.shift = true});
  EXPECT_EQ(controller_->selection(), TextSelection::collapsed(6)) << "shift+left";
}

// The caller supplies the hovered state and the field adds its own focus to it, so gaining focus
// must not lose hovered.
TEST_F(TextFieldTest, TheDecoratorLearnsTheFieldsFocus) {
  TextField::Options o = options();
  o.decoration = InputDecoration{};
  o.decorationStates.hovered = true;
  show(o);
  const auto states = [this] {
    std::optional<InputStates> found;
    h_.view().rootElement().visitDescendants([&found](Element& e) {
      // Looks for the decorator among the mounted widgets and copies its states. The visitor
      // returns false once it has found one.
      if (const auto* d = dynamic_cast<const InputDecorator*>(&e.widget())) found = d->options().states;
      return !found;
    });
    return found;
  };
  // Fatal, because the checks below dereference the optional.
  ASSERT_TRUE(states());
  EXPECT_FALSE(states()->focused);
  EXPECT_TRUE(states()->hovered);
  focus();
  EXPECT_TRUE(states()->focused);
  EXPECT_TRUE(states()->hovered);
}

}  // namespace
}  // namespace tk
