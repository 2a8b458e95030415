// The DateTime's month calendar: the month and year between two navigation
// buttons, the weekday names, optional ISO week numbers and a grid of day
// cells, all in the colours of the scheme it is given and the names of the
// regional locale. It sends nothing itself: a picked day, a navigation and
// the release of a repeated press go to its callbacks.
//
//   CalendarWidget::Options o{.year = 2025, .month = 2, .day = 14};
//   o.onDayPicked = [](int64_t y, int64_t m, int64_t d) { ... };
//   make<CalendarWidget>(std::move(o));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kestrel/src/theme/records/color_scheme.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Where the days of a month fall in the calendar's rows of seven.
struct MonthGrid {
  int leadingBlanks = 0;  // 0 ... 6
  int64_t days = 0;
  int rows = 0;  // 4 ... 6
  // firstWeekday: 1 = Monday ... 7 = Sunday.
  static MonthGrid of(int64_t year, int64_t month, int firstWeekday);
  // The day number of a cell (may lie outside 1 ... days: a blank).
  int64_t dayAt(int row, int column) const { return 7 * row + column - leadingBlanks + 1; }
};

class CalendarWidget final : public tk::StatefulWidget {
 public:
  static constexpr double kCell = 28;
  static constexpr double kMargin = 8;
  static constexpr double kWeekdayRowHeight = 20;

  struct Options {
    int64_t year = 1970;
    int64_t month = 0;  // 0-based
    int64_t day = 1;
    bool showWeekNumbers = false;
    bool enabled = true;
    ColorScheme colorScheme;
    std::function<void(int64_t year, int64_t month, int64_t day)> onDayPicked;
    // A repeated press on a day was released; none: every press picks.
    std::function<void()> onDefaultSelection;
    std::function<bool()> isRepeatPress;
    // Runs the answer to a day press; none: the next microtask.
    std::function<void(std::function<void()> answer)> pressAnswerer;
    std::function<void(int64_t year, int64_t month)> onMonthShown;
  };

  explicit CalendarWidget(Options options, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<tk::State> createState() const override;

  // The top left of a day's cell, from the calendar's top left.
  static tk::Offset dayCellOffset(const MonthGrid& grid, bool showWeekNumbers, int64_t day);
  // The centres of the previous-month and next-month buttons.
  static tk::Offset previousMonthCentre();
  static tk::Offset nextMonthCentre(bool showWeekNumbers);

 private:
  Options options_;
};

class CalendarWidgetState final : public tk::StateOf<CalendarWidget> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override { life_.end(); }
  tk::WidgetPtr build(tk::BuildContext& context) override;

  int64_t displayYear() const { return displayYear_; }
  int64_t displayMonth() const { return displayMonth_; }

 private:
  void pressDay(int64_t day);
  void releaseDay();
  void nextMonth();
  void prevMonth();
  void showMonth(int64_t year, int64_t month);
  tk::WidgetPtr header(const std::u16string& title, double width);

  int64_t displayYear_ = 1970;
  int64_t displayMonth_ = 0;
  bool defaultPending_ = false;
  tk::Lifetime life_;
};

}  // namespace kestrel
