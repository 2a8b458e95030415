// The native side of the window channel with a real window manager
// (openbox) on the program's own X server: what the renderer asks reaches
// the window, and what the window manager did comes back to the renderer.
#include <algorithm>

#include "tests/toolkit/views/managed_window_fixture.h"

namespace tk::testing {
namespace {

class ManagedNativeWindow : public ManagedWindowTest {
 protected:
  void SetUp() override {
    ManagedWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
    stateRequests();
  }

  // SDL drops a click that comes within moments of the window's focus, so
  // a press waits until the focus has settled.
  bool focusWindow() {
    XSetInputFocus(x_.get(), window_, RevertToNone, CurrentTime);
    XSync(x_.get(), False);
    if (!pumpUntil([&] { return lastCall("active") == StandardValue(true); })) return false;
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    return true;
  }
};

TEST_F(ManagedNativeWindow, BeginMoveDuringAPressMovesTheWindow) {
  const ClientRect before = clientRect();
  const NativeWindow::Frame frameBefore = native_->frame();
  const int pressX = before.x + before.width / 2, pressY = before.y + before.height / 2;
  ASSERT_TRUE(focusWindow());
  movePointer(pressX, pressY);
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(invoke("beginMove").value);
  const bool moved = dragUntil(pressX + 120, pressY + 70, [&] {
    const ClientRect now = clientRect();
    return now.x == before.x + 120 && now.y == before.y + 70;
  });
  button(false);
  EXPECT_TRUE(moved) << "the window stayed at " << clientRect();
  EXPECT_EQ(clientRect().width, before.width);
  EXPECT_EQ(clientRect().height, before.height);
  // Openbox may give the frame its resize handle now, so only its place is sure.
  ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
  const NativeWindow::Frame after = frameOf(*lastCall("frame"));
  EXPECT_EQ(after.x, frameBefore.x + 120);
  EXPECT_EQ(after.y, frameBefore.y + 70);
  EXPECT_EQ(after.width, frameBefore.width);
}

TEST_F(ManagedNativeWindow, BeginResizeOnEachEdgeResizesTheWindow) {
  struct Case {
    const char* edge;
    int dx, dy;         // the pointer's way
    ClientRect change;  // what it does to the window
  };
  const Case cases[] = {
      {"TOP", 0, -30, {0, -30, 0, 30}},           {"BOTTOM", 0, 30, {0, 0, 0, 30}},
      {"LEFT", -30, 0, {-30, 0, 30, 0}},          {"RIGHT", 30, 0, {0, 0, 30, 0}},
      {"TOP_LEFT", -20, -30, {-20, -30, 20, 30}}, {"TOP_RIGHT", 20, -30, {0, -30, 20, 30}},
      {"BOTTOM_LEFT", -20, 30, {-20, 0, 20, 30}}, {"BOTTOM_RIGHT", 20, 30, {0, 0, 20, 30}},
  };
  ASSERT_TRUE(focusWindow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    const ClientRect before = clientRect();
    const ClientRect expected{before.x + c.change.x, before.y + c.change.y, before.width + c.change.width,
                              before.height + c.change.height};
    const int pressX = before.x + before.width / 2, pressY = before.y + before.height / 2;
    movePointer(pressX, pressY);
    ASSERT_TRUE(button(true));
    ASSERT_TRUE(invoke("beginResize", StandardMap{{"edge", c.edge}}).value);
    // Openbox has taken the pointer before it moves, and has let it go
    // before the next press; a busy machine lets either lag.
    ASSERT_TRUE(syncWithWindowManager());
    const bool resized = dragUntil(pressX + c.dx, pressY + c.dy, [&] { return clientRect() == expected; });
    button(false);
    ASSERT_TRUE(syncWithWindowManager());
    EXPECT_TRUE(resized) << "the window is " << clientRect() << ", not " << expected;
    // Openbox settles the frame a configure after the client; its border is 2.
    EXPECT_TRUE(pumpUntil([&] { return frameReported() && native_->frame().width - clientRect().width == 2; }))
        << "openbox's border: a frame " << native_->frame().width << " wide around a client " << clientRect().width
        << " wide";
  }
}

TEST_F(ManagedNativeWindow, MaximizeAndRestoreActOnlyOnAChange) {
  const NativeWindow::Frame before = native_->frame();
  const ClientRect clientBefore = clientRect();
  ASSERT_EQ(callsOf("maximized"), std::vector<StandardValue>{false});
  // Restoring a window that is not maximized asks nothing.
  ASSERT_TRUE(invoke("restore").value);
  EXPECT_EQ(stateRequests(), 0);

  // A request leaves on the window's own connection: the server may take it
  // after a round trip of ours.
  const auto requestsArrived = [&] {
    int requests = 0;
    pumpUntil([&] { return (requests += stateRequests()) >= 1; });
    return requests;
  };
  ASSERT_TRUE(invoke("maximize").value);
  EXPECT_EQ(requestsArrived(), 1);
  // The state may come before the window manager's new size: wait for both.
  EXPECT_TRUE(pumpUntil([&] {
    return lastCall("maximized") == StandardValue(true) && frameReported() && native_->frame().width > before.width;
  })) << "maximized: a frame "
      << native_->frame().width << " wide, " << before.width << " before";
  EXPECT_TRUE(native_->maximized());

  ASSERT_TRUE(invoke("maximize").value);
  EXPECT_EQ(stateRequests(), 0) << "a second maximize asks again";
  ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
  EXPECT_TRUE(native_->maximized());

  ASSERT_TRUE(invoke("restore").value);
  EXPECT_EQ(requestsArrived(), 1);
  ASSERT_TRUE(pumpUntil([&] { return lastCall("maximized") == StandardValue(false) && clientRect() == clientBefore; }))
      << clientRect();
  ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
  EXPECT_EQ(callsOf("maximized"), (std::vector<StandardValue>{false, true, false}));
  EXPECT_FALSE(native_->maximized());
}

TEST_F(ManagedNativeWindow, FullScreenIsReportedWhoeverAskedForIt) {
  native_->setFullScreen(true);
  ASSERT_TRUE(pumpUntil([&] { return lastCall("fullScreen") == StandardValue(true); }));
  EXPECT_TRUE(native_->fullScreen());
  ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
  EXPECT_EQ(native_->frame().width, DisplayWidth(x_.get(), DefaultScreen(x_.get())));

  // Another client (a pager, a key binding) ends it.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(x_.get(), "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x_.get(), "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = 2;
  XSendEvent(x_.get(), DefaultRootWindow(x_.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(x_.get(), False);
  ASSERT_TRUE(pumpUntil([&] { return lastCall("fullScreen") == StandardValue(false); }));
  EXPECT_FALSE(native_->fullScreen());
  EXPECT_EQ(callsOf("fullScreen"), (std::vector<StandardValue>{true, false}));
}

TEST_F(ManagedNativeWindow, UndecoratedTheFrameIsTheWindow) {
  ASSERT_GT(native_->frame().height, clientRect().height) << "openbox draws a title bar";
  ASSERT_TRUE(invoke("setDecorated", StandardMap{{"decorated", false}}).value);
  ASSERT_TRUE(pumpUntil([&] {
    const ClientRect client = clientRect();
    return frameReported() && native_->frame() == NativeWindow::Frame{client.x, client.y, client.width, client.height};
  })) << native_->frame();
  ASSERT_TRUE(invoke("setDecorated", StandardMap{{"decorated", true}}).value);
  ASSERT_TRUE(pumpUntil([&] { return frameReported() && native_->frame().height > clientRect().height; }));
}

TEST_F(ManagedNativeWindow, ActiveFollowsTheKeyboardFocus) {
  // Whether openbox focuses a new window depends on its timing; the focus
  // is given here.
  ASSERT_TRUE(focusWindow());
  // Openbox may give the focus back at once; the loss is told all the same.
  const std::size_t told = callsOf("active").size();
  XSetInputFocus(x_.get(), DefaultRootWindow(x_.get()), RevertToNone, CurrentTime);
  XSync(x_.get(), False);
  ASSERT_TRUE(pumpUntil([&] {
    const auto calls = callsOf("active");
    return std::find(calls.begin() + static_cast<std::ptrdiff_t>(told), calls.end(), StandardValue(false)) !=
           calls.end();
  }));
}

}  // namespace
}  // namespace tk::testing
