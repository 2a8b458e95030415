/*
 * Tests the toolbar's optional controls row and its scaling control through what a user sees and
 * does: which buttons appear, what taps, keys and typed text change, and what the field then
 * reads. Each test sets the flags and, where it matters, the scale, shows the row, and then reads
 * tooltips, the field's text or the global notifiers. The row tests go through configurations, the
 * theme and translucency switches, the tooltip and the focus. The scaling tests open the row by
 * its chevron first, since the scaling control is hidden while the row is collapsed. Tables of
 * cases share one fixture, so each pass first unmounts the previous row to start collapsed.
 */
#include <gtest/gtest.h>

#include "kestrel/src/chrome/translucent_chrome.h"
#include "tests/kestrel/src/chrome/recording_window.h"
#include "tests/kestrel/src/chrome/toolbar_controls_fixture.h"

namespace kestrel::testing {
namespace {

// These are the keys by which buttons are found, so they must equal the row's tooltips exactly.
// The tooltips name what a tap will do, not the current state: under a light theme the button
// reads "Switch to dark theme".
constexpr char16_t kDecrease[] = u"Decrease scale", kIncrease[] = u"Increase scale", kExpand[] = u"Expand controls",
                   kCollapse[] = u"Collapse controls", kToDark[] = u"Switch to dark theme",
                   kToLight[] = u"Switch to light theme", kTranslucent[] = u"Make the window translucent",
                   kRegistered[] = u"Registered control";

using Tips = std::vector<std::u16string>;

// An empty `collapsed` also means that the row must take no width. What `refused` and `registered`
// set up is not undone after the case, so the order of the table matters.
struct RowCase {
  const char* name;
  bool showControls = true;
  RowFlags flags;
  bool refused = false;     // the native side refused translucency
  bool registered = false;  // a control registered, visible with the palette flag
  Tips collapsed;
  Tips expanded;  // after a tap on the chevron; empty: no chevron
};

class ToolbarRow : public ToolbarControlsTest {
 protected:
  // The recording window answers the request for translucency with false, and the answer arrives
  // only once the loop runs. The window goes away at the end of this helper, while the recorded
  // refusal stays.
  void refuseTranslucency() {
    RecordingWindow window;
    window.answer("setTranslucent", tk::StandardValue(false));
    applyTranslucentWindow(true);
    engine_.loop().runUntilIdle();
    ASSERT_TRUE(translucencyUnsupported());
  }
  // The control is an entry of two functions, one that decides from the flags whether it shows and
  // one that builds it. With the palette flag unset it stays in the list but is hidden, as the
  // "nothing to show" and "defaults" cases need.
  void registerControl() {
    toolbarControls().push_back(
        {[](const ConfigFlags& flags) { return flags.show_theme_color_palette.value_or(false); },
         [](tk::BuildContext&) { return ToolbarIconButton({.icon = u"x", .tooltip = kRegistered}); }});
  }
  // The width the row takes.
  double rowWidth() {
    // The row is found by the identity of its widget, so it must have been shown by showRow. A
    // result of -1 means it was not found, which keeps that apart from a real width of 0.
    double width = -1;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (e.widgetPtr() == shown_) width = boxOf(e).width();
      return width < 0;
    });
    return width;
  }
  void showRow(bool showControls, const SceneLook& look = {}) {
    shown_ = ToolbarOptionalControlsRow(showControls);
    show(shown_, look);
  }
  tk::WidgetPtr shown_;
};

TEST_F(ToolbarRow, ShowsTheButtonsTheConfigurationAndTheWindowAllow) {
  const RowCase cases[] = {
      {.name = "controls off", .showControls = false, .flags = {.scaling = true}},
      {.name = "nothing to show", .flags = {.scaling = false, .noToggles = true}, .registered = true},
      {.name = "appearance toggles off, scaling on",
       .flags = {.scaling = true, .noToggles = true},
       .collapsed = {kExpand},
       .expanded = {kDecrease, kIncrease, kCollapse}},
      {.name = "defaults", .collapsed = {kToDark, kTranslucent}},
      {.name = "a registered control before the scaling control",
       .flags = {.scaling = true, .palette = true},
       .registered = true,
       .collapsed = {kExpand, kToDark, kTranslucent},
       .expanded = {kRegistered, kDecrease, kIncrease, kCollapse, kToDark, kTranslucent}},
      // Last: the refusal lasts.
      {.name = "translucency refused", .refused = true, .collapsed = {kToDark}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Unmounting drops the expanded state of the previous row; otherwise the new row could start
    // open and the collapsed list would not match.
    view_->setContent(tk::SizedBox::shrink());
    pump();
    // Two cases ask for the registered control and the list lasts through the loop, so it is added
    // just once; a second entry would show a second button.
    if (c.registered && toolbarControls().empty()) registerControl();
    if (c.refused) refuseTranslucency();
    configure(c.flags);
    showRow(c.showControls);
    EXPECT_EQ(tooltips(), c.collapsed);
    if (c.collapsed.empty()) {
      EXPECT_EQ(rowWidth(), 0);
    }
    // Without a chevron there is nothing to expand. With one, the optional controls open to its
    // left and the chevron changes its tooltip, so the second tap looks for kCollapse.
    if (c.expanded.empty()) continue;
    tap(kExpand);
    EXPECT_EQ(tooltips(), c.expanded);
    tap(kCollapse);
    EXPECT_EQ(tooltips(), c.collapsed);
  }
}

TEST_F(ToolbarRow, InADarkThemeTheSwitchOffersTheLightTheme) {
  showRow(true, SceneLook{.dark = true});
  const tk::Element* button = buttonWith(kToLight);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(specOf(*button).icon, u"\uE518");  // light_mode
  tap(kToLight);
  EXPECT_EQ(ThemeCore::instance().themeModeOverride.value(), ThemeMode::light);
}

TEST_F(ToolbarRow, TheTranslucencySwitchAsksForTheOppositeOfTheCurrentState) {
  showRow(true);
  // No native side is plugged in here, so the check is on the wish the switch records and not on a
  // window's answer.
  tap(kTranslucent);
  EXPECT_EQ(translucentOverride().value(), std::optional<bool>(true));
}

TEST_F(ToolbarRow, StandaloneControlsStayEmptyWhileAMainToolBarIsMounted) {
  mainToolbarMounted().setValue(true);
  show(StandaloneToolbarControls());
  EXPECT_EQ(tooltips(), Tips{});
  // The row comes back through the notifier alone: the content is not shown anew, just pumped.
  mainToolbarMounted().setValue(false);
  pump();
  EXPECT_EQ(tooltips(), (Tips{kToDark, kTranslucent}));
}

TEST_F(ToolbarRow, TheTooltipShowsAfterTheWaitAndAPressHidesIt) {
  showRow(true);
  const tk::Offset at = boxOf(*buttonWith(kToDark)).center();
  pointer(tk::PointerEventType::hover, at);
  // The wait is in microseconds and advanceMs takes milliseconds. The two steps look 10 ms before
  // the wait ends and, after 20 ms more, 10 ms past it.
  advanceMs(ToolbarIconButtonWidget::kTooltipWait / 1000 - 10);
  EXPECT_FALSE(shows(kToDark));
  advanceMs(20);
  EXPECT_TRUE(shows(kToDark));
  // The press is not released, so it is the press itself that must hide the tooltip and not a
  // finished click.
  pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
  EXPECT_FALSE(shows(kToDark));
}

TEST_F(ToolbarRow, AFocusedButtonActsOnEnterAndAnInertOneTakesNoFocus) {
  setScale(2.0);
  configure({.scaling = true, .noToggles = true});
  showRow(true);
  tap(kExpand);
  tapField();
  // From the field the next stop is the increase button, inert at 200 %,
  // so the focus goes on to the chevron.
  tabAway();
  enter();
  // The collapsed row proves where the focus was: Enter on the decrease or increase button would
  // have left the row expanded.
  EXPECT_EQ(tooltips(), (Tips{kExpand}));
}

// ---- the scaling control ----

class ScalingControl : public ToolbarControlsTest {
 protected:
  // The scale is set before the row is built, so the control starts from it. The appearance
  // toggles are off, which leaves the chevron as the one button until the tap.
  void showAt(double start) {
    setScale(start);
    configure({.scaling = true, .noToggles = true});
    show(ToolbarOptionalControlsRow(true));
    tap(kExpand);
    ASSERT_NE(fieldElement(), nullptr);
  }
};

TEST_F(ScalingControl, StepsLandOnMultiplesOfFiveWithinTheLimits) {
  struct Step {
    double start;
    const char16_t* button;
    double scale;
    std::u16string field;
    bool decreaseActive, increaseActive;
  };
  // A step goes to the next multiple of 5 in its direction, not 5 points on: 52 % goes down to 50
  // and up to 55, and 97 % goes down to 95. At 200 % the increase button is inert and a tap
  // changes nothing, while 197 % still reaches 200. Arriving at 50 % makes the decrease button
  // inert.
  const Step steps[] = {
      {1.00, kDecrease, 0.95, u"95", true, true},   {1.00, kIncrease, 1.05, u"105", true, true},
      {0.52, kDecrease, 0.50, u"50", false, true},  {0.52, kIncrease, 0.55, u"55", true, true},
      {0.97, kDecrease, 0.95, u"95", true, true},   {2.00, kIncrease, 2.00, u"200", true, false},
      {1.97, kIncrease, 2.00, u"200", true, false},
  };
  for (const Step& s : steps) {
    // The first eight characters are "Decrease" or "Increase", which is enough to tell the cases
    // apart.
    SCOPED_TRACE(::testing::Message() << s.start << " " << std::string(s.button, s.button + 8));
    view_->setContent(tk::SizedBox::shrink());
    pump();
    showAt(s.start);
    tap(s.button);
    EXPECT_DOUBLE_EQ(scale(), s.scale);
    EXPECT_EQ(fieldText(), s.field);
    EXPECT_EQ(active(kDecrease), s.decreaseActive);
    EXPECT_EQ(active(kIncrease), s.increaseActive);
  }
}

TEST_F(ScalingControl, TypedEntriesAreCommittedByDoneOrByLeavingTheField) {
  struct Entry {
    std::u16string typed;
    bool byDone;
    double scale;
    std::u16string field;
  };
  // A percent sign and spaces are accepted, and fractions are rounded to a whole percent: 123.5
  // gives 124 and a scale of 1.24. Finite numbers are held to 50 to 200, so 30 gives 50 and 1e300
  // gives 200. Text that holds no finite number, "inf" included, leaves the scale at 1.0 and the
  // field goes back to 100.
  const Entry entries[] = {
      {u"150 %", true, 1.5, u"150"}, {u"123.5", true, 1.24, u"124"}, {u"1e300", true, 2.0, u"200"},
      {u"-1e300", true, 0.5, u"50"}, {u"30", false, 0.5, u"50"},     {u"abc", false, 1.0, u"100"},
      {u"inf", true, 1.0, u"100"},   {u"", false, 1.0, u"100"},      {u"%", true, 1.0, u"100"},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(std::string(e.typed.begin(), e.typed.end()));
    view_->setContent(tk::SizedBox::shrink());
    pump();
    showAt(1.0);
    tapField();
    selectAllAndType(e.typed);
    // Typing an empty text leaves the old one selected, so backspace is what empties the field.
    if (e.typed.empty()) key(tk::LogicalKeyboardKey::backspace, tk::PhysicalKeyboardKey::backspace);
    if (e.byDone)
      enter();
    else
      tabAway();
    EXPECT_DOUBLE_EQ(scale(), e.scale);
    EXPECT_EQ(fieldText(), e.field);
  }
}

TEST_F(ScalingControl, LeavingWithoutTypingRewritesThePercent) {
  showAt(1.1);
  tapField();
  // Text set from outside is no typing.
  static_cast<const tk::TextField&>(fieldElement()->widget()).options().controller->setText(u"170");
  // Had 170 counted as an entry, leaving would have set the scale to 1.7. The field goes back to
  // the current 110 instead.
  tabAway();
  EXPECT_EQ(fieldText(), u"110");
  EXPECT_DOUBLE_EQ(scale(), 1.1);
}

TEST_F(ScalingControl, AnOutsideScaleChangeShowsUnlessTheUserIsTyping) {
  showAt(1.0);
  setScale(1.25);
  EXPECT_EQ(fieldText(), u"125");
  tapField();
  selectAllAndType(u"13");
  setScale(1.5);
  EXPECT_EQ(fieldText(), u"13");
  // The control's own scale followed: a step starts from 150 %.
  tap(kDecrease);
  // The unfinished "13" is dropped, not committed: committed, it would have been held to 50 %, and
  // the step would not have ended at 145.
  EXPECT_DOUBLE_EQ(scale(), 1.45);
  EXPECT_EQ(fieldText(), u"145");
}

TEST_F(ScalingControl, WithoutItsThemeRecordTheControlShowsNothing) {
  configure({.scaling = true, .noToggles = true});
  // An empty ThemeData carries no theme records. The chevron still works, but neither the step
  // buttons nor the field appear.
  show(ToolbarOptionalControlsRow(true), ThemeData{}, 0xFFFFFFFF);
  tap(kExpand);
  EXPECT_EQ(tooltips(), Tips{kCollapse});
  EXPECT_EQ(fieldElement(), nullptr);
}

}  // namespace
}  // namespace kestrel::testing
