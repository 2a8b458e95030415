// The SWT DateTime: the host's date or time as a row of numeric fields,
// edited with the keys, typed digits and two small spinner buttons, or a
// month calendar, in place (CALENDAR) or in a drop-down below the date
// fields (DROP_DOWN). The date fields come in the order and with the first
// separator of the user locale's "yMd" pattern; a time shows hours,
// minutes and seconds with ":" (SHORT leaves out the day and the seconds).
//
// Every change is written into the mirrored model at once and reported as
// Selection (88) with the whole date and time (x year, y month 0-based,
// width day, height hours, count minutes, index seconds; stateMask BUTTON1
// for a day picked in a calendar); unset values are the local date and
// time. A change of month or year that leaves the day past the month's end
// moves the day to the month's last one before it is reported. Enter (and
// the release of a double click on a day of the calendar in place) sends
// DefaultSelection (86) without a body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/families/datetime/date_locale.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/color_scheme.h"
#include "kestrel/src/theme/settings/spinner_theme_settings.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel {

class DateTimeImpl : public CompositeImplOf<DateTimeSwt, VDateTime> {
 public:
  // SWT style bits.
  static constexpr int64_t kDropDown = 0x4;
  static constexpr int64_t kTime = 0x80;
  static constexpr int64_t kCalendar = 0x400;
  static constexpr int64_t kCalendarWeekNumbers = 0x4000;
  static constexpr int64_t kShort = 0x8000;
  // The state mask of a day picked in a calendar (BUTTON1).
  static constexpr int64_t kPickedDay = 0x80000;

  enum class Field { month, day, year, hours, minutes, seconds };

  DateTimeImpl();
  ~DateTimeImpl() override;
  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void takeFocusOnPress() override;
  tk::FocusNode* swtFocusNode() override;

  // What the last build showed: the field texts in order and the separator.
  const std::vector<std::u16string>& shownFields() const { return shownFields_; }
  const std::u16string& shownSeparator() const { return shownSeparator_; }
  int64_t activeField() const { return activeField_; }
  bool calendarOpen() const { return calendarOpen_; }

 private:
  struct FieldDef {
    Field field;
    int64_t value;
    int64_t min;
    int64_t max;
    std::u16string text() const;
  };

  VDateTime& localModel() { return const_cast<VDateTime&>(state()); }
  int64_t style() { return state().style; }
  bool enabled() { return enabledOf(state(), AbsentEnabled::enabled); }
  bool hasFields() { return (style() & kCalendar) == 0; }
  bool isDropDown() { return (style() & (kCalendar | kTime)) == 0 && (style() & kDropDown) != 0; }
  // The model's values, else the local date and time.
  LocalDateTime values();

  // The fields the style shows, with the model's values now.
  std::vector<FieldDef> currentFields();
  std::size_t activeIndex(std::size_t count) const;
  void setActive(std::size_t index);
  // Stores a field's value in the model, rebuilds and reports it.
  void changeField(Field field, int64_t value);
  // The day back inside the shown month, when a month or year change left it past the end.
  void fitDay();
  void adjust(const std::vector<FieldDef>& fields, std::size_t index, int64_t delta);
  void typeDigit(const std::vector<FieldDef>& fields, std::size_t index, char16_t digit);
  std::size_t fieldNearest(std::size_t count, double x) const;
  tk::KeyEventResult onKey(const tk::KeyEvent& event);
  VEvent makeSelectionEvent(std::optional<int64_t> stateMask);
  void sendSelection(std::optional<int64_t> stateMask = std::nullopt);

  // Colours by the host's rules: the model foreground kept legible, the
  // model background where host backgrounds are painted.
  tk::Color ink(tk::Color themeColor);
  tk::Color ground(tk::Color themeColor);
  ColorScheme calendarColorScheme(const ColorScheme& scheme);

  tk::WidgetPtr buildDate(tk::BuildContext& context);
  tk::WidgetPtr buildTime(tk::BuildContext& context);
  tk::WidgetPtr buildCalendar(tk::BuildContext& context);
  tk::WidgetPtr spinnerContent(tk::BuildContext& context, const std::vector<FieldDef>& fields,
                               const std::u16string& separator, bool dropDown);
  tk::WidgetPtr fieldRow(const SpinnerThemeExtension& theme, const std::vector<FieldDef>& fields,
                         const std::u16string& separator, bool enabled, tk::Color fieldInk);
  tk::WidgetPtr spinnerButtons(const SpinnerThemeExtension& theme, bool enabled);
  tk::WidgetPtr arrowButton(const SpinnerThemeExtension& theme, bool up, bool enabled);
  tk::WidgetPtr calendarButton(const SpinnerThemeExtension& theme, bool enabled);

  // The drop-down calendar.
  void dropCalendar(bool open);
  void openCalendarOverlay();
  void closeCalendarOverlay();
  void dismissCalendar();
  void pickDroppedDay(int64_t year, int64_t month, int64_t day);
  tk::WidgetPtr calendarPopup(tk::BuildContext& context);

  int64_t activeField_ = 0;
  bool upHovered_ = false;
  bool downHovered_ = false;
  bool calendarButtonHovered_ = false;
  std::unique_ptr<tk::FocusNode> fieldsFocus_ = std::make_unique<tk::FocusNode>("DateTime");
  FocusReport focus_;
  std::vector<tk::GlobalKeyPtr> fieldKeys_;
  std::u16string typed_;
  std::shared_ptr<tk::OverlayPortalController> calendarPortal_ = std::make_shared<tk::OverlayPortalController>();
  // The field box in the overlay's coordinates while the calendar is shown.
  std::optional<tk::Rect> calendarAnchor_;
  bool calendarOpen_ = false;
  tk::GlobalKeyPtr fieldBoxKey_ = std::make_shared<const tk::GlobalKey>();
  key_forwarding::TestHandle calendarClosesOnKey_;
  std::vector<std::u16string> shownFields_;
  std::u16string shownSeparator_;
  tk::Lifetime life_;
};

}  // namespace kestrel
