/*
 * Draws a date, time or month calendar and turns keys, taps and day picks into model changes
 * followed by selection events. Builds and input handlers start alike: values() fills the model's
 * gaps from the clock, and currentFields() turns the result into fields with ranges. Field edits
 * run through changeField(), which writes the model inside setState and sends the event
 * afterwards; the calendar callbacks store dates in the same order. The drop-down calendar is held
 * by a flag, an overlay portal and an anchor rectangle, which the open and close methods keep in
 * step.
 */
#include "kestrel/src/families/datetime/datetime_tessel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/drop_down_layout.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/families/datetime/calendar_widget.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/input/key_mapping.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/tap_region.h"

namespace kestrel {

namespace {

// Range of the year field: stepping up from 9999 gives 1752, stepping down from 1752 gives 9999,
// and a typed year is clamped into it. The upper bound also makes typeDigit() accept four digits
// for the year.
constexpr int64_t kMinYear = 1752, kMaxYear = 9999;
constexpr double kArrowColumnWidth = 9;
constexpr double kArrowIconSize = 9;
constexpr double kCalendarButtonWidth = 34;
constexpr double kCalendarIconSize = 16;
constexpr double kFieldPadding = 2;
constexpr double kCornerRadius = 4;
using material_glyph::kArrowDropDown, material_glyph::kArrowDropUp;

tk::BorderSide side(tk::Color color, double width) { return tk::BorderSide{color, width}; }

// Width 0 together with style none, for the edges of a button that draw no line.
tk::BorderSide noSide() { return tk::BorderSide{tk::colors::black, 0, tk::BorderStyle::none}; }

tk::WidgetPtr glyph(char32_t codePoint, double size, tk::Color color) {
  return tk::make<tk::Center>(tk::make<CachedIcon>(IconGlyph{codePoint, IconFont::material}, size, color));
}

// A raised surface at elevation 4.
std::vector<tk::BoxShadow> elevationFour() {
  return {tk::BoxShadow{0x33000000, {0, 2}, 4, -1}, tk::BoxShadow{0x24000000, {0, 4}, 5, 0},
          tk::BoxShadow{0x1F000000, {0, 1}, 10, 0}};
}

}  // namespace

// Pads to two digits except for the year, so minute 7 reads "07" while year 987 stays "987".
// Negative values are left unpadded.
std::u16string DateTimeImpl::FieldDef::text() const {
  std::string digits = std::to_string(value);
  if (field != Field::year && value >= 0 && digits.size() < 2) digits.insert(0, 1, '0');
  return tk::utf8ToUtf16(digits);
}

DateTimeImpl::DateTimeImpl() = default;
DateTimeImpl::~DateTimeImpl() = default;

// Registers a test that is true for an escape press while the calendar is open. The test itself
// closes nothing; onKey() does that when the key arrives. The life watch is asked first, because
// the other conditions read members and must not run once this object has ended.
void DateTimeImpl::initState() {
  CompositeImplOf::initState();
  calendarClosesOnKey_ = key_forwarding::addOpenPopupEscape([this, alive = life_.watch()](const tk::KeyEvent& event) {
    return alive.alive() && mounted() && calendarOpen_ && event.type == tk::KeyEventType::down &&
           event.logicalKey == tk::LogicalKeyboardKey::escape;
  });
}

// Unregisters the escape test and hides the portal while the members they use still exist, then
// ends the life that the guarded callbacks depend on. The focus node goes last of the own members,
// and the base class is disposed after all of them.
void DateTimeImpl::dispose() {
  if (calendarClosesOnKey_) key_forwarding::removeOpenPopupEscape(calendarClosesOnKey_);
  calendarClosesOnKey_.reset();
  closeCalendarOverlay();
  life_.end();
  fieldsFocus_.reset();
  CompositeImplOf::dispose();
}

// With fields, the keyboard belongs to the node around the spinner, whose handler is onKey(), so
// the base class's way of taking focus is bypassed. The null check covers the time after dispose()
// has reset the node.
void DateTimeImpl::takeFocusOnPress() {
  if (!hasFields()) return CompositeImplOf::takeFocusOnPress();
  if (fieldsFocus_) fieldsFocus_->requestFocus();
}

tk::FocusNode* DateTimeImpl::swtFocusNode() { return hasFields() ? fieldsFocus_.get() : &surfaceFocusNode(); }

// ---- values ----

LocalDateTime DateTimeImpl::values() {
  // Each unset field is taken from the clock separately and on every call, without being stored. A
  // model with just the month set to 0 therefore shows January of the current year on today's day
  // number, and an unset seconds field moves on from build to build.
  const VDateTime& m = state();
  const LocalDateTime now = local_clock::now();
  return {m.year.value_or(now.year),   m.month.value_or(now.month),     m.day.value_or(now.day),
          m.hours.value_or(now.hours), m.minutes.value_or(now.minutes), m.seconds.value_or(now.seconds)};
}

// Fields in display order with their current values and inclusive ranges. The short form drops the
// seconds of a time and the day of a date, so a d, M, y locale is left with M, y.
std::vector<DateTimeImpl::FieldDef> DateTimeImpl::currentFields() {
  const bool shortForm = (style() & kShort) != 0;
  const LocalDateTime v = values();
  std::vector<FieldDef> fields;
  if ((style() & kTime) != 0) {
    fields.push_back({Field::hours, v.hours, 0, 23});
    fields.push_back({Field::minutes, v.minutes, 0, 59});
    if (!shortForm) fields.push_back({Field::seconds, v.seconds, 0, 59});
    return fields;
  }
  // The month is 0-based in the model and 1-based in the field; changeField() takes the 1 off
  // again. The day's upper bound follows the shown month, for example 28 in February 2025, so a
  // field list is out of date once the month or year changes.
  for (const char key : numericDateLayout(userLocale()).order) {
    if (key == 'M') fields.push_back({Field::month, v.month + 1, 1, 12});
    if (key == 'd' && !shortForm) fields.push_back({Field::day, v.day, 1, calendar_math::daysInMonth(v.year, v.month)});
    if (key == 'y') fields.push_back({Field::year, v.year, kMinYear, kMaxYear});
  }
  return fields;
}

// The stored index can exceed the number of fields, for instance 2 remembered from a long date
// when a short one has two fields; it is then read as 1. With no fields the result is 0, which is
// not a valid index, so callers compare it with the size before using it.
std::size_t DateTimeImpl::activeIndex(std::size_t count) const {
  if (count == 0) return 0;
  return static_cast<std::size_t>(std::clamp<int64_t>(activeField_, 0, static_cast<int64_t>(count) - 1));
}

void DateTimeImpl::setActive(std::size_t index) {
  if (static_cast<int64_t>(index) == activeField_) return;
  setState([&] { activeField_ = static_cast<int64_t>(index); });
}

// Pulls the day back to the last day of the month: January 31 moved to February 2025 becomes 28.
// It reads month and year through values(), so the new ones have to be stored first. A day that
// fits is not written, which leaves an unset day unset.
void DateTimeImpl::fitDay() {
  const LocalDateTime v = values();
  const int64_t last = calendar_math::daysInMonth(v.year, v.month);
  if (v.day > last) localModel().day = last;
}

// Takes the value as the field shows it, so month 12 is stored as 11. The range is the caller's
// duty: adjust(), typeDigit() and the Home and End keys pass values from within the field's
// bounds.
void DateTimeImpl::changeField(Field field, int64_t value) {
  setState([&] {
    VDateTime& m = localModel();
    switch (field) {
      case Field::month: m.month = value - 1; break;
      case Field::day: m.day = value; break;
      case Field::year: m.year = value; break;
      case Field::hours: m.hours = value; break;
      case Field::minutes: m.minutes = value; break;
      case Field::seconds: m.seconds = value; break;
    }
    if (field == Field::month || field == Field::year) fitDay();
  });
  // Sent after the state change, so the event carries the day as fitDay() left it.
  sendSelection();
}

void DateTimeImpl::adjust(const std::vector<FieldDef>& fields, std::size_t index, int64_t delta) {
  if (index >= fields.size()) return;
  const FieldDef& f = fields[index];
  // Steps wrap within the field and carry nothing into its neighbours: minute 59 plus 1 gives 0
  // and the hour stays as it is.
  int64_t next = f.value + delta;
  if (next > f.max) next = f.min;
  if (next < f.min) next = f.max;
  changeField(f.field, next);
}

// Collects digits into one number and applies it after each digit, clamped to the range. Typing
// 2025 into the year stores 1752 for "2", "20" and "202", and 2025 with the last digit.
void DateTimeImpl::typeDigit(const std::vector<FieldDef>& fields, std::size_t index, char16_t digit) {
  if (index >= fields.size()) return;
  const FieldDef& f = fields[index];
  typed_ += digit;
  int64_t n = 0;
  for (const char16_t c : typed_) n = std::min<int64_t>(n * 10 + (c - u'0'), std::numeric_limits<int32_t>::max());
  changeField(f.field, std::clamp(n, f.min, f.max));
  const std::size_t width = f.max >= 1000 ? 4 : 2;
  // Waits for another digit as long as one more could still fit. In the month field "1" waits,
  // since 10 is within 12, while "5" is complete at once because 50 is not. When the number is
  // complete the digits are dropped and the next field becomes active; the last field stays
  // active.
  if (typed_.size() < width && f.max >= n * 10) return;
  typed_.clear();
  if (index + 1 < fields.size()) setActive(index + 1);
}

// Finds the field for a tap by horizontal distance, which is 0 inside a field, so taps on
// separators or empty space also choose one. Fields without a laid out box are skipped, and if
// none has one the first field is returned.
std::size_t DateTimeImpl::fieldNearest(std::size_t count, double x) const {
  std::optional<std::pair<double, std::size_t>> best;
  for (std::size_t i = 0; i < std::min(count, fieldKeys_.size()); ++i) {
    const auto* box = dynamic_cast<const tk::RenderBox*>(fieldKeys_[i]->currentRenderObject());
    if (box == nullptr || !box->attached() || !box->hasSize()) continue;
    const tk::Matrix toGlobal = box->getTransformTo(nullptr);
    // Measured in global coordinates like the tap position, which takes in the sideways scrolling
    // of the row.
    const double left = toGlobal.mapPoint({0, 0}).dx, right = toGlobal.mapPoint({box->size().width, 0}).dx;
    const double distance = x >= left && x <= right ? 0 : std::min(std::abs(x - left), std::abs(x - right));
    // The later field wins a tie.
    if (!best || distance <= best->first) best = {distance, i};
  }
  return best ? best->second : 0;
}

// The date travels in the general-purpose slots of the event: x, y and width hold year, 0-based
// month and day; height, count and index hold hours, minutes and seconds. Unset model fields are
// filled in from the clock.
VEvent DateTimeImpl::makeSelectionEvent(std::optional<int64_t> stateMask) {
  const LocalDateTime v = values();
  VEvent event;
  event.x = v.year;
  event.y = v.month;
  event.width = v.day;
  event.height = v.hours;
  event.count = v.minutes;
  event.index = v.seconds;
  event.stateMask = stateMask;
  return event;
}

// The state mask is kPickedDay when a day was picked in a calendar, and empty for field edits and
// for paging the embedded calendar.
void DateTimeImpl::sendSelection(std::optional<int64_t> stateMask) {
  widget().sendSelectionSelection(state(), makeSelectionEvent(stateMask));
}

// ---- keys ----

tk::KeyEventResult DateTimeImpl::onKey(const tk::KeyEvent& event) {
  using Key = tk::LogicalKeyboardKey;
  if (event.type != tk::KeyEventType::down) return tk::KeyEventResult::ignored;
  const std::vector<FieldDef> fields = currentFields();
  const std::size_t active = activeIndex(fields.size());
  const Key key = event.logicalKey;
  const bool dropDown = isDropDown();
  // Tested ahead of the plain arrows, since Alt+Down would otherwise lower the active field. Both
  // shortcuts toggle, so they also close an open calendar.
  if (dropDown && (key == Key::f4 || (key == Key::arrowDown && KeyModifiers::of(event).alt))) {
    typed_.clear();
    dropCalendar(!calendarOpen_);
    return tk::KeyEventResult::handled;
  }
  // With the calendar closed, escape falls through to the end and is reported as ignored, leaving
  // it to others.
  if (key == Key::escape && dropDown && calendarOpen_) {
    dropCalendar(false);
    return tk::KeyEventResult::handled;
  }
  // Closes an open calendar before the default selection is sent. The date itself is not changed
  // and no ordinary selection event goes out.
  if (key == Key::enter || key == Key::numpadEnter) {
    typed_.clear();
    if (dropDown) dropCalendar(false);
    widget().sendSelectionDefaultSelection(state());
    return tk::KeyEventResult::handled;
  }
  if (key == Key::arrowUp || key == Key::arrowDown) {
    typed_.clear();
    adjust(fields, active, key == Key::arrowUp ? 1 : -1);
    return tk::KeyEventResult::handled;
  }
  if (key == Key::home || key == Key::end) {
    typed_.clear();
    if (active < fields.size()) {
      const FieldDef& f = fields[active];
      const int64_t target = key == Key::home ? f.min : f.max;
      // A field already at its bound is left alone, so pressing Home or End again sends no further
      // event.
      if (f.value != target) changeField(f.field, target);
    }
    return tk::KeyEventResult::handled;
  }
  if (key == Key::arrowLeft) {
    // At the first field there is nowhere to go, yet the key still counts as handled. The right
    // arrow does the same at the last field, so the arrows do not wrap around.
    if (active >= 1) {
      typed_.clear();
      setActive(active - 1);
    }
    return tk::KeyEventResult::handled;
  }
  if (key == Key::arrowRight) {
    if (active + 1 < fields.size()) {
      typed_.clear();
      setActive(active + 1);
    }
    return tk::KeyEventResult::handled;
  }
  if (event.character && event.character->size() == 1 && (*event.character)[0] >= u'0' &&
      (*event.character)[0] <= u'9') {
    typeDigit(fields, active, (*event.character)[0]);
    return tk::KeyEventResult::handled;
  }
  return tk::KeyEventResult::ignored;
}

// ---- look ----

tk::Color DateTimeImpl::ink(tk::Color themeColor) { return foregroundColor(themeColor, state().foreground, 4.5); }

// A background set on the control wins; the theme's colour is the fallback.
tk::Color DateTimeImpl::ground(tk::Color themeColor) {
  return backgroundColor(state().background, themeColor).value_or(themeColor);
}

// Works on a copy of the theme's scheme and replaces three roles with the control's own colours.
// The variant is derived from the new onSurface, so it has to be set after it. The drop-down popup
// does not come through here and keeps the theme's scheme.
ColorScheme DateTimeImpl::calendarColorScheme(const ColorScheme& scheme) {
  ColorScheme out = scheme;
  out.roles.surface = ground(scheme.surface());
  out.roles.onSurface = ink(scheme.onSurface());
  out.roles.onSurfaceVariant = tk::colorWithOpacity(out.roles.onSurface, 0.7);
  return out;
}

tk::WidgetPtr DateTimeImpl::build(tk::BuildContext& context) {
  tk::WidgetPtr content;
  // The calendar bit is tested before the time bit, and a style with neither is a date.
  if ((style() & kCalendar) != 0) {
    content = buildCalendar(context);
  } else if ((style() & kTime) != 0) {
    content = buildTime(context);
  } else {
    content = buildDate(context);
  }
  return wrap(context, std::move(content));
}

tk::WidgetPtr DateTimeImpl::buildDate(tk::BuildContext& context) {
  const NumericDateLayout layout = numericDateLayout(userLocale());
  return spinnerContent(context, currentFields(), layout.separator, isDropDown());
}

tk::WidgetPtr DateTimeImpl::buildTime(tk::BuildContext& context) {
  return spinnerContent(context, currentFields(), u":", false);
}

tk::WidgetPtr DateTimeImpl::buildCalendar(tk::BuildContext& context) {
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  const ColorScheme scheme = calendarColorScheme(theme ? theme->scheme : ColorScheme{});
  const LocalDateTime v = values();
  CalendarWidget::Options o;
  o.year = v.year;
  o.month = v.month;
  // An unset day selects none but the 1st.
  o.day = state().day.value_or(1);
  o.showWeekNumbers = (style() & kCalendarWeekNumbers) != 0;
  o.enabled = enabled();
  o.colorScheme = scheme;
  // The date this build shows is captured, so picking it again neither writes the model nor sends
  // an event.
  o.onDayPicked =
      life_.guard([this, given = std::array<int64_t, 3>{o.year, o.month, o.day}](int64_t y, int64_t mo, int64_t d) {
        if (!mounted() || std::array<int64_t, 3>{y, mo, d} == given) return;
        setState([&] {
          VDateTime& model = localModel();
          model.year = y;
          model.month = mo;
          model.day = d;
        });
        sendSelection(kPickedDay);
      });
  // Paging the embedded calendar changes the date itself: the shown month is stored, the day is
  // trimmed to it, and a selection without a state mask is sent.
  o.onMonthShown = life_.guard([this](int64_t y, int64_t mo) {
    if (!mounted()) return;
    setState([&] {
      VDateTime& model = localModel();
      model.year = y;
      model.month = mo;
      fitDay();
    });
    sendSelection();
  });
  o.onDefaultSelection = life_.guard([this] {
    if (mounted()) widget().sendSelectionDefaultSelection(state());
  });
  o.isRepeatPress = [this] { return isRepeatPress(); };
  o.pressAnswerer = [this](std::function<void()> answer) { answerPress(std::move(answer)); };
  tk::WidgetPtr calendar = tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<CalendarWidget>(std::move(o)));
  return wrapSurfaceFocus(tk::make<tk::ColoredBox>(scheme.surface(), std::move(calendar)), true);
}

// The caller must have made at least as many field keys as there are fields, because each field's
// box is keyed by its index for fieldNearest().
tk::WidgetPtr DateTimeImpl::fieldRow(const SpinnerThemeExtension& theme, const std::vector<FieldDef>& fields,
                                     const std::u16string& separator, bool enabled, tk::Color fieldInk) {
  const std::size_t active = activeIndex(fields.size());
  tk::TextStyle separatorStyle = theme.spinnerTextStyle;
  separatorStyle.color = theme.spinnerTextColor;
  // The control's font and ink apply to the values alone; the separators keep the theme's style
  // and colour.
  const tk::TextStyle valueStyle = hostTextStyle(theme.spinnerTextStyle, state().font, fieldInk);
  tk::TextOptions oneLine;
  oneLine.maxLines = 1;
  oneLine.softWrap = false;
  std::vector<tk::WidgetPtr> row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(tk::make<tk::Text>(separator, separatorStyle, oneLine));
    tk::EdgeInsets padding;
    if (i == 0) padding.left = kFieldPadding;
    if (i + 1 == fields.size()) padding.right = kFieldPadding;
    tk::BoxDecoration tint;
    // Inactive fields get a transparent tint instead of no box, so every field has a keyed box
    // that can be measured.
    tint.color =
        i == active && enabled ? tk::colorWithOpacity(theme.spinnerFocusedBorderColor, 0.15) : tk::colors::transparent;
    row.push_back(tk::make<tk::DecoratedBox>(
        tint, tk::make<tk::Padding>(padding, tk::make<tk::Text>(fields[i].text(), valueStyle, oneLine)),
        tk::DecorationPosition::background, fieldKeys_[i]));
  }
  tk::RenderFlex::Config config;
  config.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(row), config);
}

tk::WidgetPtr DateTimeImpl::arrowButton(const SpinnerThemeExtension& theme, bool up, bool enabled) {
  // The hover flag is kept even while the control is disabled, but it shows only when enabled.
  const bool hovered = (up ? upHovered_ : downHovered_) && enabled;
  const tk::Color icon = hovered   ? theme.spinnerArrowHoverColor
                         : enabled ? theme.spinnerArrowColor
                                   : theme.spinnerArrowDisabledColor;
  tk::BoxDecoration look;
  look.color = hovered ? theme.spinnerButtonHoverColor : theme.spinnerButtonColor;
  look.border = tk::Border::sides(noSide(), noSide(), up ? side(theme.spinnerBorderColor, 0.5) : noSide(),
                                  side(theme.spinnerBorderColor, 1));
  tk::WidgetPtr button = tk::make<tk::DecoratedBox>(
      look, tk::make<tk::Padding>(tk::EdgeInsets{1, 0, 0, 0},
                                  glyph(up ? kArrowDropUp : kArrowDropDown, kArrowIconSize, icon)));
  tk::GestureDetector::Callbacks tap;
  if (enabled) {
    tap.onTap = life_.guard([this, up] {
      if (!mounted()) return;
      // The fields are read again at the time of the tap, so the step starts from the current
      // value and not from the one this button was built with.
      const std::vector<FieldDef> fields = currentFields();
      adjust(fields, activeIndex(fields.size()), up ? 1 : -1);
    });
  }
  button = tk::make<tk::GestureDetector>(std::move(tap), std::move(button), tk::HitTestBehavior::opaque);
  return hoverRegion(
      [this, up](bool on) {
        bool& flag = up ? upHovered_ : downHovered_;
        if (mounted() && flag != on) setState([&] { flag = on; });
      },
      std::move(button));
}

tk::WidgetPtr DateTimeImpl::spinnerButtons(const SpinnerThemeExtension& theme, bool enabled) {
  return tk::make<tk::SizedBox>(
      kArrowColumnWidth, std::nullopt,
      tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(arrowButton(theme, true, enabled)),
                                                      tk::make<tk::Expanded>(arrowButton(theme, false, enabled))}));
}

// One button in place of the two arrows; its glyph points up while the calendar is open, and a tap
// toggles it through dropCalendar().
tk::WidgetPtr DateTimeImpl::calendarButton(const SpinnerThemeExtension& theme, bool enabled) {
  tk::BoxDecoration look;
  look.color = calendarButtonHovered_ && enabled ? theme.spinnerButtonHoverColor : theme.spinnerButtonColor;
  look.border = tk::Border::sides(noSide(), noSide(), noSide(), side(theme.spinnerBorderColor, 1));
  const tk::Color icon = enabled ? theme.spinnerArrowColor : theme.spinnerArrowDisabledColor;
  tk::WidgetPtr button = tk::make<tk::SizedBox>(
      kCalendarButtonWidth, std::nullopt,
      tk::make<tk::DecoratedBox>(
          look, tk::make<tk::Padding>(tk::EdgeInsets{1, 0, 0, 0},
                                      glyph(calendarOpen_ ? kArrowDropUp : kArrowDropDown, kCalendarIconSize, icon))));
  tk::GestureDetector::Callbacks tap;
  if (enabled) {
    tap.onTap = life_.guard([this] {
      if (mounted()) dropCalendar(!calendarOpen_);
    });
  }
  button = tk::make<tk::GestureDetector>(std::move(tap), std::move(button), tk::HitTestBehavior::opaque);
  button = hoverRegion(
      [this](bool on) {
        if (mounted() && calendarButtonHovered_ != on) setState([&] { calendarButtonHovered_ = on; });
      },
      std::move(button));
  // A press on the button is not outside the calendar: the button toggles it.
  return tk::make<tk::TapRegion>(tk::TapRegion::Options{.group = this}, std::move(button));
}

tk::WidgetPtr DateTimeImpl::spinnerContent(tk::BuildContext& context, const std::vector<FieldDef>& fields,
                                           const std::u16string& separator, bool dropDown) {
  const auto& theme = themeRecordOf<SpinnerThemeExtension>(context);
  const bool on = enabled();
  const tk::Color fill = ground(on ? theme.spinnerBackgroundColor : theme.spinnerDisabledBackgroundColor);
  const tk::Color fieldInk = on ? ink(theme.spinnerTextColor) : theme.spinnerDisabledTextColor;
  while (fieldKeys_.size() < fields.size()) fieldKeys_.push_back(std::make_shared<const tk::GlobalKey>());
  // Records the texts and the separator exactly as this build shows them, replacing those of the
  // build before.
  shownFields_.clear();
  for (const FieldDef& f : fields) shownFields_.push_back(f.text());
  shownSeparator_ = separator;

  tk::WidgetPtr row = fieldRow(theme, fields, separator, on, fieldInk);
  tk::WidgetPtr buttons = dropDown ? calendarButton(theme, on) : spinnerButtons(theme, on);
  const double defaultHeight = theme.defaultHeight;
  tk::BoxDecoration frame;
  frame.color = fill;
  frame.border = tk::Border::all(on ? theme.spinnerBorderColor : theme.spinnerDisabledBorderColor, 1);
  frame.borderRadius = tk::BorderRadius::circular(kCornerRadius);
  tk::WidgetPtr box = tk::make<TimedLayoutBuilder>([row, buttons, frame, defaultHeight, key = fieldBoxKey_](
                                                       tk::BuildContext&, const tk::BoxConstraints& constraints) {
    // With a bounded width the box fills it and the fields take what the buttons leave. Without a
    // bound there is nothing for an expanded child to fill, so the row shrinks to its content and
    // is shown without scrolling.
    const bool boundedWidth = constraints.hasBoundedWidth();
    // The children are stretched to the row's height, so an unbounded height needs the theme's
    // default as a definite one.
    const double height = constraints.hasBoundedHeight() ? constraints.maxHeight : defaultHeight;
    tk::RenderFlex::Config config;
    config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    config.mainAxisSize = boundedWidth ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    // Fields that do not fit scroll sideways left of the buttons.
    tk::WidgetPtr shown =
        boundedWidth ? tk::make<tk::Expanded>(tk::make<tk::ScrollView>(tk::Axis::horizontal, row)) : row;
    tk::WidgetPtr inner = tk::make<tk::Row>(std::vector<tk::WidgetPtr>{shown, buttons}, config);
    // The clip lies inside the 1 pixel border, so its radius is one less than the frame's: 3
    // within 4.
    inner = tk::make<tk::ClipRRect>(tk::BorderRadius::circular(kCornerRadius - 1), std::move(inner));
    // The key sits on the framed box, which openCalendarOverlay() measures to place the calendar.
    return tk::make<tk::SizedBox>(
        boundedWidth ? std::optional<double>(constraints.maxWidth) : std::nullopt, height,
        tk::make<tk::DecoratedBox>(frame, tk::make<tk::Padding>(tk::EdgeInsets::all(1), std::move(inner)),
                                   tk::DecorationPosition::background, key));
  });
  if (dropDown) {
    box = tk::make<tk::OverlayPortal>(
        calendarPortal_,
        [this](tk::BuildContext& entry) -> tk::WidgetPtr { return mounted() ? calendarPopup(entry) : nullptr; },
        std::move(box));
  }
  box = tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(box));

  tk::GestureDetector::Callbacks tap;
  tap.onTapUp = life_.guard([this](const tk::TapUpDetails& up) {
    if (!mounted()) return;
    // Digits typed so far belong to the field that was active, so they are dropped before another
    // one can become active.
    typed_.clear();
    setActive(fieldNearest(currentFields().size(), up.globalPosition.dx));
  });
  box = tk::make<tk::GestureDetector>(std::move(tap), std::move(box), tk::HitTestBehavior::opaque);

  tk::FocusOptions focus;
  focus.debugLabel = "DateTime fields";
  focus.focusNode = fieldsFocus_.get();
  focus.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& event) {
    return mounted() ? onKey(event) : tk::KeyEventResult::ignored;
  };
  focus.onFocusChange = life_.guard([this](bool has) {
    if (mounted()) focus_.report(*stateModel(), has);
  });
  return tk::make<tk::Focus>(std::move(focus), std::move(box));
}

// ---- drop-down calendar ----

void DateTimeImpl::dropCalendar(bool open) {
  if (open == calendarOpen_) return;
  setState([&] { calendarOpen_ = open; });
  if (open) {
    openCalendarOverlay();
  } else {
    closeCalendarOverlay();
  }
}

void DateTimeImpl::openCalendarOverlay() {
  closeCalendarOverlay();
  // Needs a field box that has been laid out; without one, or without an overlay, no anchor is set
  // and the portal stays hidden.
  const auto* box = dynamic_cast<const tk::RenderBox*>(fieldBoxKey_->currentRenderObject());
  if (box == nullptr || !box->attached() || !box->hasSize()) return;
  tk::OverlayState* overlay = tk::Overlay::of(context());
  if (overlay == nullptr) return;
  // The box's corners are mapped into the overlay's own coordinates, since the popup is laid out
  // there. The rectangle is taken once on opening and has to be set before the portal is shown,
  // because calendarPopup() builds nothing without it.
  const tk::Matrix toOverlay = box->getTransformTo(overlay->context().renderObject());
  const tk::Offset topLeft = toOverlay.mapPoint({0, 0});
  const tk::Offset bottomRight = toOverlay.mapPoint({box->size().width, box->size().height});
  calendarAnchor_ = tk::Rect::fromLTRB(topLeft.dx, topLeft.dy, bottomRight.dx, bottomRight.dy);
  calendarPortal_->show();
}

// Leaves the calendarOpen_ flag to its callers and may be called when nothing is open, as opening
// and dispose() do.
void DateTimeImpl::closeCalendarOverlay() {
  calendarPortal_->hide();
  calendarAnchor_.reset();
}

// Used for presses outside the calendar: it closes without touching the date or sending an event.
void DateTimeImpl::dismissCalendar() {
  if (mounted() && calendarOpen_) setState([&] { calendarOpen_ = false; });
  closeCalendarOverlay();
}

// Stores the date and clears the open flag in one state change, then removes the popup before the
// event goes out, so a listener finds the calendar closed. Unlike the embedded calendar, it sends
// the event even when the day picked is the one already set.
void DateTimeImpl::pickDroppedDay(int64_t y, int64_t mo, int64_t d) {
  setState([&] {
    VDateTime& model = localModel();
    model.year = y;
    model.month = mo;
    model.day = d;
    calendarOpen_ = false;
  });
  closeCalendarOverlay();
  sendSelection(kPickedDay);
}

tk::WidgetPtr DateTimeImpl::calendarPopup(tk::BuildContext& context) {
  if (!calendarAnchor_) return nullptr;
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  const ColorScheme scheme = theme ? theme->scheme : ColorScheme{};
  // The theme's canvas: its page ground, else the scheme's surface.
  const tk::Color canvas =
      theme && tk::colorAlpha(theme->pageBackground()) != 0 ? theme->pageBackground() : scheme.surface();
  CalendarWidget::Options o;
  const LocalDateTime v = values();
  o.year = v.year;
  o.month = v.month;
  // An unset day is shown as today's day number here, where the embedded calendar uses the 1st.
  o.day = v.day;
  o.enabled = enabled();
  o.colorScheme = scheme;
  o.onDayPicked = life_.guard([this](int64_t y, int64_t mo, int64_t d) {
    if (mounted()) pickDroppedDay(y, mo, d);
  });
  // Paging in the popup leaves the model alone; the date changes when a day is picked.
  o.onMonthShown = [](int64_t, int64_t) {};
  tk::BoxDecoration surface;
  surface.color = canvas;
  surface.borderRadius = tk::BorderRadius::circular(kCornerRadius);
  surface.boxShadow = elevationFour();
  tk::WidgetPtr calendar = tk::make<tk::DecoratedBox>(
      surface,
      tk::make<tk::ClipRRect>(tk::BorderRadius::circular(kCornerRadius), tk::make<CalendarWidget>(std::move(o))));
  tk::TapRegion::Options region;
  // The same group as the calendar button. Were they separate, a press on the button would first
  // dismiss the calendar as an outside press, and the button's tap would then open it again.
  region.group = this;
  region.onTapOutside = life_.guard([this](const tk::PointerEvent&) {
    if (mounted()) dismissCalendar();
  });
  calendar = tk::make<tk::TapRegion>(std::move(region), std::move(calendar));
  // The calendar keeps its natural height: no clamping.
  return tk::make<DropDownLayout>(*calendarAnchor_, false, std::move(calendar));
}

}  // namespace kestrel
