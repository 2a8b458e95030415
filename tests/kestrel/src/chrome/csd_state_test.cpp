/*
 * Drives one window's state from both sides, a recorded native window and a test host on the wire,
 * and checks the calls and events that come out as well as the values the window ends with. With
 * the flag at "host" and a host widget id on the window, a maximize or restore changes the value
 * at once and goes out as an event. Otherwise the native window is asked from a timer, and the
 * value waits for its report. Native reports and host messages arrive asynchronously, so tests
 * settle before checking, and they mark the heard position before the step whose events they
 * count.
 */
#include "kestrel/src/chrome/csd_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/models/rectangle.h"
#include "tests/kestrel/src/chrome/recording_window.h"
#include "tests/kestrel/src/controls/host_fixture.h"

namespace kestrel {
namespace {

constexpr int64_t kDisplayId = 5;

class CsdStateTest : public testing::HostTest {
 protected:
  void hostMode() {
    ConfigFlags flags;
    flags.csd_maximize = u"host";
    setConfigFlags(flags);
  }
  // A window that shows the host's Display, attached.
  CsdWindow& display() {
    // The primary window is one shared object, so values set on it outlive a detach; a test that
    // uses it for several cases has to reset the fields itself.
    CsdWindow& w = CsdWindow::primary();
    w.setWidgetId(kDisplayId);
    w.attach();
    return w;
  }
  // The window events the host heard since markHeard.
  std::vector<testhost::Frame> events() {
    return heardSince({channel::kWinMaximize, channel::kWinRestore, channel::kWinFullScreen,
                       channel::kWinExitFullScreen, channel::kWinDidEnterFullScreen, channel::kWinDidExitFullScreen});
  }
  // Besides reducing the frames to their order of channels, this checks that they are addressed to
  // the test's Display. The checks don't stop the test, so callers assert on the returned list
  // before they index into the frames.
  static std::vector<int64_t> channelsOf(const std::vector<testhost::Frame>& frames) {
    std::vector<int64_t> out;
    for (const auto& f : frames) {
      EXPECT_EQ(f.type, type::kDisplay);
      EXPECT_EQ(f.id, kDisplayId);
      out.push_back(f.channel);
    }
    return out;
  }
  static WindowFrame rectangleIn(const testhost::Frame& frame) {
    WidgetWireReader reader(frame.body);
    VRectangle r;
    reader.fields(r);
    // Bytes left over after the four numbers would mean the event carries more than the rectangle.
    EXPECT_TRUE(reader.atEnd()) << "the body is one record";
    return {r.x, r.y, r.width, r.height};
  }
  void hostSendsFullScreenState(const TaggedValue& message) {
    host.send(testhost::frameTo(type::kDisplay, kDisplayId, channel::kWinFullScreenState, testhost::tagged(message)));
    // A failed assertion leaves this helper but not the test that called it, and it needs a void
    // return type.
    ASSERT_TRUE(handled());
  }
  void settle() { ASSERT_TRUE(handled()); }

  // Made without a name, it answers for the primary window; tests of other windows make their own
  // with a name such as "w3". As a fixture member it is there before the test body attaches a
  // window.
  testing::RecordingWindow native_;
};

TEST_F(CsdStateTest, WindowCallsReachTheNativeSideAndFailuresStayQuiet) {
  const VintraWindow::Channel primary;
  VintraWindow::beginMove(primary);
  VintraWindow::beginResize("TOP_LEFT", primary);
  VintraWindow::minimize(primary);
  VintraWindow::maximize(primary);
  VintraWindow::restore(primary);
  VintraWindow::close(primary);
  VintraWindow::setDecorated(false, primary);
  loop().runUntilIdle();
  using Call = testing::RecordingWindow::Call;
  // Both order and arguments count here: calls without arguments must arrive with an empty value,
  // and the decorated flag as a truth value, not as text.
  EXPECT_EQ(native_.calls(),
            (std::vector<Call>{{"beginMove", {}},
                               {"beginResize", tk::StandardMap{{std::string("edge"), std::string("TOP_LEFT")}}},
                               {"minimize", {}},
                               {"maximize", {}},
                               {"restore", {}},
                               {"close", {}},
                               {"setDecorated", tk::StandardMap{{std::string("decorated"), false}}}}));

  // An extra window's calls go to its own channel.
  testing::RecordingWindow extra("w9");
  VintraWindow::minimize(std::string("w9"));
  loop().runUntilIdle();
  EXPECT_EQ(extra.methods(), std::vector<std::string>{"minimize"});
  // Still the seven calls from above, so the call for "w9" did not reach the primary window as
  // well.
  EXPECT_EQ(native_.calls().size(), 7u);

  // An error and a missing implementation are both answers to a call that did arrive, so these two
  // are recorded: 7 + 2 = 9. After the unplug the maximize finds no receiver and the count stays
  // at 9. The test passes if none of the three failures surfaces.
  native_.answer("close", testing::RecordingWindow::Error{"denied"});
  native_.answer("minimize", testing::RecordingWindow::NotImplemented{});
  VintraWindow::close(primary);
  VintraWindow::minimize(primary);
  loop().runUntilIdle();
  native_.unplug();
  VintraWindow::maximize(primary);
  loop().runUntilIdle();
  EXPECT_EQ(native_.calls().size(), 9u);
}

TEST_F(CsdStateTest, TheNativeSideReportsTheWindowsState) {
  CsdWindow& w = display();
  native_.active(false);
  native_.maximized(true);
  settle();
  EXPECT_FALSE(w.active.value());
  EXPECT_TRUE(w.maximized.value());
  // Arguments that are not exactly true count as false.
  native_.send("active", std::string("true"));
  // Maximized was true until here, so this shows that a wrong type switches the value off and is
  // not merely ignored.
  native_.send("maximized", int64_t{1});
  native_.send("unknown", true);
  settle();
  EXPECT_FALSE(w.active.value());
  EXPECT_FALSE(w.maximized.value());

  native_.frame({10, 20, 640, 480});
  settle();
  EXPECT_EQ(w.normalFrame, (WindowFrame{10, 20, 640, 480}));
  // A maximized window's frame is not where it restores to; a bad frame is
  // dropped.
  native_.maximized(true);
  native_.frame({0, 0, 1920, 1080});
  native_.maximized(false);
  // Sent after the window has left the maximized state, so that these frames are refused for their
  // form and not because the window is maximized. The map has one coordinate, and that one is not
  // an integer.
  native_.send("frame", tk::StandardMap{{std::string("x"), 1.5}});
  native_.send("frame", std::string("frame"));
  settle();
  EXPECT_EQ(w.normalFrame, (WindowFrame{10, 20, 640, 480}));

  // Detached, the window no longer listens.
  w.detach();
  native_.active(true);
  settle();
  EXPECT_FALSE(w.active.value());
}

TEST_F(CsdStateTest, RestoreWithoutAPriorMaximizeSendsTheStandInBounds) {
  hostMode();
  CsdWindow& w = display();
  // Set directly and not through csdSetMaximized, so no rectangle has been remembered for the
  // restore, which then falls back to 1100 x 800 at (100, 100).
  w.maximized.setValue(true);
  markHeard();
  csdSetMaximized(false, w);
  EXPECT_FALSE(w.maximized.value()) << "set at once in host mode";
  const auto heard = events();
  ASSERT_EQ(channelsOf(heard), std::vector<int64_t>{channel::kWinRestore});
  EXPECT_EQ(rectangleIn(heard[0]), (WindowFrame{100, 100, 1100, 800}));
  // Native calls are made from a timer, so the loop has to run before an empty list proves
  // anything.
  loop().runUntilIdle();
  EXPECT_TRUE(native_.calls().empty()) << "the host acts, not the native window";
}

TEST_F(CsdStateTest, MaximizeThenRestoreCarryOneRectangle) {
  struct Case {
    const char* name;
    std::optional<WindowFrame> reported;
    WindowFrame carried;
  };
  for (const Case& c : {Case{"no frame came", std::nullopt, WindowFrame{}},
                        Case{"a frame came", WindowFrame{30, 40, 800, 600}, WindowFrame{30, 40, 800, 600}}}) {
    SCOPED_TRACE(c.name);
    hostMode();
    CsdWindow& w = display();
    // Both cases share the primary window; without these resets a rectangle from earlier use could
    // pass for the one under test.
    w.normalFrame.reset();
    w.restoreBounds.reset();
    if (c.reported) native_.frame(*c.reported);
    settle();
    markHeard();
    csdToggleMaximize(w);
    EXPECT_TRUE(w.maximized.value());
    // The window's maximized frame changes nothing of the rectangle.
    native_.frame({0, 0, 1920, 1080});
    settle();
    csdToggleMaximize(w);
    EXPECT_FALSE(w.maximized.value());
    const auto heard = events();
    ASSERT_EQ(channelsOf(heard), (std::vector<int64_t>{channel::kWinMaximize, channel::kWinRestore}));
    EXPECT_EQ(rectangleIn(heard[0]), c.carried);
    EXPECT_EQ(rectangleIn(heard[1]), c.carried);
    w.detach();
  }
}

TEST_F(CsdStateTest, InHostModeALaterNativeReportWinsUnlessFullScreen) {
  hostMode();
  CsdWindow& w = display();
  csdSetMaximized(true, w);
  ASSERT_TRUE(w.maximized.value());
  native_.maximized(false);  // the host did not maximize after all
  settle();
  EXPECT_FALSE(w.maximized.value());

  csdSetFullScreen(true, w);
  // The same report that cleared the value above must now leave it alone, because the window is in
  // full screen.
  native_.maximized(false);
  settle();
  EXPECT_TRUE(w.maximized.value()) << "full screen implies maximized";
}

TEST_F(CsdStateTest, RestoringFromFullScreenSendsOnlyTheExit) {
  hostMode();
  CsdWindow& w = display();
  csdSetFullScreen(true, w);
  EXPECT_TRUE(w.fullScreen.value());
  EXPECT_TRUE(w.maximized.value());
  markHeard();
  // One call has to clear both values, yet the host hears a single exit event and no restore
  // beside it.
  csdSetMaximized(false, w);
  EXPECT_EQ(channelsOf(events()), std::vector<int64_t>{channel::kWinExitFullScreen});
  EXPECT_FALSE(w.fullScreen.value());
  EXPECT_FALSE(w.maximized.value());
  loop().runUntilIdle();
  EXPECT_TRUE(native_.calls().empty());
}

TEST_F(CsdStateTest, DirectModeAsksTheNativeWindowAndFollowsItsReport) {
  struct Case {
    const char* name;
    std::optional<std::u16string> mode;
    bool widget;
  };
  // The third case shows that the flag alone does not select host mode: without a widget id there
  // is nobody to address the event to, so the native window is asked.
  for (const Case& c : {Case{"unset", std::nullopt, true}, Case{"direct", u"direct", true},
                        Case{"host mode without a widget", u"host", false}}) {
    SCOPED_TRACE(c.name);
    ConfigFlags flags;
    flags.csd_maximize = c.mode;
    setConfigFlags(flags);
    // A new window for each case, so that neither the maximized value nor a remembered rectangle
    // carries over.
    auto w =
        std::make_shared<CsdWindow>(std::string("w3"), c.widget ? std::optional<int64_t>(kDisplayId) : std::nullopt);
    testing::RecordingWindow native("w3");
    w->attach();
    markHeard();
    csdToggleMaximize(*w);
    EXPECT_TRUE(native.calls().empty()) << "after a zero-length timer";
    loop().runUntilIdle();
    EXPECT_EQ(native.methods(), std::vector<std::string>{"maximize"});
    EXPECT_FALSE(w->maximized.value()) << "the glyph waits for the window";
    native.maximized(true);
    settle();
    EXPECT_TRUE(w->maximized.value());
    // The toggle picks its direction from the current value. It asks for a restore because the
    // native report has set that value to true, not because a maximize was requested earlier.
    csdToggleMaximize(*w);
    loop().runUntilIdle();
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"maximize", "restore"}));
    EXPECT_TRUE(events().empty());
    w->detach();
  }
}

TEST_F(CsdStateTest, ANativeFullScreenIsToldToTheHostWhichDecides) {
  CsdWindow& w = display();
  markHeard();
  native_.fullScreen(true);
  settle();
  native_.fullScreen(false);
  settle();
  EXPECT_EQ(channelsOf(events()),
            (std::vector<int64_t>{channel::kWinDidEnterFullScreen, channel::kWinDidExitFullScreen}));
  // The native report was passed on but changed nothing locally; the values move when the host's
  // own message comes, further down.
  EXPECT_FALSE(w.fullScreen.value());
  EXPECT_FALSE(w.maximized.value());

  int told = 0;
  w.fullScreen.addListener([&] { ++told; });
  w.maximized.addListener([&] { ++told; });
  // Messages that are not a map with a truth value "fullScreen" are ignored.
  for (const TaggedValue& bad : {TaggedValue(true), TaggedValue(TaggedMap{{"fullScreen", int64_t{1}}}),
                                 TaggedValue(TaggedMap{{"other", true}})}) {
    hostSendsFullScreenState(bad);
  }
  // Counting notifications catches more than reading the values would: a change to true and back
  // would leave the values as they were.
  EXPECT_EQ(told, 0);
  hostSendsFullScreenState(TaggedMap{{"fullScreen", true}});
  EXPECT_TRUE(w.fullScreen.value());
  EXPECT_TRUE(w.maximized.value());
  // The accepted message has just notified the listeners, so the count starts again before the
  // repeat.
  told = 0;
  hostSendsFullScreenState(TaggedMap{{"fullScreen", true}});
  EXPECT_EQ(told, 0) << "the same state notifies nobody";
  hostSendsFullScreenState(TaggedMap{{"fullScreen", false}});
  EXPECT_FALSE(w.fullScreen.value());
  EXPECT_FALSE(w.maximized.value());

  w.detach();
  hostSendsFullScreenState(TaggedMap{{"fullScreen", true}});
  EXPECT_FALSE(w.fullScreen.value()) << "a detached window does not listen";
}

TEST_F(CsdStateTest, AWindowWithoutAHostWidgetSendsNoEvents) {
  hostMode();
  // Without a name or widget id, this window talks to the primary native channel, which is why
  // native_ records its calls.
  CsdWindow w;
  w.attach();
  markHeard();
  csdSetFullScreen(true, w);
  native_.fullScreen(true);
  settle();
  // The value still changes in host mode although no event can be sent for it.
  EXPECT_TRUE(w.fullScreen.value());
  EXPECT_TRUE(events().empty());
  csdMinimize(w);
  csdClose(w);
  loop().runUntilIdle();
  EXPECT_EQ(native_.methods(), (std::vector<std::string>{"minimize", "close"}));
  w.dispose();
}

TEST_F(CsdStateTest, AWindowDroppedWhileAttachedLeavesHarmlessHandlers) {
  {
    // The window goes out of scope without a detach, so its handlers for the native channel and
    // the host's messages outlast it. The reports below are aimed at exactly those handlers.
    CsdWindow w(std::string("w4"), kDisplayId);
    w.attach();
  }
  testing::RecordingWindow native("w4");
  native.active(false);
  native.fullScreen(true);
  settle();
  hostSendsFullScreenState(TaggedMap{{"fullScreen", true}});
  // The report of an inactive window was for "w4" and must not have landed on the primary window.
  EXPECT_TRUE(CsdWindow::primary().active.value());
}

}  // namespace
}  // namespace kestrel
