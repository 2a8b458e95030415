// The decorated scaffold and the window controls driven by synthetic
// pointer input, their window calls read back from a recording native side
// and their window events from the loopback host.
#include "kestrel/src/chrome/csd_scaffold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/shells/decorations_tessel.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/chrome/recording_window.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "tests/kestrel/src/display/display_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kDisplayId = 5;
// The centre of the 320 by 200 view, far enough from the borders that the drags stay inside it.
constexpr tk::Offset kMiddle{160, 100};

// Shows chrome widgets in a headless view and reads back what they tell the window. A test calls
// configure first and a show method after it, clears native_, sends pointer input and then
// compares the recorded calls. CsdWindow::primary() is shared beyond one widget tree, so tests
// that change its values set them back where later steps depend on them.
class ChromeTest : public FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    advanceMs(1000);  // events carry a time stamp from here on
  }
  // Starts from fresh flags each time, so a setting not passed here does not linger from an
  // earlier call. It has to run before the content is shown, as the tests show new content after
  // each change. With hostMaximizes the zoom control reports to the host instead of calling the
  // native window.
  void configure(const std::u16string& placement, const std::u16string& os = u"linux",
                 std::optional<std::u16string> titlebar = std::nullopt, bool hostMaximizes = false) {
    ConfigFlags flags;
    flags.csd_placement = placement;
    flags.csd_os = os;
    flags.csd_titlebar_color = std::move(titlebar);
    if (hostMaximizes) flags.csd_maximize = u"host";
    setConfigFlags(flags);
  }
  // The overlay around the content is where tooltips get their entries, which tooltipsShown
  // counts. The pump lays the tree out, so keyed rectangles can be looked up right after.
  void show(tk::WidgetPtr content) {
    view_->setContent(tk::make<Theme>(sceneTheme({}), tk::make<ControlOverlay>(std::move(content))));
    pump();
  }
  // The scaffold around a ground that counts the presses it gets.
  void showShell() {
    tk::Listener::Callbacks counting;
    counting.onPointerDown = [this](const tk::PointerEvent&) { ++contentPresses_; };
    // The opaque hit test makes the listener count any press that reaches it, so an unchanged
    // count means something above it took the press.
    show(CsdShell(tk::make<tk::Listener>(counting, tk::make<tk::ColoredBox>(0xFF8090A0), tk::HitTestBehavior::opaque)));
  }
  // Lets the loop run dry first, because calls reach the native side through it. A call with an
  // edge argument is listed by that edge, another by its method name, so one helper serves both
  // for resize directions and for plain counts.
  std::vector<std::string> calls(const std::string& method) {
    engine_.loop().runUntilIdle();
    std::vector<std::string> out;
    for (const auto& call : native_.calls()) {
      if (call.method != method) continue;
      const tk::StandardValue& edge = call.arguments["edge"];
      out.push_back(edge.is<std::string>() ? edge.as<std::string>() : call.method);
    }
    return out;
  }
  // Returns the arguments as sent, so a comparison checks their type and number as well as their
  // value.
  std::vector<tk::StandardValue> decoratedCalls() {
    engine_.loop().runUntilIdle();
    std::vector<tk::StandardValue> out;
    for (const auto& call : native_.calls()) {
      if (call.method != "setDecorated") continue;
      out.push_back(call.arguments["decorated"]);
    }
    return out;
  }
  size_t tooltipsShown() {
    size_t n = 0;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        // Assigned, not added up: with nested overlays the last one visited would count. Without
        // any overlay the result stays 0.
        if (auto* overlay = dynamic_cast<ControlOverlayState*>(&se->state())) n = overlay->entryCount();
      }
      return true;
    });
    return n;
  }
  bool shown(const std::string& key) { return keyedRect(*view_, key).has_value(); }
  void hoverOver(const std::string& key) {
    const auto at = keyedCentre(*view_, key);
    // A failed ASSERT ends only this helper. The test goes on without the pointer event and fails
    // at its next expectation.
    ASSERT_TRUE(at) << key;
    pointer(tk::PointerEventType::hover, *at);
  }
  void clickOn(const std::string& key) {
    const auto at = keyedCentre(*view_, key);
    ASSERT_TRUE(at) << key;
    click(*at);
  }

  RecordingWindow native_;
  int contentPresses_ = 0;
};

// ---- the drag view ----

struct DragStep {
  // A wait lasts 500 ms, which the cases use to separate two clicks beyond the double-click time.
  enum Kind { press, move, release, wait } kind;
  tk::Offset at{};
  int64_t buttons = tk::kPrimaryButton;
};

// Plays each case's steps on a new drag view and compares the move, maximize and restore calls
// that reach the native window, in order.
TEST_F(ChromeTest, TheDragViewMovesAfterFourPixelsAndTogglesOnTheSecondRelease) {
  using S = DragStep;
  const tk::Offset o = kMiddle;
  const auto by = [o](double dx, double dy) { return tk::Offset{o.dx + dx, o.dy + dy}; };
  struct Case {
    const char* name;
    std::vector<DragStep> steps;
    std::vector<std::string> sent;
  };
  // The move threshold is a straight-line distance: 2.9 by 2.9 pixels is the root of 16.82, about
  // 4.1, though neither axis reaches four. A double click tolerates some drift, since a second
  // press 2 by 2 pixels away counts and one 9 pixels away does not. Once the second press counts,
  // moving 10 by 10 pixels starts no window move; the release still maximizes.
  const std::vector<Case> cases = {
      {"a secondary press and drag neither moves nor counts as a click",
       {{S::press, o, tk::kSecondaryButton},
        {S::move, by(20, 0), tk::kSecondaryButton},
        {S::release, by(20, 0)},
        {S::press, o},
        {S::release, o}},
       {}},
      {"three pixels do not move the window", {{S::press, o}, {S::move, by(3, 0)}, {S::release, by(3, 0)}}, {}},
      {"four pixels start one move, and no second until the next press",
       {{S::press, o},
        {S::move, by(0, 4)},
        {S::move, by(30, 30)},
        {S::release, by(30, 30)},
        {S::wait},
        {S::press, o},
        {S::move, by(-4, 0)},
        {S::release, by(-4, 0)}},
       {"beginMove", "beginMove"}},
      {"a diagonal of 2.9 by 2.9 pixels is over four",
       {{S::press, o}, {S::move, by(2.9, 2.9)}, {S::release, by(2.9, 2.9)}},
       {"beginMove"}},
      {"the second press of a double click alone toggles nothing",
       {{S::press, o}, {S::release, o}, {S::press, by(2, 2)}},
       {}},
      {"a double click maximizes on its second release",
       {{S::press, o}, {S::release, o}, {S::press, by(2, 2)}, {S::move, by(12, 12)}, {S::release, by(12, 12)}},
       {"maximize"}},
      {"clicks half a second apart are no double click",
       {{S::press, o}, {S::release, o}, {S::wait}, {S::press, o}, {S::release, o}},
       {}},
      {"clicks nine pixels apart are no double click",
       {{S::press, o}, {S::release, o}, {S::press, by(9, 0)}, {S::release, by(9, 0)}},
       {}},
  };
  configure(u"toolbar");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Showing something else in between drops the old drag view's state. Showing the same widget
    // twice in a row would keep it, and a press from the last case could count in this one.
    show(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    show(CsdDragView());  // a fresh view and detector for each case
    // Comes after the show, so calls made while the view was being built are not taken for results
    // of the steps.
    native_.clear();
    for (const DragStep& step : c.steps) {
      switch (step.kind) {
        case S::press: FamilyTest::press(step.at, step.buttons); break;
        case S::move: moveTo(step.at, step.buttons); break;
        case S::release: release(step.at); break;
        case S::wait: advanceMs(500); break;
      }
    }
    advanceMs(0);  // the native maximize waits for a zero-length timer
    std::vector<std::string> sent;
    // Keeps the three calls under test and ignores others the window may have received.
    for (const auto& method : native_.methods()) {
      if (method == "beginMove" || method == "maximize" || method == "restore") sent.push_back(method);
    }
    EXPECT_EQ(sent, c.sent);
    // Puts the last click of this case out of double-click reach of the first click of the next.
    advanceMs(1000);
  }
}

TEST_F(ChromeTest, TheDragViewLetsEveryEventThroughToWhatLiesBeneath) {
  configure(u"toolbar");
  int presses = 0, releases = 0;
  tk::Listener::Callbacks beneath;
  beneath.onPointerDown = [&](const tk::PointerEvent&) { ++presses; };
  beneath.onPointerUp = [&](const tk::PointerEvent&) { ++releases; };
  // The drag view is stacked above the listener and fills the same area, so each event has to pass
  // through it to be counted below.
  show(tk::make<tk::Stack>(
      std::vector<tk::WidgetPtr>{tk::make<tk::Listener>(beneath, tk::SizedBox::expand(), tk::HitTestBehavior::opaque),
                                 tk::Positioned::fill(CsdDragView())},
      tk::Alignment::topLeft(), tk::StackFit::expand));
  FamilyTest::press(kMiddle);
  // Ten pixels, well past the threshold: the view starts a window move, and the release must still
  // arrive beneath.
  moveTo({kMiddle.dx + 10, kMiddle.dy});
  release({kMiddle.dx + 10, kMiddle.dy});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(calls("beginMove").size(), 1u);
}

// ---- resize handles ----

TEST_F(ChromeTest, EachEdgeStartsItsResizeAndHidesTheContentThere) {
  configure(u"toolbar");
  showShell();
  struct Case {
    tk::Offset at;
    const char* edge;
  };
  // The pairs close in on the border of the handles in a 320 by 200 view. Points 7 pixels from the
  // top or left still resize, while 8 is inside; on the far sides 311 and 191 are inside, 317 and
  // 197 are not. Near a corner the corner handle wins over both edges.
  const std::vector<Case> cases = {
      {{160, 2}, "TOP"},    {{160, 197}, "BOTTOM"},  {{3, 100}, "LEFT"},        {{317, 100}, "RIGHT"},
      {{1, 1}, "TOP_LEFT"}, {{318, 7}, "TOP_RIGHT"}, {{7, 198}, "BOTTOM_LEFT"}, {{319, 199}, "BOTTOM_RIGHT"},
      {{8, 8}, nullptr},    {{311, 191}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge ? c.edge : "inside");
    native_.clear();
    // Reset for each point because the press must go to exactly one side: to a handle, or to the
    // content.
    contentPresses_ = 0;
    click(c.at);
    EXPECT_EQ(calls("beginResize"), c.edge ? std::vector<std::string>{c.edge} : std::vector<std::string>{});
    EXPECT_EQ(contentPresses_, c.edge ? 0 : 1) << "the handles are opaque to the pointer";
  }
  native_.clear();
  click({160, 2}, tk::kSecondaryButton);
  // A press with both buttons held includes the primary one, so a test for that bit alone would
  // wrongly start a resize.
  click({160, 2}, tk::kPrimaryButton | tk::kSecondaryButton);
  EXPECT_TRUE(calls("beginResize").empty()) << "only the primary button alone resizes";
}

TEST_F(ChromeTest, HandlesAreInertWhileMaximizedAndAbsentInTheMacLook) {
  configure(u"toolbar");
  showShell();
  CsdWindow::primary().maximized.setValue(true);
  pump();
  click({1, 1});
  click({160, 2});
  EXPECT_TRUE(calls("beginResize").empty());
  // Put back before the mac part, which would otherwise find no resize merely because the window
  // is maximized.
  CsdWindow::primary().maximized.setValue(false);

  configure(u"toolbar", u"mac");
  showShell();
  EXPECT_FALSE(shown("csd.edge.TOP"));
  // Cleared again so that only the corner press below is counted. With no handle there, it has to
  // reach the content.
  contentPresses_ = 0;
  click({1, 1});
  EXPECT_TRUE(calls("beginResize").empty());
  EXPECT_EQ(contentPresses_, 1);
}

TEST_F(ChromeTest, TheBorderLinesGoWhileMaximizedAndUnderTranslucentChrome) {
  configure(u"toolbar");
  showShell();
  // The same colour as the ground showShell paints, so a border pixel equal to it means no line
  // was drawn over it.
  const tk::Color ground = 0xFF8090A0;
  EXPECT_NE(headless().pixel(160, 0), ground) << "a line along the top";
  EXPECT_NE(headless().pixel(0, 100), ground) << "and the left";
  EXPECT_EQ(headless().pixel(160, 100), ground);
  CsdWindow::primary().maximized.setValue(true);
  pump();
  EXPECT_EQ(headless().pixel(160, 0), ground);
  EXPECT_EQ(headless().pixel(0, 100), ground);
  EXPECT_EQ(headless().pixel(319, 199), ground);
  CsdWindow::primary().maximized.setValue(false);

  const ThemeData opaque = sceneTheme({});
  const ThemeData translucent =
      withExtensions(opaque, {std::make_shared<TranslucentChrome>(std::make_shared<ThemeData>(opaque))});
  // Set up directly because show() would wrap the content in the plain scene theme, which has no
  // translucent chrome.
  view_->setContent(tk::make<Theme>(translucent, CsdShell(tk::make<tk::ColoredBox>(ground))));
  pump();
  EXPECT_EQ(headless().pixel(160, 0), ground);
  EXPECT_EQ(headless().pixel(319, 100), ground);
}

// ---- placements ----

TEST_F(ChromeTest, PlacementsPutTheStripTheControlsAndTheWindowManagersDecorations) {
  // One placement and look, with everything the scaffold should do for it: move the content down,
  // float the controls, add resize edges and choose who decorates the window.
  struct Case {
    std::u16string placement;
    std::u16string os;
    double contentTop;
    std::optional<tk::Offset> controlsCorner;  // top-left (mac) or top-right
    bool edges;
    bool managerDecorates;
  };
  // Only "false" hands the decorations to the window manager, and it gets no edges. The mac look
  // has none either. An unknown placement such as "sideways" behaves like "toolbar". The floating
  // controls keep 4 pixels from the top and from their side: x 4 in the mac look, 320 - 4 = 316
  // otherwise.
  const std::vector<Case> cases = {
      {u"toolbar", u"linux", 0, std::nullopt, true, false},
      {u"overlay", u"windows", 32, std::nullopt, true, false},
      {u"floating", u"mac", 0, tk::Offset{4, 4}, false, false},
      {u"floating", u"linux", 0, tk::Offset{316, 4}, true, false},
      {u"false", u"linux", 0, std::nullopt, false, true},
      {u"sideways", u"windows", 0, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tk::utf16ToUtf8(c.placement) + " " + tk::utf16ToUtf8(c.os));
    configure(c.placement, c.os);
    // Removes the previous scaffold, so the next one starts with new state and reports its
    // decoration even if the value equals that of the case before. Without this the two leading
    // cases could not both expect one call.
    show(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    native_.clear();
    show(CsdShell(
        tk::make<tk::ColoredBox>(0xFF8090A0, nullptr, std::make_shared<tk::ValueKey<std::string>>("content"))));
    const auto content = keyedRect(*view_, "content");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->top, c.contentTop);
    EXPECT_EQ(content->bottom, 200);
    // The reported inset has to agree with where the content was really laid out.
    EXPECT_EQ(csdContentInsetTop(), c.contentTop);
    EXPECT_EQ(shown("csd.overlayStrip"), c.contentTop > 0);
    const auto controls = keyedRect(*view_, "csd.floatingControls");
    EXPECT_EQ(controls.has_value(), c.controlsCorner.has_value());
    if (controls && c.controlsCorner) {
      EXPECT_EQ(c.os == u"mac" ? controls->topLeft() : controls->topRight(), *c.controlsCorner);
    }
    EXPECT_EQ(shown("csd.edge.TOP"), c.edges);
    // Exactly one call with the right value, so a missing, repeated or contradicting report fails.
    EXPECT_EQ(decoratedCalls(), std::vector<tk::StandardValue>{tk::StandardValue(c.managerDecorates)});
    // The same scaffold built again tells the window nothing new.
    show(CsdShell(tk::make<tk::ColoredBox>(0xFF8090A0)));
    EXPECT_EQ(decoratedCalls().size(), 1u);
  }
}

// ---- the overlay strip's colours ----

TEST_F(ChromeTest, TheOverlayStripTakesAnExplicitColourOrTheThemes) {
  struct Case {
    std::optional<std::u16string> setting;
    std::optional<tk::Color> bar;
  };
  // Six hex digits get full alpha: 333333 becomes 0xFF333333. Eight digits bring their own alpha
  // in front, and blanks around them are dropped. A name, a leading # or seven digits give no
  // colour.
  const std::vector<Case> cases = {
      {u"333333", 0xFF333333},    {u" 80102030 ", 0x80102030}, {u"red", std::nullopt},
      {u"#333333", std::nullopt}, {u"3333333", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? tk::utf16ToUtf8(*c.setting) : "unset");
    ConfigFlags flags;
    flags.csd_titlebar_color = c.setting;
    setConfigFlags(flags);
    EXPECT_EQ(CsdOverlayStrip::explicitBarColor(false), c.bar);
  }
  // The second argument is the theme's text colour. It is used when it stands out enough from the
  // bar; otherwise white or a dark 0xDD000000 is chosen by how light the bar is.
  EXPECT_EQ(CsdOverlayStrip::readableOn(0xFF333333, std::nullopt), 0xFFFFFFFFu) << "white on dark grey";
  EXPECT_EQ(CsdOverlayStrip::readableOn(0xFFE0E0E0, std::nullopt), 0xDD000000u);
  EXPECT_EQ(CsdOverlayStrip::readableOn(0xFFE0E0E0, 0xFF202020), 0xFF202020u) << "the theme's text reads well";
  EXPECT_EQ(CsdOverlayStrip::readableOn(0xFFE0E0E0, 0xFFC0C0C0), 0xDD000000u) << "too faint";

  // On pixels: an opaque strip of that grey with white text.
  configure(u"overlay", u"linux", u"333333");
  // Wide letters with thick stems, so enough pixels are fully white to be counted at any likely
  // text size.
  CsdWindow::primary().title.setValue(u"MMMMMMMM");
  show(CsdShell(tk::make<tk::ColoredBox>(0xFF8090A0)));
  const auto title = keyedRect(*view_, "csd.title");
  ASSERT_TRUE(title);
  // Half-way down the 32-pixel strip, at a point the title and controls leave free, so the bar's
  // colour must come through unblended.
  EXPECT_EQ(headless().pixel(150, 16), 0xFF333333u);
  int white = 0;
  for (int x = int(title->left); x < int(title->right); ++x) {
    for (int y = int(title->top); y < int(title->bottom); ++y) {
      const tk::Color c = headless().pixel(x, y);
      // Adds one for each pixel whose red, green and blue are all above 224. Blended edge pixels
      // fall below that, so the count shows solid white strokes.
      white += ((c >> 16) & 0xFF) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) > 0xE0;
    }
  }
  EXPECT_GT(white, 10);
}

// ---- window controls ----

TEST_F(ChromeTest, AFullScreenWindowShowsNoControlsInAnyLook) {
  for (const std::u16string os : {u"mac", u"windows", u"linux"}) {
    SCOPED_TRACE(tk::utf16ToUtf8(os));
    configure(u"floating", os);
    // The loop's previous round left the shared window in full screen, which would hide the
    // controls before they could be checked.
    CsdWindow::primary().fullScreen.setValue(false);
    showShell();
    // The mac look keys its button "Close", the others "WindowGlyph.close", so either one proves
    // that controls are present.
    EXPECT_TRUE(shown("Close") || shown("WindowGlyph.close"));
    CsdWindow::primary().fullScreen.setValue(true);
    pump();
    EXPECT_FALSE(shown("Close") || shown("WindowGlyph.close"));
  }
}

TEST_F(ChromeTest, TheMacZoomLightRestoresAMaximizedWindowAndOtherwiseGoesFullScreen) {
  configure(u"floating", u"mac", std::nullopt, true);
  CsdWindow& window = CsdWindow::primary();
  // The id and the attachment come before any click, as the events under test are sent to the host
  // for this window.
  window.setWidgetId(kDisplayId);
  window.attach();
  showShell();
  EXPECT_TRUE(shown("Enter Full Screen"));
  csdSetMaximized(true, window);  // the host maximizes it
  pump();
  ASSERT_TRUE(shown("Exit Full Screen")) << "the key text stays";
  // Marks the point from which heardSince collects, which leaves out events caused by the
  // maximizing above.
  markHeard();
  hoverOver("Exit Full Screen");
  clickOn("Exit Full Screen");
  // Listens on all three channels, so a wrong event or an extra one shows up instead of being
  // missed. The button's text says full screen, yet the event has to be a restore.
  const auto events = heardSince({channel::kWinRestore, channel::kWinExitFullScreen, channel::kWinFullScreen});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].channel, channel::kWinRestore) << "a window that never went full screen is restored";
  EXPECT_FALSE(window.fullScreen.value());

  // With the window no longer maximized, the same button has to take the other branch and enter
  // full screen.
  window.maximized.setValue(false);
  pump();
  markHeard();
  clickOn("Enter Full Screen");
  const auto entered = heardSince({channel::kWinRestore, channel::kWinExitFullScreen, channel::kWinFullScreen});
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].channel, channel::kWinFullScreen);
  EXPECT_TRUE(window.fullScreen.value());
  EXPECT_FALSE(shown("Close"));
  window.detach();
}

TEST_F(ChromeTest, TheMiddleButtonMaximizesOrRestoresInTheWindowsAndGnomeLooks) {
  // An unknown system name gets the same glyph buttons as the Windows and Linux looks.
  for (const std::u16string os : {u"windows", u"linux", u"anything"}) {
    SCOPED_TRACE(tk::utf16ToUtf8(os));
    configure(u"floating", os);
    CsdWindow& window = CsdWindow::primary();
    window.attach();
    showShell();
    native_.clear();
    clickOn("WindowGlyph.maximize");
    // The maximize call goes out on a zero-length timer, so the clock has to be advanced before
    // the calls are read.
    advanceMs(0);
    EXPECT_EQ(calls("maximize").size(), 1u);
    EXPECT_FALSE(window.maximized.value()) << "only the native side's report maximizes";
    // Plays the native side's report. The middle button turns into the restore glyph only after it
    // has arrived and a frame has been pumped.
    native_.maximized(true);
    advanceMs(0);
    pump();
    ASSERT_TRUE(shown("WindowGlyph.restore"));
    clickOn("WindowGlyph.restore");
    advanceMs(0);
    EXPECT_EQ(calls("restore").size(), 1u);
    clickOn("WindowGlyph.minimize");
    clickOn("WindowGlyph.close");
    EXPECT_EQ(calls("minimize").size(), 1u);
    EXPECT_EQ(calls("close").size(), 1u);
    // Returns the shared window to its normal state while it is still attached and can hear the
    // report, so the next look begins with the maximize glyph.
    native_.maximized(false);
    advanceMs(0);
    window.detach();
  }
}

TEST_F(ChromeTest, TooltipsComeAfterSixHundredMillisecondsAndAPressDismissesThem) {
  configure(u"floating", u"windows");
  showShell();
  hoverOver("WindowGlyph.minimize");
  // Checks both sides of the delay: nothing at 590 ms, one tooltip at 610 ms.
  advanceMs(590);
  EXPECT_EQ(tooltipsShown(), 0u);
  advanceMs(20);
  EXPECT_EQ(tooltipsShown(), 1u);
  const auto at = keyedCentre(*view_, "WindowGlyph.minimize");
  // The press alone has to dismiss the tooltip, which is why the count is read before the release.
  pointer(tk::PointerEventType::down, *at, tk::kPrimaryButton);
  EXPECT_EQ(tooltipsShown(), 0u);
  pointer(tk::PointerEventType::up, *at, 0);
}

// ---- the main shell's own strip ----

class MainShellStrip : public DisplayRootTest {
 protected:
  static constexpr int64_t kMain = 2;
  void SetUp() override {
    // Has to happen before a shell message arrives, so that the shell type in it can be built.
    ShellImpl::registerOps();
    useView({640, 400});
    showDisplay();
  }
  void configure(const std::u16string& os) {
    ConfigFlags flags;
    flags.csd_placement = u"toolbar";
    flags.csd_os = os;
    setConfigFlags(flags);
  }
  // The main shell with an own strip and, when given, a menu bar of one item.
  void sendMainShell(bool withMenu) {
    // Builds the records by hand. The numbered references tie them together: the display points to
    // the shell, the shell to menu 50 and the menu to item 51. The item and the menu are written
    // before the shell that refers to them, and without a menu the shell has no reference at all.
    WireMessage message;
    RecordBytes shell;
    if (withMenu) {
      RecordBytes menu, file;
      menu.field(3265).varint(2).ref(51);
      file.field(2881).string("File");
      message.whole(type::kMenuItem, 51, 1, file).whole(type::kMenu, 50, 1, menu);
      shell.field(1536).ref(50);
    }
    shell.field(1538).byte(1);
    // The shell gets the same 640 by 400 as the view, so positions in the view are positions in
    // the shell.
    shell.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(640).zigzag(400);
    RecordBytes display;
    display.field(1797).varint(2).ref(kMain);
    message.whole(type::kShell, kMain, 1, shell).holder(type::kDisplay, kDisplayId, 1, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    // The message crosses the host connection and is not applied at once. Waiting until the
    // registry knows the shell keeps the frames below from being drawn without it.
    ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(type::kShell, kMain)) != nullptr; }));
    pump();
    pump();  // the main shell is known after a frame, and its strip follows
  }
  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons) {
    tk::PointerEventData d;
    d.type = type;
    // Taken from the engine's loop, so event times follow the same clock as the timers.
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    d.buttons = buttons;
    // Derived from the buttons: a move with the primary button held counts as a drag, and an up
    // event passes 0.
    d.down = buttons != 0;
    d.pointer = 1;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    pump();
  }

  // The stand-alone controls the main shell offers at its menu bar's end.
  bool offersTrailingControls() {
    bool offers = false;
    // The last DecorationsMenuData visited decides. If the tree has none, the answer is false, the
    // same as for one without trailing controls.
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (const auto* data = dynamic_cast<const DecorationsMenuData*>(&e.widget()))
        offers = data->trailingControls != nullptr;
      return true;
    });
    return offers;
  }

  RecordingWindow native_;
};

struct StripCase {
  std::u16string os;
  bool withMenu;
  const char* closeKey;
  bool controlsFirst;
};

class MainShellStripLooks : public MainShellStrip, public ::testing::WithParamInterface<StripCase> {};

TEST_P(MainShellStripLooks, TheWindowControlsLeadInTheMacLookAndCloseTheStripOtherwise) {
  const StripCase& c = GetParam();
  configure(c.os);
  sendMainShell(c.withMenu);
  const auto close = keyedRect(*view_, c.closeKey);
  ASSERT_TRUE(close);
  // Proves that the button sits in the strip at the top and not in the shell's content.
  EXPECT_LE(close->bottom, DecorationsImpl::kDefaultStripHeight);
  if (c.controlsFirst) {
    // The strip is 640 wide, so the close button has to lie within 20 pixels of the left end in
    // the mac look and within 40 of the right end in the others.
    EXPECT_LT(close->left, 20);
  } else {
    EXPECT_GT(close->right, 600);
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, MainShellStripLooks,
                         ::testing::Values(StripCase{u"mac", true, "Close", true},
                                           StripCase{u"mac", false, "Close", true},
                                           StripCase{u"linux", false, "WindowGlyph.close", false},
                                           StripCase{u"windows", true, "WindowGlyph.close", false}),
                         [](const auto& info) {
                           // gtest needs a distinct name for each case made of letters, digits and
                           // underscores. The system alone would repeat "mac", so the menu flag is
                           // added: mac_menu and mac_drag_area.
                           return tk::utf16ToUtf8(info.param.os) + (info.param.withMenu ? "_menu" : "_drag_area");
                         });

// The menu bar of a shell with its own strip ends with the optional
// controls, unless the window's title strip holds them.
class MainShellMenuBarEnd : public MainShellStrip,
                            public ::testing::WithParamInterface<std::pair<std::optional<std::u16string>, bool>> {};

TEST_P(MainShellMenuBarEnd, HoldsTheOptionalControlsOutsideTheOverlayPlacement) {
  // Set by hand because configure() fixes the placement to "toolbar", while here it varies and may
  // be unset.
  ConfigFlags flags;
  flags.csd_placement = GetParam().first;
  setConfigFlags(flags);
  sendMainShell(true);
  EXPECT_EQ(offersTrailingControls(), GetParam().second);
}

// An unset placement is expected to act like "toolbar" and "floating"; only "overlay" keeps the
// controls out of the menu bar.
INSTANTIATE_TEST_SUITE_P(Placements, MainShellMenuBarEnd,
                         ::testing::Values(std::pair{std::optional<std::u16string>(), true},
                                           std::pair{std::optional<std::u16string>(u"toolbar"), true},
                                           std::pair{std::optional<std::u16string>(u"floating"), true},
                                           std::pair{std::optional<std::u16string>(u"overlay"), false}));

TEST_F(MainShellStrip, DraggingTheStripWithoutAMenuMovesTheWindow) {
  configure(u"linux");
  sendMainShell(false);
  native_.clear();
  pointer(tk::PointerEventType::down, {200, 14}, tk::kPrimaryButton);
  // Ten pixels to the side, more than the four that start a move, and still inside the strip.
  pointer(tk::PointerEventType::move, {210, 14}, tk::kPrimaryButton);
  pointer(tk::PointerEventType::up, {210, 14}, 0);
  engine_.loop().runUntilIdle();
  // Compares the whole list, so a second move or a call caused by the release would fail as well.
  EXPECT_EQ(native_.methods(), std::vector<std::string>{"beginMove"});
}

}  // namespace
}  // namespace kestrel::testing
