/*
 * Supplies date arithmetic, a local clock and the date patterns and names of ICU. Dates become day
 * counts from 1970, and weekdays and week numbers are worked out from those counts. A locale tag
 * is first turned into a name whose language ICU has, or into en_US; layouts and names are then
 * cached under that name for the current engine, so all tags that fall back share one entry. The
 * calendar functions take months from 0, the day count takes them from 1.
 */
#include "kestrel/src/families/datetime/date_locale.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

constexpr const char* kFallbackLocale = "en_US";

std::u16string fromIcu(const icu::UnicodeString& text) {
  // The length is passed along because ICU's buffer need not end in a null.
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

// Rounds down where C++ rounds toward zero. For -1 and 12 the quotient is -1 and floorMod() gives
// 11, which is what carrying months into years needs.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a civil date (month 1..12).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before. For 1970-01-01 the year becomes 1969, era 4, year 369 and day 306,
  // and the sum comes to 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = floorDiv(year, 400);
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The year of a day count.
int64_t yearOfDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDiv(days, 146097);
  const int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
  // count as the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  // Months are counted from March here, so 10 and 11 are January and February of the following
  // civil year.
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The engine's verified locales and what was read of them.
struct DateLocaleCache {
  std::optional<std::set<std::string>> languages;
  std::map<std::string, std::string> verified;
  std::map<std::string, NumericDateLayout> layouts;
  // CalendarNames::of() hands out references to these objects, so an entry must not be replaced
  // while one is in use.
  std::map<std::string, std::unique_ptr<const CalendarNames>> names;
};

DateLocaleCache& cache() { return tk::EngineContext::current().get<DateLocaleCache>(); }

const std::set<std::string>& icuLanguages() {
  DateLocaleCache& c = cache();
  if (!c.languages) {
    c.languages.emplace();
    int32_t count = 0;
    const icu::Locale* all = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) c.languages->insert(all[i].getLanguage());
  }
  return *c.languages;
}

// Joins the parts the way ICU names locales, for example zh_Hant_TW; absent parts leave no
// underscore.
std::string tagName(const LocaleTag& locale) {
  std::string name = locale.language;
  if (locale.script) name += "_" + *locale.script;
  if (locale.country) name += "_" + *locale.country;
  return name;
}

}  // namespace

// ---- clock ----

namespace local_clock {

// Returned by reference, so a caller can put another clock in place for the current engine.
Clock& clock() {
  struct Holder {
    Clock clock = [] { return tk::Loop::wallClockMicros(); };
  };
  return tk::EngineContext::current().get<Holder>().clock;
}

LocalDateTime now() {
  const tk::Micros micros = clock()();
  // Rounding down keeps times before 1970 in the right second: -1 microsecond belongs to second
  // -1, not 0.
  const std::time_t seconds = static_cast<std::time_t>(floorDiv(micros, 1'000'000));
  // The zone may have been set since the last call.
  tzset();
  std::tm local{};
  localtime_r(&seconds, &local);
  // The C library counts years from 1900 and months from 0; only the year is adjusted.
  return {local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace local_clock

// ---- arithmetic ----

namespace calendar_math {

int64_t daysInMonth(int64_t year, int64_t month) {
  // A month outside 0 ... 11 is carried into the year, which must happen before the month is
  // reduced. Month 12 of 2025 is January 2026, month -1 is December 2024.
  year += floorDiv(month, 12);
  month = floorMod(month, 12);
  static constexpr int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && isLeap(year) ? 29 : kDays[month];
}

int weekdayOf(int64_t year, int64_t month, int64_t day) {
  // 1970-01-01 was a Thursday.
  const int64_t days = daysFromCivil(year, month + 1, day);
  // Day 0 gives 3 + 1 = 4, Thursday when Monday is 1.
  return static_cast<int>(floorMod(days + 3, 7)) + 1;
}

int isoWeekNumber(int64_t year, int64_t month, int64_t day) {
  const int64_t date = daysFromCivil(year, month + 1, day);
  // An ISO week belongs to the year that holds its Thursday. For Monday 2024-12-30 that is
  // 2025-01-02, one day after the start of 2025, so the week is 1.
  const int64_t thursday = date + (4 - weekdayOf(year, month, day));
  const int64_t firstOfYear = daysFromCivil(yearOfDays(thursday), 1, 1);
  return static_cast<int>(floorDiv(thursday - firstOfYear, 7) + 1);
}

}  // namespace calendar_math

// ---- patterns ----

NumericDateLayout numericDateLayoutOf(std::u16string_view pattern) {
  std::vector<char> fields;
  std::vector<std::u16string> separators;
  std::u16string pending;
  for (const char16_t c : pattern) {
    if (c != u'd' && c != u'M' && c != u'y') {
      pending += c;
      continue;
    }
    const char letter = static_cast<char>(c);
    // A run of one letter is one field: dd.MM.y gives d, M, y with a dot between them. Text before
    // the first field is dropped, and so is text after the last.
    if (fields.empty() || fields.back() != letter) {
      if (!fields.empty()) separators.push_back(pending);
      fields.push_back(letter);
    }
    pending.clear();
  }
  // The count is checked first because only three fields ensure that a separator exists. The first
  // separator stands for both; a pattern that does not fit gives the default layout.
  if (fields.size() != 3 || separators.front().empty()) return {};
  return {{fields[0], fields[1], fields[2]}, separators.front()};
}

std::string verifiedLocaleName(const LocaleTag& locale) {
  const std::string tag = tagName(locale);
  DateLocaleCache& c = cache();
  if (const auto found = c.verified.find(tag); found != c.verified.end()) return found->second;
  const icu::Locale icuLocale(tag.c_str());
  // ICU also builds a locale for a language it has no data for, so the language is looked up in
  // its list. The country and script are not checked.
  const bool known =
      !icuLocale.isBogus() && *icuLocale.getLanguage() != '\0' && icuLanguages().count(icuLocale.getLanguage()) != 0;
  return c.verified[tag] = known ? icuLocale.getName() : kFallbackLocale;
}

NumericDateLayout numericDateLayout(const LocaleTag& locale) {
  const std::string name = verifiedLocaleName(locale);
  DateLocaleCache& c = cache();
  if (const auto found = c.layouts.find(name); found != c.layouts.end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(name.c_str()), status));
  std::u16string pattern;
  if (U_SUCCESS(status) && generator) {
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
    if (U_SUCCESS(status)) pattern = fromIcu(best);
  }
  // Covers a generator that could not be made as well as a pattern that could not be found.
  if (pattern.empty()) pattern = u"M/d/y";
  return c.layouts[name] = numericDateLayoutOf(pattern);
}

// ---- calendar names ----

struct CalendarNames::Formatter {
  std::unique_ptr<icu::SimpleDateFormat> format;
};

CalendarNames::CalendarNames(int firstWeekday, std::array<std::u16string, 7> weekdayNames,
                             std::shared_ptr<Formatter> format)
    : firstWeekday_(firstWeekday), weekdayNames_(std::move(weekdayNames)), format_(std::move(format)) {}

const CalendarNames& CalendarNames::of(const LocaleTag& locale) {
  const std::string name = verifiedLocaleName(locale);
  DateLocaleCache& c = cache();
  if (const auto found = c.names.find(name); found != c.names.end()) return *found->second;
  const icu::Locale icuLocale(name.c_str());

  UErrorCode status = U_ZERO_ERROR;
  auto formatter = std::make_shared<Formatter>();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  icu::UnicodeString pattern = u"MMMM y";
  if (U_SUCCESS(status) && generator) {
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"yMMMM"), status);
    if (U_SUCCESS(status) && !best.isEmpty()) pattern = best;
  }
  // ICU calls do nothing when handed a failed status, so it is reset to keep an earlier failure
  // from spoiling this step.
  status = U_ZERO_ERROR;
  formatter->format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
  // Without a formatter the names still work, and monthAndYear() returns an empty text.
  if (U_FAILURE(status)) formatter->format.reset();
  // Dates are formatted at midnight UTC, so the zone never moves the day.
  if (formatter->format) formatter->format->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));

  // ICU counts 1 = Sunday ... 7 = Saturday.
  status = U_ZERO_ERROR;
  const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icuLocale, status));
  const int icuFirst = U_SUCCESS(status) && calendar ? static_cast<int>(calendar->getFirstDayOfWeek(status)) : 1;
  // Turns ICU's numbering into 1 = Monday: Sunday goes from 1 to 7, Monday from 2 to 1.
  const int firstWeekday = (icuFirst + 5) % 7 + 1;

  // Sunday first.
  std::array<std::u16string, 7> shortNames = {u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"};
  // English keeps the two-letter names above, and so does a locale whose names ICU cannot give.
  if (std::string_view(icuLocale.getLanguage()) != "en") {
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale, status);
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    // ICU leaves index 0 unused and puts Sunday at 1, hence eight entries for seven days.
    if (U_SUCCESS(status) && names != nullptr && count >= 8) {
      for (int i = 0; i < 7; ++i) {
        std::u16string text = fromIcu(names[i + 1]);
        // Drops the dot of an abbreviation, so Mo. becomes Mo.
        if (!text.empty() && text.back() == u'.') text.pop_back();
        shortNames[static_cast<size_t>(i)] = std::move(text);
      }
    }
  }
  std::array<std::u16string, 7> weekdayNames;
  // Turns the list so that the first weekday leads: 7 % 7 picks index 0, Sunday, and 1 picks
  // Monday.
  for (int i = 0; i < 7; ++i)
    weekdayNames[static_cast<size_t>(i)] = shortNames[static_cast<size_t>((firstWeekday + i) % 7)];

  auto made = std::make_unique<const CalendarNames>(firstWeekday, std::move(weekdayNames), std::move(formatter));
  return *(c.names[name] = std::move(made));
}

std::u16string CalendarNames::monthAndYear(int64_t year, int64_t month) const {
  if (!format_->format) return {};
  year += floorDiv(month, 12);
  month = floorMod(month, 12);
  // Midnight UTC on the first of the month, in milliseconds since 1970, matching the formatter's
  // zone.
  const UDate at = static_cast<UDate>(daysFromCivil(year, month + 1, 1)) * U_MILLIS_PER_DAY;
  icu::UnicodeString text;
  format_->format->format(at, text);
  return fromIcu(text);
}

}  // namespace kestrel
