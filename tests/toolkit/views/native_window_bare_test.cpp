// The native side of the window channel on an X server where no window
// manager runs: its requests go to a window manager, so nothing changes
// and nothing is reported as changed; and the channel's answers to what it
// cannot do.
#include "tests/toolkit/views/own_display.h"

// Last: it brings Xlib's macros.
#include "tests/toolkit/views/native_window_fixture.h"

namespace tk::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new OwnDisplayEnvironment);

TEST_F(NativeWindowTest, WithoutAWindowManagerTheWindowStaysAsItIs) {
  ASSERT_TRUE(pumpUntil([&] { return frameReported(); }));
  ASSERT_EQ(callsOf("maximized"), std::vector<StandardValue>{false});
  const ClientRect before = clientRect();
  const NativeWindow::Frame frameBefore = native_->frame();
  EXPECT_EQ(frameBefore, (NativeWindow::Frame{before.x, before.y, before.width, before.height}));

  ASSERT_TRUE(invoke("maximize").value);
  // The request leaves on the window's own connection: the server may take
  // it after a round trip of ours.
  int requests = 0;
  EXPECT_TRUE(pumpUntil([&] { return (requests += stateRequests()) >= 1; }));
  EXPECT_EQ(requests, 1);
  native_->setFullScreen(true);
  const int pressX = before.x + 10, pressY = before.y + 10;
  movePointer(pressX, pressY);
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(invoke("beginMove").value);
  ASSERT_TRUE(invoke("beginResize", StandardMap{{"edge", "BOTTOM_RIGHT"}}).value);
  movePointer(pressX + 50, pressY + 40);
  button(false);
  ASSERT_TRUE(invoke("minimize").value);
  // Every request has reached the server by this answer; nobody acts on them.
  ASSERT_TRUE(invoke("setDecorated", StandardMap{{"decorated", true}}).value);
  XSync(x_.get(), False);
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));

  EXPECT_EQ(clientRect(), before);
  EXPECT_EQ(native_->frame(), frameBefore);
  EXPECT_FALSE(native_->maximized());
  EXPECT_FALSE(native_->fullScreen());
  EXPECT_EQ(callsOf("maximized"), std::vector<StandardValue>{false});
  EXPECT_TRUE(callsOf("fullScreen").empty());
  EXPECT_EQ(callsOf("frame").size(), 1u);
}

// A window of another view of the engine, at twice the pixels, on a
// channel of its own.
TEST_F(NativeWindowTest, FramesAreInLogicalPixels) {
  WindowView sharp("sharp", Size{150, 100}, 2.0);
  NativeWindow native(sharp, "dev.vintra.swt/window/7");
  std::vector<StandardValue> frames;
  MethodChannel renderer("dev.vintra.swt/window/7", EngineMessengers::instance().renderer);
  renderer.setMethodCallHandler([&](const MethodCall& call) {
    if (call.method == "frame") frames.push_back(call.arguments);
    return Future<StandardValue>::value(StandardValue());
  });
  ASSERT_TRUE(pumpUntil([&] {
    sharp.pumpEvents();
    return !frames.empty();
  }));
  const NativeWindow::Frame frame = frameOf(frames.back());
  EXPECT_EQ(frame.width, 150);
  EXPECT_EQ(frame.height, 100);
  EXPECT_EQ(frame, native.frame());
  EXPECT_TRUE(callsOf("frame").size() == 1u) << "the other window's frame went to this one's channel";
  renderer.setMethodCallHandler(nullptr);
}

TEST_F(NativeWindowTest, AnswersWhatItCannotDo) {
  const Answer translucent = invoke("setTranslucent", StandardMap{{"translucent", true}});
  ASSERT_TRUE(translucent.value);
  EXPECT_EQ(*translucent.value, StandardValue(false)) << "no compositing manager runs";

  const auto failsWith = [](const Answer& answer, const std::function<void()>& check) {
    ASSERT_TRUE(answer.error);
    try {
      std::rethrow_exception(answer.error);
    } catch (...) {
      check();
    }
  };
  const auto platformError = [] {
    try {
      throw;
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code, "bad-arguments");
      EXPECT_TRUE(e.message);
    } catch (...) {
      ADD_FAILURE() << "not an error answer";
    }
  };
  struct Bad {
    const char* method;
    StandardValue arguments;
  };
  const Bad bad[] = {
      {"beginResize", StandardMap{{"edge", "MIDDLE"}}},
      {"beginResize", StandardMap{{"edge", std::int64_t{3}}}},
      {"beginResize", {}},
      {"setTranslucent", {}},
      {"setTranslucent", StandardMap{{"translucent", "yes"}}},
      {"setDecorated", StandardList{true}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.method);
    failsWith(invoke(b.method, b.arguments), platformError);
  }
  failsWith(invoke("bootTrace"), [] {
    try {
      throw;
    } catch (const MissingPluginException&) {
    } catch (...) {
      ADD_FAILURE() << "an unknown method is answered";
    }
  });
}

TEST_F(NativeWindowTest, CloseIsTheWindowManagersCloseRequest) {
  int requests = 0;
  view_->setCloseRequestHandler([&] { ++requests; });
  ASSERT_TRUE(invoke("close").value);
  EXPECT_EQ(requests, 1);

  // What a window manager's close button sends the window.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(x_.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_.get(), window_, False, NoEventMask, &event);
  XSync(x_.get(), False);
  ASSERT_TRUE(pumpUntil([&] { return requests == 2; }));
  EXPECT_TRUE(SDL_GetWindowFromID(view_->windowId()) != nullptr) << "the window stays open";
}

}  // namespace
}  // namespace tk::testing
