// The Spinner's numbers, and the Spinner end to end under the host's gates.
#include "kestrel/src/families/values/spinner_tessel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/src/config/config_flags.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/services/text_input.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;
using spinner_number::format;
using spinner_number::typedValue;

TEST(SpinnerNumbers, FormatWithTheDigitsAndTheSeparator) {
  EXPECT_EQ(format(1234, 2, u","), u"12,34");
  EXPECT_EQ(format(-5, 2, u"."), u"-0.05");
  EXPECT_EQ(format(7, 0, u","), u"7");
  EXPECT_EQ(format(INT64_MIN, 3, u"."), u"-9223372036854775.808");
}

TEST(SpinnerNumbers, TypedTextBecomesAnExactClampedInteger) {
  const struct {
    std::u16string text;
    int64_t digits;
    std::optional<int64_t> value;
  } cases[] = {
      {u"1,005", 2, 101},  // a double would make 100.49999...
      {u"2,25", 1, 23},
      {u"-2,25", 1, -23},
      {u"3", 2, 300},
      {u",5", 1, 5},
      {u"99999999999999999999999", 0, 1000},
      {u"-99999999999999999999999", 0, -1000},
      {u"1e2", 0, 100},
      {u"inf", 0, std::nullopt},
      {u"nan", 0, std::nullopt},
      {u"1e400", 0, std::nullopt},
      {u"-", 0, std::nullopt},
      {u",", 1, std::nullopt},
      {u"", 0, std::nullopt},
      {u"12a", 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(typedValue(c.text, c.digits, u",", -1000, 1000), c.value) << tk::utf16ToUtf8(c.text);
}

class Spinners : public FamilyTest {
 protected:
  void SetUp() override { applyConfigFlags(ConfigFlags::read(testhost::Record().string(1097, u",").bytes())); }
  SpinnerImpl* spinner() { return stateOf<SpinnerImpl>(11); }
  void showSpinner(std::optional<bool> enabled = true) {
    SceneModel m{kSpinner, 11, {}};
    rect(m.fields, 10, 10, 120, 32);
    if (enabled) m.fields.field(1160).byte(*enabled ? 2 : 1);
    m.fields.field(4736).zigzag(2);
    m.fields.field(4739).zigzag(100000).field(4740).zigzag(-100000).field(4742).zigzag(1234);
    showScene({m});
  }
  void op(int64_t channel, const char* key, bool value) {
    host.send(testhost::frameTo(kSpinner, 11, channel, testhost::tagged(TaggedMap{{key, value}})));
    barrier();
    barrier();
    pump();
  }
};

TEST_F(Spinners, ShowsTheValueWithTheHostSeparatorAndHoldsTextThatIsNoNumber) {
  showSpinner();
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  spinner()->swtFocusNode()->requestFocus();
  pump();
  typeText(u"a");
  const auto modify = sent({65});
  ASSERT_EQ(modify.size(), 1u);
  EXPECT_EQ(modify[0].body,
            testhost::Record().zigzag(1858, 1).zigzag(1863, 5).zigzag(1877, 5).string(1879, u"12,34a").bytes());
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  // The host lets it through while its modify gate is not armed.
  op(192, "doit", true);
  EXPECT_EQ(spinner()->fieldText(), u"12,34a");
}

TEST_F(Spinners, EnterSubmitsTheTypedValueAndRefusedTextReverts) {
  showSpinner();
  spinner()->swtFocusNode()->requestFocus();
  pump();
  key(tk::LogicalKeyboardKey::backspace, tk::PhysicalKeyboardKey::backspace);
  key(tk::LogicalKeyboardKey::backspace, tk::PhysicalKeyboardKey::backspace);
  typeText(u"5");
  EXPECT_EQ(spinner()->fieldText(), u"12,5");
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  EXPECT_EQ(spinner()->fieldText(), u"12,50");
  EXPECT_EQ(bodies(sent({86})), std::vector<testhost::Message>{testhost::Record().zigzag(1867, 1250).bytes()});
  typeText(u"x");
  op(192, "doit", false);
  EXPECT_EQ(spinner()->fieldText(), u"12,50");
}

TEST_F(Spinners, TypingWaitsForTheKeyVerdictWhileTheHostArmsIt) {
  showSpinner();
  spinner()->swtFocusNode()->requestFocus();
  pump();
  op(189, "value", true);
  typeText(u"9");
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  op(188, "doit", false);
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  EXPECT_TRUE(sent({65}).empty());
  typeText(u"9");
  advanceMs(400);  // no verdict: the gate fails open
  EXPECT_EQ(spinner()->fieldText(), u"12,349");
  EXPECT_EQ(sent({65}).size(), 1u);
}

TEST_F(Spinners, TypedNumbersShieldTheFieldFromTheHostUntilEnter) {
  showSpinner();
  spinner()->swtFocusNode()->requestFocus();
  pump();
  typeText(u"5");
  change(kSpinner, 11, RecordBytes().field(4742).zigzag(999999));
  EXPECT_EQ(spinner()->fieldText(), u"12,345");
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  EXPECT_EQ(spinner()->fieldText(), u"12,35");
  // Once submitted, the host's values show again, clamped to its range.
  change(kSpinner, 11, RecordBytes().field(4742).zigzag(999999));
  EXPECT_EQ(spinner()->fieldText(), u"1000,00");
  // Focus loss drops a key proposal that waits and reports FocusOut.
  op(189, "value", true);
  typeText(u"1");
  stateOf<SpinnerImpl>(11)->swtFocusNode()->unfocus();
  pump();
  advanceMs(400);
  EXPECT_EQ(spinner()->fieldText(), u"1000,00");
  EXPECT_EQ(sent({39}).size(), 1u);
}

TEST_F(Spinners, HoldingAnArrowStepsAtOnceThenRepeats) {
  showSpinner();
  const tk::Offset up{10 + 120 - 10, 10 + 8};
  press(up);
  auto steps = [&] { return sent({88}); };
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(steps()[0].body, testhost::Record().zigzag(1856, 1).zigzag(1860, SpinnerImpl::kArrowUp).bytes());
  advanceMs(499);
  EXPECT_EQ(steps().size(), 1u);
  advanceMs(51);
  ASSERT_EQ(steps().size(), 2u);
  EXPECT_EQ(steps()[1].body, testhost::Record().zigzag(1856, 0).zigzag(1860, SpinnerImpl::kArrowUp).bytes());
  release(up);
  advanceMs(200);
  EXPECT_EQ(steps().size(), 2u);
}

TEST_F(Spinners, ASpinnerWhoseEnabledWasNeverSentSendsNoSteps) {
  showSpinner(std::nullopt);
  click({10 + 120 - 10, 10 + 8});
  EXPECT_TRUE(sent({88}).empty());
}

// The caret moves with the arrow keys, Home and a press; typing and
// deleting work where it stands, and text the host refuses leaves it at the end.
TEST_F(Spinners, EditsHappenAtTheCaret) {
  showSpinner();
  spinner()->swtFocusNode()->requestFocus();
  pump();
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(5));
  key(tk::LogicalKeyboardKey::arrowLeft, tk::PhysicalKeyboardKey::arrowLeft);
  key(tk::LogicalKeyboardKey::arrowLeft, tk::PhysicalKeyboardKey::arrowLeft);
  typeText(u"5");
  EXPECT_EQ(spinner()->fieldText(), u"12,534");
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(4));
  const auto modify = sent({65});
  ASSERT_EQ(modify.size(), 1u);
  EXPECT_EQ(modify[0].body,
            testhost::Record().zigzag(1858, 1).zigzag(1863, 3).zigzag(1877, 3).string(1879, u"12,534").bytes());
  key(tk::LogicalKeyboardKey::backspace, tk::PhysicalKeyboardKey::backspace);
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  key(tk::LogicalKeyboardKey::home, tk::PhysicalKeyboardKey::home);
  key(tk::LogicalKeyboardKey::delete_, tk::PhysicalKeyboardKey::delete_);
  EXPECT_EQ(spinner()->fieldText(), u"2,34");
  // A press at the field's right end puts the caret after the last digit.
  click({10 + 120 - 20 - 8 - 1, 10 + 16});
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(4));
  key(tk::LogicalKeyboardKey::arrowLeft, tk::PhysicalKeyboardKey::arrowLeft);
  typeText(u"x");
  op(192, "doit", false);
  EXPECT_EQ(spinner()->fieldText(), u"12,34");
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(5));
}

// A press on the field's empty left part focuses it with the caret before
// the first digit, the nearest boundary.
TEST_F(Spinners, APressBesideTheDigitsPutsTheCaretAtTheNearestEnd) {
  showSpinner();
  click({10 + 12, 10 + 16});
  EXPECT_TRUE(spinner()->swtFocusNode()->hasFocus());
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(0));
  typeText(u"1");
  EXPECT_EQ(spinner()->fieldText(), u"112,34");
}

// The focused field's caret stands after the last digit, not on it, and
// blinks at half a second; a move shows it again at once, where it went.
TEST_F(Spinners, TheCaretBlinksAfterTheLastDigitAndShowsAgainOnEveryMove) {
  showSpinner();
  spinner()->swtFocusNode()->requestFocus();
  settleBlends();  // the focus border's blend, 200 ms into the caret's first phase
  // Inside the frame, left of the arrow buttons.
  constexpr int left = 12, right = 10 + 120 - 20 - 2, top = 14, bottom = 38;
  const auto at = [](const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = rgba.data() + (std::size_t(y) * 320 + x) * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  const auto changedColumns = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<int> columns;
    for (int x = left; x <= right; ++x)
      for (int y = top; y <= bottom; ++y)
        if (at(a, x, y) != at(b, x, y)) {
          columns.push_back(x);
          break;
        }
    return columns;
  };
  const std::vector<uint8_t> shown = headless().readRgba();
  advanceMs(299);
  EXPECT_TRUE(changedColumns(shown, headless().readRgba()).empty()) << "hidden before its phase ended";
  advanceMs(1);
  const std::vector<uint8_t> hidden = headless().readRgba();
  const std::vector<int> caret = changedColumns(shown, hidden);
  ASSERT_EQ(caret.size(), 1u);
  int lastInk = 0;
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y)
      if (at(hidden, x, y) != at(hidden, left, top)) lastInk = x;
  EXPECT_GT(caret[0], lastInk) << "the caret is drawn into the last digit";
  advanceMs(500);
  EXPECT_EQ(changedColumns(shown, headless().readRgba()), std::vector<int>{}) << "shown again";
  advanceMs(250);
  key(tk::LogicalKeyboardKey::arrowLeft, tk::PhysicalKeyboardKey::arrowLeft);
  advanceMs(400);  // past where the old phase would have hidden it
  const std::vector<int> moved = changedColumns(hidden, headless().readRgba());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_LT(moved[0], caret[0]);
}

TEST_F(Spinners, ADoubleClickSelectsTheNumberAndTypingReplacesIt) {
  showSpinner();
  const tk::Offset onText{90, 26};
  click(onText);
  click(onText);
  advanceMs(0);  // the word is chosen after the frame that focuses the field
  EXPECT_EQ(spinner()->fieldSelection(), (tk::TextSelection{0, 5}));
  typeText(u"7");
  EXPECT_EQ(spinner()->fieldText(), u"7");
  EXPECT_EQ(spinner()->fieldSelection(), tk::TextSelection::collapsed(1));
}

// The field's one line in bounds that leave less than its padding around
// it: the padding gives way and the digits show whole, as tall as in a
// spinner with room to spare.
TEST_F(Spinners, DigitsShowWholeWhereThePaddingLeavesNoRoom) {
  const auto spinnerAt = [](int64_t id, int64_t x, int64_t height) {
    SceneModel m{kSpinner, id, {}};
    rect(m.fields, x, 10, 100, height);
    m.fields.field(1160).byte(2).field(4736).zigzag(1).field(4742).zigzag(25);
    return m;
  };
  showScene({spinnerAt(11, 10, 32), spinnerAt(12, 150, 72)});
  const std::vector<uint8_t> rgba = headless().readRgba();
  // The rows of dark ink inside the frame, left of the arrow column.
  const auto inkRows = [&](int x, int height) {
    int top = height, bottom = -1;
    for (int y = 12; y < 10 + height - 2; ++y)
      for (int dx = x + 2; dx < x + 100 - 22; ++dx) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * 320 + dx) * 4];
        if (p[0] + p[1] + p[2] < 3 * 128) top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return bottom - top + 1;
  };
  const int roomy = inkRows(150, 72);
  ASSERT_GT(roomy, 5);
  EXPECT_EQ(inkRows(10, 32), roomy);
}

}  // namespace
}  // namespace kestrel::testing
