#include "toolkit/views/window_view.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/toolkit/views/scene.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"

namespace tk {
namespace {

// Needs a display: CI runs it under xvfb-run.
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

    const auto expected = headless.readRgba();
    const auto shown = window.readScreenRgba();
    ASSERT_EQ(shown.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (std::abs(static_cast<int>(shown[i]) - static_cast<int>(expected[i])) > 1) ++differing;
    }
    EXPECT_EQ(differing, 0u);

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
