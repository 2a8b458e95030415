// The look of DateTimes on pixels, in the baseline scheme and the shipped
// theme, light and dark: date and time fields (focused, disabled), a
// drop-down with its calendar open, and the calendar in place with week
// numbers. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 build/release/tests/kestrel/src/families/datetime/datetime_test
#include <gtest/gtest.h>

#include "tests/kestrel/src/families/datetime/datetime_fixture.h"

namespace kestrel::testing {
namespace {

class DateTimeLooks : public DateTimeFixture<FamilyLookTest> {};

TEST_P(DateTimeLooks, FieldsAndTheOpenDropDown) {
  const DateValues march20{2025, 2, 20, 9, 8, 7};
  showDates({dateTime(11, tk::Rect::fromLTWH(150, 10, 160, 28), DateTimeImpl::kDropDown, march20),
             dateTime(12, tk::Rect::fromLTWH(10, 10, 130, 28), 0, march20),
             dateTime(13, tk::Rect::fromLTWH(10, 46, 130, 28), DateTimeImpl::kTime, march20),
             dateTime(14, tk::Rect::fromLTWH(10, 82, 130, 28), 0, march20, false)},
            look());
  focus(12);
  click({150 + 160 - 17, 24});
  ASSERT_TRUE(dates(11)->calendarOpen());
  expectLookGolden("datetime");
}

TEST_P(DateTimeLooks, TheCalendarInPlaceWithWeekNumbers) {
  // 10 February 2026, so that today shows beside the selected day.
  local_clock::clock() = [] { return tk::Micros{1770715230} * 1'000'000; };
  showDates(
      {dateTime(11, tk::Rect::fromLTWH(10, 10, 240, 185), DateTimeImpl::kCalendar | DateTimeImpl::kCalendarWeekNumbers,
                {.year = 2026, .month = 1, .day = 20})},
      look());
  expectLookGolden("calendar_weeks");
}

KESTREL_IN_EVERY_LOOK(DateTimeLooks);

}  // namespace
}  // namespace kestrel::testing
