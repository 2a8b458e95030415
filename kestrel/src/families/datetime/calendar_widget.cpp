/*
 * Draws one month as a header, a row of weekday names and rows of seven day cells. The state keeps
 * the month on show apart from the date in the options, so the step buttons move the view without
 * picking a day. A press on a day is answered later, through the caller's answerer or a microtask;
 * the answer either reports the day or marks a repeated press, which the release then reports. A
 * picked day is not stored here: it shows as selected once new options carry it.
 */
#include "kestrel/src/families/datetime/calendar_widget.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/datetime/date_locale.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/text_utils.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr double kTitleSize = 13;
constexpr double kWeekdaySize = 11;
constexpr double kWeekNumberSize = 10;
constexpr double kDaySize = 12;
constexpr double kChevronSize = 18;
constexpr char32_t kChevronLeft = 0xe5cb;
constexpr char32_t kChevronRight = 0xe5cc;
// The faded ink of days that take no input.
constexpr uint32_t kDisabledAlpha = 97;

// Seven cells of 28 make 196; the week number column makes it 224.
double gridWidth(bool showWeekNumbers) { return CalendarWidget::kCell * (showWeekNumbers ? 8 : 7); }

tk::Color onPrimaryContainerOf(const ColorScheme& scheme) {
  return scheme.roles.onPrimaryContainer.value_or(scheme.onPrimary());
}

tk::TextStyle textStyle(double size, tk::Color color, bool bold) {
  tk::TextStyle style;
  style.fontSize = size;
  style.color = color;
  style.fontWeight = bold ? tk::FontWeight::bold : tk::FontWeight::normal;
  return style;
}

tk::WidgetPtr oneLine(std::u16string text, tk::TextStyle style) {
  tk::TextOptions options;
  options.maxLines = 1;
  options.softWrap = false;
  options.textAlign = tk::TextAlign::center;
  return tk::make<tk::Text>(std::move(text), std::move(style), options);
}

tk::WidgetPtr centredIn(double width, double height, tk::WidgetPtr child) {
  return tk::make<tk::SizedBox>(width, height, tk::make<tk::Center>(std::move(child)));
}

// ---- day cell ----

struct DayCellLook {
  std::optional<int64_t> day;  // none for a blank
  bool selected = false;
  bool today = false;
  bool enabled = false;
  double size = CalendarWidget::kCell;
  ColorScheme colorScheme;
  std::function<void()> onPress;
  std::function<void()> onRelease;
};

// The hover flag lives in the cell's own state, so a pointer passing over the grid rebuilds single
// cells and not the whole calendar.
class DayCell final : public tk::StatefulWidget {
 public:
  explicit DayCell(DayCellLook look) : look(std::move(look)) {}
  std::unique_ptr<tk::State> createState() const override;
  const DayCellLook look;
};

class DayCellState final : public tk::StateOf<DayCell> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const DayCellLook& look = widget().look;
    // A blank still takes a full cell, which keeps the days after it in their columns.
    if (!look.day) return tk::make<tk::SizedBox>(look.size, look.size);
    const ColorScheme& scheme = look.colorScheme;
    tk::Color fill = tk::colors::transparent;
    tk::Color ink = scheme.onSurface();
    // The order of the cases is the rule: selection beats hover, hover beats today, and today
    // beats the faded ink. Today's number therefore keeps the primary colour even in a disabled
    // calendar.
    if (look.selected) {
      fill = scheme.primary();
      ink = scheme.onPrimary();
    } else if (hovered_ && look.enabled) {
      fill = scheme.primaryContainer();
      ink = onPrimaryContainerOf(scheme);
    } else if (look.today) {
      ink = scheme.primary();
    } else if (!look.enabled) {
      ink = tk::colorWithAlpha(scheme.onSurface(), kDisabledAlpha);
    }
    tk::BoxDecoration circle;
    circle.shape = tk::BoxShape::circle;
    circle.color = fill;
    // A selected today has no ring; only its bold number still tells it apart from another
    // selected day.
    if (look.today && !look.selected) circle.border = tk::Border::all(scheme.primary(), 1);
    tk::WidgetPtr cell = tk::make<tk::DecoratedBox>(
        circle, centredIn(look.size, look.size,
                          oneLine(tk::utf8ToUtf16(std::to_string(*look.day)), textStyle(kDaySize, ink, look.today))));
    // The press is heard by the raw listener below at pointer down, the release by a tap detector.
    // Without a release callback no detector is made.
    if (look.onRelease) {
      tk::GestureDetector::Callbacks tap;
      tap.onTapUp = [release = look.onRelease](const tk::TapUpDetails&) { release(); };
      cell = tk::make<tk::GestureDetector>(std::move(tap), std::move(cell), tk::HitTestBehavior::opaque);
    }
    tk::Listener::Callbacks input;
    if (look.onPress) {
      input.onPointerDown = [press = look.onPress](const tk::PointerEvent& down) {
        // An exact comparison: a press while another button is also held does not count.
        if (down.buttons == tk::kPrimaryButton) press();
      };
    }
    cell = tk::make<tk::Listener>(std::move(input), std::move(cell), tk::HitTestBehavior::opaque);
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = [this](const tk::PointerEvent&) { setHovered(true); };
    hover.onExit = [this](const tk::PointerEvent&) { setHovered(false); };
    return tk::make<tk::MouseRegion>(std::move(hover), std::move(cell), std::nullopt, false);
  }

 private:
  void setHovered(bool on) {
    // Rebuilds only when the flag changes, and not after the cell has left the tree.
    if (mounted() && hovered_ != on) setState([&] { hovered_ = on; });
  }
  bool hovered_ = false;
};

std::unique_ptr<tk::State> DayCell::createState() const { return std::make_unique<DayCellState>(); }

// A month step: a chevron in a cell of its own.
tk::WidgetPtr navigationButton(char32_t glyph, tk::Color color, std::function<void()> onTap) {
  tk::WidgetPtr button = centredIn(CalendarWidget::kCell, CalendarWidget::kCell,
                                   tk::make<CachedIcon>(IconGlyph{glyph, IconFont::material}, kChevronSize, color));
  // Without a callback the button is only a picture and takes no taps.
  if (!onTap) return button;
  tk::GestureDetector::Callbacks tap;
  tap.onTap = std::move(onTap);
  return tk::make<tk::GestureDetector>(std::move(tap), std::move(button), tk::HitTestBehavior::opaque);
}

tk::WidgetPtr row(std::vector<tk::WidgetPtr> children) {
  tk::RenderFlex::Config config;
  config.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(children), config);
}

}  // namespace

// ---- grid ----

MonthGrid MonthGrid::of(int64_t year, int64_t month, int firstWeekday) {
  MonthGrid grid;
  // The added 7 keeps the remainder from going negative. March 2025 begins on a Saturday (6): with
  // Monday first (1) there are 5 blanks, with Sunday first (7) the difference is -1 and gives 6.
  grid.leadingBlanks = ((calendar_math::weekdayOf(year, month, 1) - firstWeekday) % 7 + 7) % 7;
  grid.days = calendar_math::daysInMonth(year, month);
  // Adding 6 rounds up to whole rows: 5 blanks and 31 days give 42 / 7 = 6 rows.
  grid.rows = static_cast<int>((grid.leadingBlanks + grid.days + 6) / 7);
  return grid;
}

// Repeats the layout of build() in numbers, so the two must change together. The first row starts
// at 8 + 28 + 4 + 20 + 2 = 62. For 14 March 2025 with Monday first and no week numbers, the cell
// index is 13 + 5 = 18, which is column 4 of row 2, at x = 120 and y = 118.
tk::Offset CalendarWidget::dayCellOffset(const MonthGrid& grid, bool showWeekNumbers, int64_t day) {
  const int64_t cell = day - 1 + grid.leadingBlanks;
  const double top = kMargin + kCell + 4 + kWeekdayRowHeight + 2;
  return {kMargin + kCell * (static_cast<double>(cell % 7) + (showWeekNumbers ? 1 : 0)),
          top + kCell * static_cast<double>(cell / 7)};
}

tk::Offset CalendarWidget::previousMonthCentre() { return {kMargin + kCell / 2, kMargin + kCell / 2}; }

// Half a cell in from the right edge of the grid: 8 + 196 - 14 = 190, or 218 with week numbers.
tk::Offset CalendarWidget::nextMonthCentre(bool showWeekNumbers) {
  return {kMargin + gridWidth(showWeekNumbers) - kCell / 2, kMargin + kCell / 2};
}

std::unique_ptr<tk::State> CalendarWidget::createState() const { return std::make_unique<CalendarWidgetState>(); }

// ---- state ----

void CalendarWidgetState::initState() {
  displayYear_ = widget().options().year;
  displayMonth_ = widget().options().month;
}

void CalendarWidgetState::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  const auto& before = static_cast<const CalendarWidget&>(oldWidget).options();
  const auto& now = widget().options();
  // Navigation survives rebuilds that keep the date.
  if (before.year != now.year || before.month != now.month || before.day != now.day) {
    displayYear_ = now.year;
    displayMonth_ = now.month;
  }
}

void CalendarWidgetState::pressDay(int64_t day) {
  // The answer reads the options and the month on show when it runs, not when the day was pressed;
  // only the day number is fixed at the press.
  std::function<void()> answer = life_.guard([this, day] {
    if (!mounted()) return;
    const auto& o = widget().options();
    // Set by every answer, so an ordinary press also clears a mark left by an earlier repeated
    // press that saw no release. A repeated press reports no picked day, and without
    // onDefaultSelection no press counts as repeated.
    defaultPending_ = o.onDefaultSelection && o.isRepeatPress && o.isRepeatPress();
    if (defaultPending_) return;
    if (o.onDayPicked) o.onDayPicked(displayYear_, displayMonth_, day);
  });
  if (const auto& answerer = widget().options().pressAnswerer) {
    answerer(std::move(answer));
  } else {
    tk::Loop::current().scheduleMicrotask(std::move(answer));
  }
}

void CalendarWidgetState::releaseDay() {
  // The release reports something only if the answer to a repeated press has already run and left
  // its mark.
  if (!defaultPending_) return;
  // Cleared before the callback, so one repeated press gives one default selection.
  defaultPending_ = false;
  if (const auto& onDefault = widget().options().onDefaultSelection) onDefault();
}

void CalendarWidgetState::showMonth(int64_t year, int64_t month) {
  setState([&] {
    displayYear_ = year;
    displayMonth_ = month;
  });
  // Only the step buttons lead here; a month taken over from the options is not reported.
  if (const auto& shown = widget().options().onMonthShown) shown(year, month);
}

void CalendarWidgetState::nextMonth() {
  // Months count from 0, so a step from month 11 of 2025 goes to month 0 of 2026.
  if (displayMonth_ == 11) return showMonth(displayYear_ + 1, 0);
  showMonth(displayYear_, displayMonth_ + 1);
}

void CalendarWidgetState::prevMonth() {
  if (displayMonth_ == 0) return showMonth(displayYear_ - 1, 11);
  showMonth(displayYear_, displayMonth_ - 1);
}

tk::WidgetPtr CalendarWidgetState::header(const std::u16string& title, double width) {
  const auto& o = widget().options();
  const ColorScheme& scheme = o.colorScheme;
  const tk::Color chevron = o.enabled ? scheme.onSurface() : tk::colorWithAlpha(scheme.onSurface(), kDisabledAlpha);
  // The title shrinks to the room between the buttons, never grows.
  tk::TextStyle style = textStyle(kTitleSize, scheme.onSurface(), true);
  const double room = width - 2 * CalendarWidget::kCell;
  const double natural = singleLineTextWidth(title, style);
  // The size is scaled by the share of the text that fits. In a grid 196 wide the room is 140; a
  // title 175 wide gets 13 * 140 / 175 = 10.4.
  if (natural > room && natural > 0) style.fontSize = kTitleSize * room / natural;
  // Wraps a step so that a tap arriving after the calendar has left the tree does nothing.
  const auto guard = [this](void (CalendarWidgetState::*step)()) -> std::function<void()> {
    return life_.guard([this, step] {
      if (mounted()) (this->*step)();
    });
  };
  return tk::make<tk::SizedBox>(
      width, CalendarWidget::kCell,
      tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
          navigationButton(kChevronLeft, chevron, o.enabled ? guard(&CalendarWidgetState::prevMonth) : nullptr),
          tk::make<tk::Expanded>(tk::make<tk::Center>(oneLine(title, style))),
          navigationButton(kChevronRight, chevron, o.enabled ? guard(&CalendarWidgetState::nextMonth) : nullptr)}));
}

tk::WidgetPtr CalendarWidgetState::build(tk::BuildContext&) {
  const auto& o = widget().options();
  const ColorScheme& scheme = o.colorScheme;
  const CalendarNames& names = CalendarNames::of(systemLocale());
  const MonthGrid grid = MonthGrid::of(displayYear_, displayMonth_, names.firstWeekday());
  // Read once for each build, so the mark of today moves to the next day only when something
  // rebuilds the calendar.
  const LocalDateTime today = local_clock::now();
  // Cells compare only day numbers, so year and month are checked here; otherwise the same day
  // would be marked in every month browsed to.
  const bool shownIsSelected = displayYear_ == o.year && displayMonth_ == o.month;
  const bool shownIsToday = displayYear_ == today.year && displayMonth_ == today.month;
  const double cell = CalendarWidget::kCell;
  const tk::TextStyle weekdayStyle = textStyle(kWeekdaySize, scheme.onSurfaceVariant(), true);
  const tk::TextStyle weekStyle = textStyle(kWeekNumberSize, scheme.onSurfaceVariant(), false);

  std::vector<tk::WidgetPtr> weekdays;
  if (o.showWeekNumbers)
    weekdays.push_back(centredIn(cell, CalendarWidget::kWeekdayRowHeight, oneLine(u"Wk", weekdayStyle)));
  for (const std::u16string& name : names.weekdayNames())
    weekdays.push_back(centredIn(cell, CalendarWidget::kWeekdayRowHeight, oneLine(name, weekdayStyle)));

  std::vector<tk::WidgetPtr> rows{header(names.monthAndYear(displayYear_, displayMonth_), gridWidth(o.showWeekNumbers)),
                                  tk::make<tk::SizedBox>(std::nullopt, 4.0), row(std::move(weekdays)),
                                  tk::make<tk::SizedBox>(std::nullopt, 2.0)};
  for (int r = 0; r < grid.rows; ++r) {
    std::vector<tk::WidgetPtr> cells;
    if (o.showWeekNumbers) {
      // A first row with blanks starts before day 1, so its week is taken from day 1. In March
      // 2025 with Monday first, the row's first cell is day -4 and the clamp makes it 1, which is
      // in week 9.
      const int64_t dated = std::clamp<int64_t>(grid.dayAt(r, 0), 1, grid.days);
      const int week = calendar_math::isoWeekNumber(displayYear_, displayMonth_, dated);
      cells.push_back(centredIn(cell, cell, oneLine(tk::utf8ToUtf16(std::to_string(week)), weekStyle)));
    }
    for (int c = 0; c < 7; ++c) {
      const int64_t n = grid.dayAt(r, c);
      DayCellLook look;
      look.colorScheme = scheme;
      // Cells outside the month get no day and no callbacks, which DayCell draws as blanks.
      if (n >= 1 && n <= grid.days) {
        look.day = n;
        look.selected = shownIsSelected && n == o.day;
        look.today = shownIsToday && n == today.day;
        look.enabled = o.enabled;
        if (look.enabled) {
          // The day is captured by value, as n ends with this pass of the loop.
          look.onPress = life_.guard([this, n] {
            if (mounted()) pressDay(n);
          });
          // Without a default selection there is nothing to report on release, and the cell then
          // makes no tap detector.
          if (o.onDefaultSelection)
            look.onRelease = life_.guard([this] {
              if (mounted()) releaseDay();
            });
        }
      }
      cells.push_back(tk::make<DayCell>(std::move(look)));
    }
    rows.push_back(row(std::move(cells)));
  }
  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::min;
  // Rows start at the left edge, as dayCellOffset() assumes.
  column.crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(CalendarWidget::kMargin),
                               tk::make<tk::Column>(std::move(rows), column));
}

}  // namespace kestrel
