// The DateTime's fields end to end: their order by locale, the styles'
// fields, keys and typed digits with the Selection each change sends, and
// the drop-down calendar.
#include "kestrel/src/families/datetime/datetime_tessel.h"

#include <gtest/gtest.h>

#include "tests/kestrel/src/families/datetime/datetime_fixture.h"
#include "toolkit/foundation/utf.h"

namespace kestrel::testing {
namespace {

using Key = tk::LogicalKeyboardKey;
using Physical = tk::PhysicalKeyboardKey;

constexpr tk::Rect kField = tk::Rect::fromLTWH(10, 10, 160, 28);
const DateValues kMarch20{2025, 2, 20, 9, 8, 7};

std::string joined(const std::vector<std::u16string>& texts, const std::u16string& separator) {
  std::u16string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? separator : u"") + texts[i];
  return tk::utf16ToUtf8(out);
}

TEST(NumericDateLayout, PatternsWithoutThreeFieldsOrASeparatorAreMonthDayYear) {
  const struct {
    std::u16string pattern;
    NumericDateLayout layout;
  } cases[] = {
      {u"y-MM-dd", {{'y', 'M', 'd'}, u"-"}},
      {u"dd.MM.y 'г'.", {{'d', 'M', 'y'}, u"."}},
      {u"y. M. d.", {{'y', 'M', 'd'}, u". "}},
      {u"MMM y", {}},
      {u"yMd", {}},
      {u"d/M", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(numericDateLayoutOf(c.pattern), c.layout) << tk::utf16ToUtf8(c.pattern);
}

class DateTimes : public DateTimeFixture<FamilyTest> {};

TEST_F(DateTimes, DateFieldsFollowTheUserLocale) {
  const struct {
    std::u16string locale;
    std::string shown;
  } cases[] = {
      {u"en-US", "03/20/2025"}, {u"de", "20.03.2025"}, {u"ja", "2025/03/20"},
      {u"sv", "2025-03-20"},    {u"xx", "03/20/2025"},  // a language ICU has no locales of
  };
  showDates({dateTime(11, kField, 0, kMarch20)});
  for (const auto& c : cases) {
    setLocales(c.locale);
    change(type::kDateTime, 11, RecordBytes().field(1472).zigzag(20));  // builds again
    EXPECT_EQ(joined(dates()->shownFields(), dates()->shownSeparator()), c.shown) << tk::utf16ToUtf8(c.locale);
  }
}

// Two columns of controls in the root composite.
tk::Rect slot(std::size_t i) { return tk::Rect::fromLTWH(i % 2 == 0 ? 10 : 165, 10 + 34.0 * (i / 2), 145, 28); }

TEST_F(DateTimes, EachStyleShowsItsFields) {
  const struct {
    int64_t style;
    std::string shown;
  } cases[] = {
      {0, "03/20/2025"},
      {0x10000, "03/20/2025"},  // MEDIUM looks like the default
      {DateTimeImpl::kShort, "03/2025"},
      {DateTimeImpl::kTime, "09:08:07"},
      {DateTimeImpl::kTime | DateTimeImpl::kShort, "09:08"},
      {DateTimeImpl::kDropDown, "03/20/2025"},
  };
  std::vector<SceneModel> models;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    models.push_back(dateTime(11 + static_cast<int64_t>(i), slot(i), cases[i].style, kMarch20));
  showDates(models);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DateTimeImpl* shown = dates(11 + static_cast<int64_t>(i));
    EXPECT_EQ(joined(shown->shownFields(), shown->shownSeparator()), cases[i].shown) << cases[i].style;
  }
}

// An unset model shows and reports the local date and time: already the
// 15th in Berlin while it is still the 14th in UTC.
TEST_F(DateTimes, UnsetValuesAreTheLocalDateAndTime) {
  showDates({dateTime(11, kField, 0), dateTime(12, tk::Rect::fromLTWH(10, 50, 160, 28), DateTimeImpl::kTime)});
  EXPECT_EQ(joined(dates()->shownFields(), u"/"), "03/15/2025");
  EXPECT_EQ(joined(dates(12)->shownFields(), u":"), "00:20:30");
  focus();
  up();
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2025, 3, 15, 0, 20, 30)});
}

TEST_F(DateTimes, UpOnDecemberWrapsToJanuaryAndReportsTheWholeDate) {
  showDates({dateTime(11, kField, 0, {.month = 11, .day = 5})});
  focus();
  up();
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2025, 0, 5, 0, 20, 30)});
  EXPECT_EQ(dates()->shownFields()[0], u"01");
  down();
  EXPECT_EQ(selections().back(), selection(2025, 11, 5, 0, 20, 30));
}

TEST_F(DateTimes, EnterSendsDefaultSelectionWithoutABody) {
  showDates({dateTime(11, kField, 0, kMarch20)});
  focus();
  press(Key::enter, Physical::enter);
  press(Key::numpadEnter, Physical::numpadEnter);
  EXPECT_EQ(defaultSelections(), (std::vector<testhost::Message>{{}, {}}));
  EXPECT_TRUE(selections().empty());
}

// Each digit reports the clamped value; the field waits for a second digit
// only while one could still fit.
TEST_F(DateTimes, TypedDigitsSetTheFieldAndMoveOnWhenNoMoreCanFit) {
  const struct {
    std::u16string digits;
    std::vector<int64_t> months;  // reported, 0-based
    int64_t active;               // the field active afterwards
  } cases[] = {
      {u"1", {0}, 0}, {u"12", {0, 11}, 1}, {u"2", {1}, 1}, {u"0", {0}, 0}, {u"13", {0, 11}, 1},
  };
  std::vector<SceneModel> models;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    models.push_back(dateTime(11 + static_cast<int64_t>(i), slot(i), 0, kMarch20));
  showDates(models);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const int64_t id = 11 + static_cast<int64_t>(i);
    focus(id);
    markHeard();
    for (const char16_t d : c.digits) typeDigit(d);
    std::vector<testhost::Message> expected;
    for (const int64_t m : c.months) expected.push_back(selection(2025, m, 20, 9, 8, 7));
    EXPECT_EQ(bodies(heardSince({channel::kSelectionSelection})), expected) << tk::utf16ToUtf8(c.digits);
    EXPECT_EQ(dates(id)->activeField(), c.active) << tk::utf16ToUtf8(c.digits);
  }
}

TEST_F(DateTimes, AYearTypedDigitByDigitIsClampedUntilItHasFourDigits) {
  setLocales(u"ja");  // the year comes first
  showDates({dateTime(11, kField, 0, kMarch20)});
  focus();
  for (const char16_t d : std::u16string(u"2031")) typeDigit(d);
  const testhost::Message clamped = selection(1752, 2, 20, 9, 8, 7);
  EXPECT_EQ(selections(), (std::vector<testhost::Message>{clamped, clamped, clamped, selection(2031, 2, 20, 9, 8, 7)}));
  EXPECT_EQ(dates()->activeField(), 1);
}

TEST_F(DateTimes, HomeAtTheMinimumSendsNothingAndEndGoesToTheMaximum) {
  showDates({dateTime(11, kField, 0, {.year = 2025, .month = 0, .day = 20})});
  focus();
  press(Key::home, Physical::home);
  EXPECT_TRUE(selections().empty());
  press(Key::end, Physical::end);
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2025, 11, 20, 0, 20, 30)});
}

TEST_F(DateTimes, LeftAndRightMoveBetweenFieldsWithinTheRow) {
  showDates({dateTime(11, kField, 0, kMarch20)});
  focus();
  press(Key::arrowLeft, Physical::arrowLeft);
  EXPECT_EQ(dates()->activeField(), 0);
  for (int i = 0; i < 3; ++i) press(Key::arrowRight, Physical::arrowRight);
  EXPECT_EQ(dates()->activeField(), 2);
  up();
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2026, 2, 20, 9, 8, 7)});
}

// The day is moved into the new month before the host hears of it, and the
// day field's own wrap follows the month it shows.
TEST_F(DateTimes, AMonthOrYearChangeKeepsTheDayInsideTheMonth) {
  showDates({dateTime(11, kField, 0, {.year = 2024, .month = 2, .day = 31})});
  focus();
  up();  // April
  EXPECT_EQ(selections().back(), selection(2024, 3, 30, 0, 20, 30));
  EXPECT_EQ(dates()->shownFields()[1], u"30");
  down();
  down();  // February of a leap year
  EXPECT_EQ(selections().back(), selection(2024, 1, 29, 0, 20, 30));
  press(Key::arrowRight, Physical::arrowRight);
  up();
  EXPECT_EQ(selections().back(), selection(2024, 1, 1, 0, 20, 30));
  press(Key::arrowRight, Physical::arrowRight);
  down();  // 2023: the 1st fits
  EXPECT_EQ(selections().back(), selection(2023, 1, 1, 0, 20, 30));
}

TEST_F(DateTimes, ATapMakesTheNearestFieldActiveAndTheSpinnerButtonsStepIt) {
  showDates({dateTime(11, kField, 0, kMarch20)});
  click({kField.right - 30, kField.center().dy});  // right of the last field's text
  EXPECT_EQ(dates()->activeField(), 2);
  EXPECT_EQ(bodies(sent({channel::kFocusFocusIn})).size(), 1u);
  click({kField.right - 4, kField.top + 7});  // the up button
  click({kField.right - 4, kField.bottom - 7});
  click({kField.right - 4, kField.bottom - 7});
  EXPECT_EQ(selections(),
            (std::vector<testhost::Message>{selection(2026, 2, 20, 9, 8, 7), selection(2025, 2, 20, 9, 8, 7),
                                            selection(2024, 2, 20, 9, 8, 7)}));
  dates()->swtFocusNode()->unfocus();
  pump();
  EXPECT_EQ(bodies(sent({channel::kFocusFocusOut})).size(), 1u);
}

TEST_F(DateTimes, ADisabledDateTimeTakesNoButtonTaps) {
  showDates({dateTime(11, kField, 0, kMarch20, false)});
  click({kField.right - 4, kField.top + 7});
  EXPECT_TRUE(selections().empty());
}

// ---- the drop-down ----

class DropDowns : public DateTimes {
 protected:
  void SetUp() override {
    DateTimes::SetUp();
    showDates({dateTime(11, kField, DateTimeImpl::kDropDown, kMarch20)});
  }
  // The centre of a day's cell of March 2025 in the calendar below the field.
  tk::Offset dayCentre(int64_t day) {
    const tk::Offset cell = CalendarWidget::dayCellOffset(MonthGrid::of(2025, 2, 7), false, day);
    return {kField.left + cell.dx + CalendarWidget::kCell / 2, kField.bottom + cell.dy + CalendarWidget::kCell / 2};
  }
  const tk::Offset button{kField.right - 17, kField.center().dy};
};

TEST_F(DropDowns, AltDownTogglesTheCalendarAndDownAloneDecrements) {
  focus();
  withAlt(Key::arrowDown, Physical::arrowDown);
  EXPECT_TRUE(dates()->calendarOpen());
  withAlt(Key::arrowDown, Physical::arrowDown);
  EXPECT_FALSE(dates()->calendarOpen());
  down();
  EXPECT_FALSE(dates()->calendarOpen());
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2025, 1, 20, 9, 8, 7)});
  press(Key::f4, Physical::f4);
  EXPECT_TRUE(dates()->calendarOpen());
  // The Display sends the host an Escape that closes it with doit false.
  tk::KeyEvent escape;
  escape.logicalKey = Key::escape;
  escape.physicalKey = Physical::escape;
  EXPECT_TRUE(key_forwarding::openPopupClosesOnKey(escape));
  press(Key::escape, Physical::escape);
  EXPECT_FALSE(dates()->calendarOpen());
  EXPECT_FALSE(key_forwarding::openPopupClosesOnKey(escape));
}

TEST_F(DropDowns, APickedDaySendsOneSelectionAsAButtonPressAndCloses) {
  click(button);
  ASSERT_TRUE(dates()->calendarOpen());
  click(dayCentre(26));
  EXPECT_FALSE(dates()->calendarOpen());
  EXPECT_EQ(selections(), std::vector<testhost::Message>{selection(2025, 2, 26, 9, 8, 7, DateTimeImpl::kPickedDay)});
  EXPECT_EQ(dates()->shownFields()[1], u"26");
  // Closed: the same place is the root composite's again.
  click(dayCentre(26));
  EXPECT_EQ(selections().size(), 1u);
}

TEST_F(DropDowns, ATapOutsideClosesTheCalendarWithoutAnEvent) {
  click(button);
  ASSERT_TRUE(dates()->calendarOpen());
  click({300, 150});
  EXPECT_FALSE(dates()->calendarOpen());
  EXPECT_TRUE(selections().empty());
  // The button toggles: a press on it is not outside.
  click(button);
  click(button);
  EXPECT_FALSE(dates()->calendarOpen());
}

TEST_F(DropDowns, EnterClosesTheCalendarAndSendsDefaultSelection) {
  focus();
  press(Key::f4, Physical::f4);
  press(Key::enter, Physical::enter);
  EXPECT_FALSE(dates()->calendarOpen());
  EXPECT_EQ(defaultSelections().size(), 1u);
}

// Every press of the drop-down picks its day, the second of a double click too.
TEST_F(DropDowns, EveryPressPicksItsDay) {
  click(button);
  click(dayCentre(3));
  click(button);
  click(dayCentre(3));
  EXPECT_EQ(selections().size(), 2u);
  EXPECT_TRUE(defaultSelections().empty());
}

}  // namespace
}  // namespace kestrel::testing
