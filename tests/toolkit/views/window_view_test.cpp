#include "toolkit/views/window_view.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "tests/toolkit/views/own_display.h"
#include "tests/toolkit/views/scene.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xlib.h>

namespace tk {
namespace {

// The window tests of this program run on an X server of their own, so that
// the windows, pointer crossings and clipboard owners of tests running
// beside them on the shared display cannot reach them. One server for the
// whole program: SDL's video keeps its first connection.
[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new testing::OwnDisplayEnvironment);

// Channels that differ by more than rounding; all of them when the sizes differ.
std::size_t differingChannels(const std::vector<std::uint8_t>& shown, const std::vector<std::uint8_t>& expected) {
  if (shown.size() != expected.size()) return std::max(shown.size(), expected.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (std::abs(static_cast<int>(shown[i]) - static_cast<int>(expected[i])) > 1) ++differing;
  }
  return differing;
}

// Needs a display: Xvfb, or the one CI runs it under.
TEST(WindowView, ShowsTheSamePixelsAsAHeadlessView) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  WidgetsBinding::instance().setManualFrames(true);
  {
    HeadlessView headless({200, 100}, 2.0);
    WindowView window("scene", {200, 100}, 2.0);
    headless.setContent(testing::scene());
    window.setContent(testing::scene());
    WidgetsBinding::instance().pump();
    ASSERT_EQ(window.presented().size(), 1u);
    EXPECT_EQ(window.presented()[0], (PixelRect{0, 0, 400, 200}));
    SDL_PumpEvents();

    EXPECT_EQ(differingChannels(window.readScreenRgba(), headless.readRgba()), 0u);

    // A later change presents only its damaged rectangle.
    window.setContent(make<ColoredBox>(
        colors::white, make<Stack>(std::vector<WidgetPtr>{
                           testing::at(10, 10, 20, 10, make<RepaintBoundary>(make<ColoredBox>(0xff00ff00))),
                       })));
    WidgetsBinding::instance().pump();
    ASSERT_EQ(window.presented().size(), 1u);
    const auto after = window.readScreenRgba();
    const std::size_t inside = (25 * 400 + 30) * 4;
    EXPECT_EQ(after[inside + 1], 255);
    EXPECT_EQ(after[inside + 0], 0);
  }
  engine.context().clear();
}

// Another client's window covers the whole screen and goes: the X server
// keeps nothing of what it covered, and the window shows its last frame
// again once its events are pumped.
TEST(WindowView, DrawsItsLastFrameAgainOnceAWindowOverItGoes) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  WidgetsBinding::instance().setManualFrames(true);
  {
    HeadlessView headless({200, 100});
    WindowView window("exposed", {200, 100});
    headless.setContent(testing::scene());
    window.setContent(testing::scene());
    WidgetsBinding::instance().pump();
    window.pumpEvents();
    engine.loop().runUntilIdle();
    const auto expected = headless.readRgba();
    ASSERT_EQ(differingChannels(window.readScreenRgba(), expected), 0u);

    ::Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int screen = DefaultScreen(other);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = 1;
    attributes.background_pixel = 0xff0000;
    const ::Window cover =
        XCreateWindow(other, DefaultRootWindow(other), 0, 0, static_cast<unsigned>(DisplayWidth(other, screen)),
                      static_cast<unsigned>(DisplayHeight(other, screen)), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other, cover);
    XSync(other, 0);
    XDestroyWindow(other, cover);
    XCloseDisplay(other);  // waits until the server has done it

    // The exposure reaches the window through its event queue; no frame runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t differing = 0;
    do {
      window.pumpEvents();
      engine.loop().runUntilIdle();
      differing = differingChannels(window.readScreenRgba(), expected);
    } while (differing != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(differing, 0u) << "what the covering window left stays";
  }
  engine.context().clear();
}

TEST(WindowView, KnowsTheMonitorItOpenedOn) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  WidgetsBinding::instance().setManualFrames(true);
  {
    HeadlessView headless({20, 10});
    EXPECT_FALSE(headless.display());
    WindowView window("monitor", {200, 100}, 2.0);
    ASSERT_TRUE(window.display());
    EXPECT_GT(window.display()->size.width, 0);
    EXPECT_GT(window.display()->size.height, 0);
    EXPECT_EQ(window.display()->devicePixelRatio, 2.0);
  }
  engine.context().clear();
}

}  // namespace
}  // namespace tk
