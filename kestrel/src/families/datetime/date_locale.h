// What the DateTime knows of dates: the local date and time from the
// engine's wall clock, calendar arithmetic on the proleptic Gregorian
// calendar, and the locale's date conventions from ICU.
//
// A locale is verified by its language: one ICU has no locales of at all
// is en_US (ICU's own fallback would be its root data, Monday first). The
// date fields follow the "yMd" pattern of the user locale; the month
// calendar's title, first weekday and weekday names follow the regional
// locale.
//
//   const NumericDateLayout layout = numericDateLayout(userLocale());   // d, M, y with "."
//   const CalendarNames& names = CalendarNames::of(systemLocale());
//   names.monthAndYear(2025, 2);                                         // "March 2025"
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

// A date and time as the DateTime counts them: month 0-based.
struct LocalDateTime {
  int64_t year = 1970;
  int64_t month = 0;
  int64_t day = 1;
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  bool operator==(const LocalDateTime&) const = default;
};

namespace local_clock {
// Wall-clock microseconds since the epoch: the loop's by default; tests
// put a fixed one in. Per engine.
using Clock = std::function<tk::Micros()>;
Clock& clock();
// The clock's time in the default time zone (TZ).
LocalDateTime now();
}  // namespace local_clock

namespace calendar_math {
// Days of the month (0-based; months outside 0..11 carry into the year).
int64_t daysInMonth(int64_t year, int64_t month);
// 1 = Monday ... 7 = Sunday.
int weekdayOf(int64_t year, int64_t month, int64_t day);
// The ISO 8601 week of the date: weeks start on Monday, week 1 holds the
// year's first Thursday.
int isoWeekNumber(int64_t year, int64_t month, int64_t day);
}  // namespace calendar_math

// The order of the three date fields ('M', 'd', 'y') and the one
// separator shown between them.
struct NumericDateLayout {
  std::array<char, 3> order{'M', 'd', 'y'};
  std::u16string separator = u"/";
  bool operator==(const NumericDateLayout&) const = default;
};

// The layout a numeric date pattern spells: runs of one letter count once,
// the text between the first two fields is the separator, text before the
// first and after the last field is dropped. A pattern without three fields
// or with nothing between the first two is M/d/y.
NumericDateLayout numericDateLayoutOf(std::u16string_view pattern);
// The layout of the locale's "yMd" pattern.
NumericDateLayout numericDateLayout(const LocaleTag& locale);

// The ICU locale name a locale is verified to ("de_CH"; "en_US" for a
// language ICU has no locales of).
std::string verifiedLocaleName(const LocaleTag& locale);

// The month calendar's names of one locale, made once per engine and locale.
class CalendarNames {
 public:
  static const CalendarNames& of(const LocaleTag& locale);

  // 1 = Monday ... 7 = Sunday.
  int firstWeekday() const { return firstWeekday_; }
  // Seven short names in display order, from the first weekday on.
  const std::array<std::u16string, 7>& weekdayNames() const { return weekdayNames_; }
  // The 1st of the month in the locale's "yMMMM" format.
  std::u16string monthAndYear(int64_t year, int64_t month) const;

  struct Formatter;
  CalendarNames(int firstWeekday, std::array<std::u16string, 7> weekdayNames, std::shared_ptr<Formatter> format);

 private:
  int firstWeekday_;
  std::array<std::u16string, 7> weekdayNames_;
  std::shared_ptr<Formatter> format_;
};

}  // namespace kestrel
