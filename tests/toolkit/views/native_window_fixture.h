// A window with its native side, driven as the renderer drives it: a method
// channel on the renderer's messenger invokes the native methods, and a
// handler there records what the native side calls. The test's own X
// connection moves and presses the pointer through XTest and reads the
// window back, apart from what the native side says.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/views/native_window.h"
#include "toolkit/views/window_view.h"
#include "toolkit/widgets/basic.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tk {

inline std::ostream& operator<<(std::ostream& out, const NativeWindow::Frame& f) {
  return out << f.x << "," << f.y << " " << f.width << "x" << f.height;
}

}  // namespace tk

namespace tk::testing {

struct TestDisplayCloser {
  void operator()(::Display* d) const { XCloseDisplay(d); }
};

// The client area of a window on the screen, in device pixels.
struct ClientRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ClientRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ClientRect& r) {
  return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// What an invoked method answered.
struct Answer {
  std::optional<StandardValue> value;
  std::exception_ptr error;
};

class NativeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    x_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(x_) << "no X connection";
    scope_.emplace(engine_);
    WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<WindowView>("native", Size{300, 200});
    native_ = std::make_unique<NativeWindow>(*view_);
    renderer_ = std::make_unique<MethodChannel>("dev.vintra.swt/window", EngineMessengers::instance().renderer);
    renderer_->setMethodCallHandler([this](const MethodCall& call) {
      calls_.push_back(call);
      return Future<StandardValue>::value(StandardValue());
    });
    // The first frame gives the window its surface, for which SDL makes
    // its X window anew.
    view_->setContent(make<ColoredBox>(colors::white));
    WidgetsBinding::instance().pump();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(view_->window(), &info));
    window_ = info.info.x11.window;
    // Root client messages are what the native side asks of the window manager.
    XSelectInput(x_.get(), DefaultRootWindow(x_.get()), SubstructureNotifyMask);
    XSync(x_.get(), False);
    SDL_AddEventWatch(countPress, this);
  }

  void TearDown() override {
    SDL_DelEventWatch(countPress, this);
    if (!scope_) return;
    // SDL's button state outlives the window: a release still on its way
    // when the window goes would leave the next test's press a repeat.
    if (view_) pumpUntil([] { return SDL_GetMouseState(nullptr, nullptr) == 0; }, std::chrono::milliseconds(1000));
    renderer_.reset();
    native_.reset();
    view_.reset();
    engine_.context().clear();
    scope_.reset();
  }

  // Pumps the window and the engine until `done`, for at most `most`.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds most = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    for (;;) {
      view_->pumpEvents();
      engine_.loop().runUntilIdle();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Answer invoke(const std::string& method, StandardValue arguments = {}) {
    const Future<StandardValue> future = renderer_->invokeMethod(method, std::move(arguments));
    EXPECT_TRUE(pumpUntil([&] { return future.isComplete(); })) << method << " was not answered";
    Answer answer;
    if (!future.isComplete()) return answer;
    if (future.hasError()) {
      try {
        future.get();
      } catch (...) {
        answer.error = std::current_exception();
      }
    } else {
      answer.value = future.get();
    }
    return answer;
  }

  // The arguments of each call of `method` the renderer side received.
  std::vector<StandardValue> callsOf(const std::string& method) const {
    std::vector<StandardValue> found;
    for (const MethodCall& call : calls_) {
      if (call.method == method) found.push_back(call.arguments);
    }
    return found;
  }
  std::optional<StandardValue> lastCall(const std::string& method) const {
    const auto found = callsOf(method);
    if (found.empty()) return std::nullopt;
    return found.back();
  }
  static NativeWindow::Frame frameOf(const StandardValue& v) {
    return {v["x"].as<std::int64_t>(), v["y"].as<std::int64_t>(), v["width"].as<std::int64_t>(),
            v["height"].as<std::int64_t>()};
  }
  // The last frame reported is the frame the X server has.
  bool frameReported() {
    const auto last = lastCall("frame");
    return last && frameOf(*last) == native_->frame();
  }

  // The window's client area as the test's own connection reads it.
  ClientRect clientRect() const {
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(x_.get(), window_, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(x_.get(), window_, DefaultRootWindow(x_.get()), 0, 0, &x, &y, &child);
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
  }
  // Whether a window manager has taken the window in and decorated it.
  bool managed() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x_.get(), window_, XInternAtom(x_.get(), "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                       &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    return count == 4;
  }

  // Returns once the window manager has handled every change the window's
  // connection made before: it answers a request of ours only after them.
  bool syncWithWindowManager() {
    XSync(x_.get(), False);
    ::Display* d = x_.get();
    const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
    const bool answered = pumpUntil([&] {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
      if (data != nullptr) XFree(data);
      return count == 4;
    });
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
  }

  void movePointer(int x, int y) {
    XTestFakeMotionEvent(x_.get(), -1, x, y, 0);
    XSync(x_.get(), False);
  }
  // The renderer hands on only a press it has received, so SDL takes it
  // (and captures the mouse for it) first. A window manager that focuses
  // on a click passes the press on after it has seen it, late on a busy
  // machine. Answers whether the window has the button as asked.
  // SDL's own button state is no witness: a release that the window manager
  // took leaves it pressed.
  bool button(bool down) {
    const int pressesBefore = presses_;
    XTestFakeButtonEvent(x_.get(), 1, down ? 1 : 0, 0);
    XSync(x_.get(), False);
    if (!down) return true;
    return pumpUntil([&] { return presses_ > pressesBefore; });
  }
  // Moves a pressed pointer on to (x, y) until `arrived`: whoever took the
  // pointer over sees motion only once it has it, so the last step is
  // made again until then.
  bool dragUntil(int x, int y, const std::function<bool()>& arrived) {
    return pumpUntil([&] {
      movePointer(x + 1, y);
      movePointer(x, y);
      return arrived();
    });
  }

  // The _NET_WM_STATE requests sent to the root window since the last call.
  int stateRequests() {
    XSync(x_.get(), False);
    const Atom state = XInternAtom(x_.get(), "_NET_WM_STATE", False);
    int found = 0;
    while (XPending(x_.get()) > 0) {
      XEvent event;
      XNextEvent(x_.get(), &event);
      if (event.type == ClientMessage && event.xclient.message_type == state && event.xclient.window == window_) {
        ++found;
      }
    }
    return found;
  }

  static int countPress(void* test, SDL_Event* event) {
    if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button == SDL_BUTTON_LEFT) {
      ++static_cast<NativeWindowTest*>(test)->presses_;
    }
    return 0;
  }

  Engine engine_{{}, ClockMode::fake};
  int presses_ = 0;
  std::optional<Engine::Scope> scope_;
  std::unique_ptr<::Display, TestDisplayCloser> x_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<NativeWindow> native_;
  std::unique_ptr<MethodChannel> renderer_;
  std::vector<MethodCall> calls_;
  ::Window window_ = 0;
};

}  // namespace tk::testing
