// DateTimes end to end on a fixed wall clock in Europe/Berlin: the clock
// stands at 2025-03-14 23:20:30 UTC, which is already 15 March (00:20:30)
// there. The scene's overlay covers the whole view, so that a drop-down
// calendar below a control can reach past the root composite.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/datetime/calendar_widget.h"
#include "kestrel/src/families/datetime/date_locale.h"
#include "kestrel/src/families/datetime/datetime_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {

// 2025-03-14 23:20:30 UTC.
inline constexpr tk::Micros kClock = 1741994430LL * 1'000'000;
// Used for the headless view and for the overlay in showDates, which have to agree for the overlay
// to cover the view.
inline constexpr tk::Size kView{360, 320};

// The values a model sends; none stays unset.
struct DateValues {
  // The order matters to tests that fill the values by position: {2025, 2, 20, 9, 8, 7} is 20
  // March 2025, 09:08:07, with the month 0-based.
  std::optional<int64_t> year, month, day, hours, minutes, seconds;
};

// Builds the model's record. What is not given gets no field at all, and a style of 0 counts as
// not given.
inline SceneModel dateTime(int64_t id, tk::Rect at, int64_t style, const DateValues& v = {},
                           std::optional<bool> enabled = std::nullopt) {
  SceneModel m{type::kDateTime, id, {}};
  // The casts cut off fractions, so the rect should have whole coordinates.
  rect(m.fields, static_cast<int64_t>(at.left), static_cast<int64_t>(at.top), static_cast<int64_t>(at.width()),
       static_cast<int64_t>(at.height()));
  if (enabled) m.fields.field(1160).byte(*enabled ? 2 : 1);
  // These conditions ask whether a value is set, not whether it is nonzero. January and midnight
  // are 0 and are still written.
  if (v.day) m.fields.field(1472).zigzag(*v.day);
  if (v.hours) m.fields.field(1473).zigzag(*v.hours);
  if (v.minutes) m.fields.field(1474).zigzag(*v.minutes);
  if (v.month) m.fields.field(1475).zigzag(*v.month);
  if (v.seconds) m.fields.field(1476).zigzag(*v.seconds);
  if (v.year) m.fields.field(1477).zigzag(*v.year);
  if (style != 0) m.fields.field(6208).zigzag(style);
  return m;
}

// The body of a Selection: the six values, and the state mask when given.
inline testhost::Message selection(int64_t year, int64_t month, int64_t day, int64_t hours, int64_t minutes,
                                   int64_t seconds, std::optional<int64_t> stateMask = std::nullopt) {
  // Tests compare these bytes as a whole, so the order of the fields and the absence of an unused
  // mask are part of the expected result.
  testhost::Record r;
  r.zigzag(1858, minutes).zigzag(1866, hours).zigzag(1867, seconds);
  if (stateMask) r.zigzag(1878, *stateMask);
  r.zigzag(1884, day).zigzag(1885, year).zigzag(1887, month);
  return r.bytes();
}

// The locale settings of the host's configuration record.
inline void setLocales(const std::u16string& locale, const std::u16string& regional = u"") {
  // The record is new on each call and leaves out empty names, so a regional locale from an
  // earlier call is not carried along in it.
  testhost::Record r;
  if (!locale.empty()) r.string(1110, locale);
  if (!regional.empty()) r.string(1132, regional);
  applyConfigFlags(ConfigFlags::read(r.bytes()));
}

// Changes the environment of the whole process, so the zone stays for later tests. tzset makes the
// C library read TZ again.
inline void setTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Base has to derive from FamilyTest, because showDates calls its showScene by that name. Members
// of Base need this-> here, since the compiler does not look into a dependent base for plain
// names.
template <class Base>
class DateTimeFixture : public Base {
 protected:
  // GoogleTest runs the constructor before SetUp, so the larger view is in place when Base::SetUp
  // starts.
  DateTimeFixture() {
    // Room below the root composite for an open drop-down.
    this->view_ = std::make_unique<tk::HeadlessView>(kView);
  }
  // Zone, clock and locale outlive a test, and some tests replace the clock or the locale, so all
  // three are set anew each time.
  void SetUp() override {
    Base::SetUp();
    setTimeZone("Europe/Berlin");
    local_clock::clock() = [] { return kClock; };
    setLocales(u"en-US");
  }
  // Shows the models in the look, under the look's colour scheme and an
  // overlay as large as the view.
  void showDates(const std::vector<SceneModel>& models, const SceneLook& look = {}) {
    // Has to be set before showScene. The lambda copies the look because it is stored in the
    // fixture and can outlive the argument, which may be the default temporary.
    this->sceneAround = [look](tk::WidgetPtr scene) {
      return tk::make<Theme>(sceneThemeWithScheme(look),
                             tk::make<tk::Overlay>(tk::make<tk::SizedBox>(
                                 kView.width, kView.height, tk::make<tk::Align>(tk::Alignment::topLeft(), scene))));
    };
    // The qualified name reaches FamilyTest's own showScene even if Base declares another.
    this->FamilyTest::showScene(models, look);
  }
  DateTimeImpl* dates(int64_t id = 11) { return this->template stateOf<DateTimeImpl>(id); }
  // Focuses the node directly instead of clicking, since a tap would also choose the active field.
  void focus(int64_t id = 11) {
    dates(id)->swtFocusNode()->requestFocus();
    this->pump();
  }
  void press(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical,
             std::optional<std::u16string> ch = std::nullopt) {
    this->key(logical, physical, std::move(ch));
  }
  // Takes only the characters 0 to 9: u'7' - u'0' = 7 indexes both tables, which must therefore
  // stay in digit order, and nothing checks the range.
  void typeDigit(char16_t digit) {
    const auto keys = static_cast<std::size_t>(digit - u'0');
    static const tk::LogicalKeyboardKey logical[] = {tk::LogicalKeyboardKey::digit0, tk::LogicalKeyboardKey::digit1,
                                                     tk::LogicalKeyboardKey::digit2, tk::LogicalKeyboardKey::digit3,
                                                     tk::LogicalKeyboardKey::digit4, tk::LogicalKeyboardKey::digit5,
                                                     tk::LogicalKeyboardKey::digit6, tk::LogicalKeyboardKey::digit7,
                                                     tk::LogicalKeyboardKey::digit8, tk::LogicalKeyboardKey::digit9};
    static const tk::PhysicalKeyboardKey physical[] = {
        tk::PhysicalKeyboardKey::digit0, tk::PhysicalKeyboardKey::digit1, tk::PhysicalKeyboardKey::digit2,
        tk::PhysicalKeyboardKey::digit3, tk::PhysicalKeyboardKey::digit4, tk::PhysicalKeyboardKey::digit5,
        tk::PhysicalKeyboardKey::digit6, tk::PhysicalKeyboardKey::digit7, tk::PhysicalKeyboardKey::digit8,
        tk::PhysicalKeyboardKey::digit9};
    this->key(logical[keys], physical[keys], std::u16string(1, digit));
  }
  void up() { press(tk::LogicalKeyboardKey::arrowUp, tk::PhysicalKeyboardKey::arrowUp); }
  void down() { press(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown); }
  // A key with Alt held.
  void withAlt(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    tk::KeyEvent alt;
    alt.logicalKey = tk::LogicalKeyboardKey::altLeft;
    alt.physicalKey = tk::PhysicalKeyboardKey::altLeft;
    alt.timeStamp = this->engine_.loop().nowMicros();
    // Alt goes straight to the keyboard state and stays down while the other key is sent.
    tk::HardwareKeyboard::instance().dispatchKeyEvent(alt);
    this->key(logical, physical);
    // The same event is sent again as the release. Without it Alt would still be held for the keys
    // that follow.
    alt.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(alt);
    this->pump();
  }
  // Counts from the start of the test. Use markHeard and heardSince for the events of a single
  // step.
  std::vector<testhost::Message> selections() { return this->heard(channel::kSelectionSelection); }
  std::vector<testhost::Message> defaultSelections() { return this->heard(channel::kSelectionDefaultSelection); }
};

}  // namespace kestrel::testing
