// The month calendar: its grid, ISO weeks and names, and the CALENDAR
// style in place with its navigation, picked days and double clicks.
#include "kestrel/src/families/datetime/calendar_widget.h"

#include <gtest/gtest.h>

#include "tests/kestrel/src/families/datetime/datetime_fixture.h"
#include "toolkit/foundation/utf.h"

namespace kestrel::testing {
namespace {

// Weekdays count from Monday as 1 to Sunday as 7, and MonthGrid::of takes its first weekday in
// this form.
constexpr int kMonday = 1, kSunday = 7;

TEST(MonthGrid, LeadingBlanksAndRowsFollowTheFirstWeekday) {
  const struct {
    const char* what;
    // Months are 0-based here and in the calls below, so 11 is December.
    int64_t year, month;
    int firstWeekday;
    // Blanks are the cells before the 1st, and rows are the weeks needed for blanks and days
    // together. January 2025 with Sunday first has 3 blanks, and 3 + 31 = 34 cells fill 5 rows.
    // March 2025 needs 6 + 31 = 37 cells and so 6 rows, while February 2026 fits its 28 days into
    // exactly 4.
    int blanks, rows;
  } cases[] = {
      {"January 2025 starts on a Wednesday", 2025, 0, kSunday, 3, 5},
      {"the same, Monday first", 2025, 0, kMonday, 2, 5},
      {"February 2026 starts on a Sunday", 2026, 1, kSunday, 0, 4},
      {"February 2021 starts on a Monday", 2021, 1, kMonday, 0, 4},
      {"March 2025 (31 days) starts on a Saturday", 2025, 2, kSunday, 6, 6},
      {"December 2024 (31 days) starts on a Sunday", 2024, 11, kMonday, 6, 6},
  };
  for (const auto& c : cases) {
    const MonthGrid grid = MonthGrid::of(c.year, c.month, c.firstWeekday);
    EXPECT_EQ(grid.leadingBlanks, c.blanks) << c.what;
    EXPECT_EQ(grid.rows, c.rows) << c.what;
  }
}

TEST(CalendarMath, IsoWeeksAndMonthLengths) {
  EXPECT_EQ(calendar_math::isoWeekNumber(2024, 11, 31), 1);  // a Tuesday, in the week of 2 January 2025
  EXPECT_EQ(calendar_math::isoWeekNumber(2021, 0, 1), 53);   // a Friday, in the last week of 2020
  EXPECT_EQ(calendar_math::isoWeekNumber(2023, 0, 1), 52);   // a Sunday
  EXPECT_EQ(calendar_math::isoWeekNumber(2026, 0, 1), 1);    // a Thursday
  // 30 June 2025 is a Monday, 182 days or 26 full weeks after Monday 30 December 2024, where week
  // 1 began.
  EXPECT_EQ(calendar_math::isoWeekNumber(2025, 5, 30), 27);
  EXPECT_EQ(calendar_math::daysInMonth(2024, 1), 29);
  // A century year is a leap year only when 400 divides it, so 1900 has 28 days in February and
  // 2000 has 29.
  EXPECT_EQ(calendar_math::daysInMonth(1900, 1), 28);
  EXPECT_EQ(calendar_math::daysInMonth(2000, 1), 29);
  EXPECT_EQ(calendar_math::daysInMonth(2025, 3), 30);
  // A month past 11 carries into the next year: 13 is 12 + 1, month 1 of 2026.
  EXPECT_EQ(calendar_math::daysInMonth(2025, 13), 28);  // February 2026
}

// Shows one calendar with id 11 at kOrigin. The helpers add kOrigin to the offsets CalendarWidget
// computes for its own layout, so clicks follow that layout. They pass false for the week numbers,
// which showCalendar never turns on.
class Calendars : public DateTimeFixture<FamilyTest> {
 protected:
  static constexpr tk::Offset kOrigin{10, 10};
  void showCalendar(const DateValues& values, std::optional<bool> enabled = std::nullopt) {
    showDates(
        {dateTime(11, tk::Rect::fromLTWH(kOrigin.dx, kOrigin.dy, 212, 185), DateTimeImpl::kCalendar, values, enabled)});
  }
  // Hits the right cell only while that month is shown and weeks start on Sunday, as they do under
  // the fixture's en-US. For 12 March 2025 the 6 blanks put the day at index 6 + 11 = 17, which is
  // row 2, column 3, counted from 0.
  tk::Offset dayCentre(int64_t year, int64_t month, int64_t day) {
    const tk::Offset cell = CalendarWidget::dayCellOffset(MonthGrid::of(year, month, kSunday), false, day);
    return {kOrigin.dx + cell.dx + CalendarWidget::kCell / 2, kOrigin.dy + cell.dy + CalendarWidget::kCell / 2};
  }
  // The place of the next button depends on whether week numbers are shown, the place of the
  // previous one does not.
  tk::Offset next() { return kOrigin + CalendarWidget::nextMonthCentre(false); }
  tk::Offset previous() { return kOrigin + CalendarWidget::previousMonthCentre(); }
};

TEST_F(Calendars, NamesFollowTheRegionalLocale) {
  using Names = std::array<std::u16string, 7>;
  const Names english{u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"};
  const Names german{u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"};
  const struct {
    std::u16string locale, regional;
    Names weekdays;
    std::u16string title;
  } cases[] = {
      {u"en-US", u"", english, u"March 2025"},
      {u"en-US", u"de-DE", german, u"März 2025"},
      {u"de", u"", german, u"März 2025"},
      {u"xx", u"", english, u"March 2025"},  // en_US: Sunday first, not ICU's root data
  };
  // The regional locale wins over the language when both are given, as the German names for en-US
  // with de-DE show.
  for (const auto& c : cases) {
    setLocales(c.locale, c.regional);
    const CalendarNames& names = CalendarNames::of(systemLocale());
    EXPECT_EQ(names.weekdayNames(), c.weekdays) << tk::utf16ToUtf8(c.locale + u"/" + c.regional);
    EXPECT_EQ(names.monthAndYear(2025, 2), c.title) << tk::utf16ToUtf8(c.locale + u"/" + c.regional);
  }
}

// Navigation reports the shown month with the model's day, moved into the
// month when it does not fit there.
TEST_F(Calendars, NavigationReportsTheShownMonth) {
  // The dates leave the time unset, so the reports carry the fixture's local time, 00:20:30. In
  // the last case 31 January moves on to February 2025, which has 28 days, and the day becomes 28.
  const struct {
    DateValues date;
    bool forward;
    testhost::Message reported;
  } cases[] = {
      {{.year = 2024, .month = 11, .day = 5}, true, selection(2025, 0, 5, 0, 20, 30)},
      {{.year = 2025, .month = 0, .day = 5}, false, selection(2024, 11, 5, 0, 20, 30)},
      {{.year = 2025, .month = 0, .day = 31}, true, selection(2025, 1, 28, 0, 20, 30)},
  };
  showCalendar({});
  for (const auto& c : cases) {
    // The same calendar serves all cases, so it must follow the changed model to the new month
    // before the click. The fields are day, month and year under the numbers dateTime() uses, and
    // each case has to set all three.
    change(type::kDateTime, 11,
           RecordBytes()
               .field(1472)
               .zigzag(*c.date.day)
               .field(1475)
               .zigzag(*c.date.month)
               .field(1477)
               .zigzag(*c.date.year));
    // Marked after the change and before the click, so that only what the click causes is
    // compared.
    markHeard();
    click(c.forward ? next() : previous());
    EXPECT_EQ(bodies(heardSince({channel::kSelectionSelection})), std::vector<testhost::Message>{c.reported});
  }
}

TEST_F(Calendars, APickedDayIsReportedBetweenTheControlsMouseDownAndMouseUp) {
  showCalendar({.year = 2025, .month = 2, .day = 20});
  click(dayCentre(2025, 2, 12));
  const auto order = sent({channel::kMouseMouseDown, channel::kSelectionSelection, channel::kMouseMouseUp});
  // Stops here on a wrong count, since the lines below index the list.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].channel, channel::kMouseMouseDown);
  // A picked day carries the state mask, which the reports of the navigation leave out.
  EXPECT_EQ(order[1].body, selection(2025, 2, 12, 0, 20, 30, DateTimeImpl::kPickedDay));
  EXPECT_EQ(order[2].channel, channel::kMouseMouseUp);
  // The day the control already holds is not picked again.
  advanceMs(1000);
  // The second that passes before this click keeps it from forming a double click with the first
  // one. The control now holds the 12th although the model sent the 20th.
  click(dayCentre(2025, 2, 12));
  EXPECT_EQ(selections().size(), 1u);
}

TEST_F(Calendars, ADoubleClickOnADayPicksItThenSendsDefaultSelection) {
  showCalendar({.year = 2025, .month = 2, .day = 20});
  click(dayCentre(2025, 2, 3));
  // No time passes between the clicks, so they count as a double click. The second finds the 3rd
  // already held and adds no Selection, which leaves two events in all.
  click(dayCentre(2025, 2, 3));
  const auto events = sent({channel::kSelectionSelection, channel::kSelectionDefaultSelection});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].body, selection(2025, 2, 3, 0, 20, 30, DateTimeImpl::kPickedDay));
  EXPECT_EQ(events[1].channel, channel::kSelectionDefaultSelection);
  EXPECT_TRUE(events[1].body.empty());
}

TEST_F(Calendars, ADisabledCalendarIgnoresPressesAndNavigation) {
  showCalendar({.year = 2025, .month = 2, .day = 20}, false);
  click(dayCentre(2025, 2, 3));
  click(next());
  // Navigation reports a Selection as well, so one empty list covers both clicks.
  EXPECT_TRUE(selections().empty());
}

}  // namespace
}  // namespace kestrel::testing
