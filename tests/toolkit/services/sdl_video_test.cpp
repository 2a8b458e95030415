/*
 * Exercises the clipboard and the mouse cursors against SDL's real X11 video driver. Each test
 * starts SDL in SetUp and shuts it down in TearDown, and is skipped where no video can be started.
 * Clipboard calls answer through futures, so the tests run the engine's loop until the answer is
 * in; cursor calls take effect at once and are read back from SDL.
 */
#include "toolkit/services/clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/toolkit/views/own_display.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/mouse_cursor.h"

// SDL's video start-up leaves an allocation of the system D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace tk {
namespace {

// Its clipboard texts on a server of its own, away from the other tests'.
[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new testing::OwnDisplayEnvironment);

class SdlVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before SDL_Init, which reads it; the 1 overwrites a driver already set in the
    // environment.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no X display: " << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }

  template <class T>
  decltype(auto) settle(Engine& engine, const Future<T>& f) {
    // Runs the loop with a limit, so an answer that never comes fails the check below instead of
    // hanging the test.
    engine.loop().runUntil([&] { return f.isComplete(); }, 5'000'000);
    EXPECT_TRUE(f.isComplete());
    return f.get();
  }
};

TEST_F(SdlVideo, ClipboardRoundTripsPlainText) {
  Engine engine({});
  Engine::Scope scope(engine);
  Clipboard& clipboard = Clipboard::instance();
  // Holds a two-byte UTF-8 letter, a character outside the BMP and a line break, so a slip in the
  // UTF-16 conversion shows.
  const std::u16string text = u"h\u00e9llo \U0001F44B\nzweite Zeile";
  settle(engine, clipboard.setText(text));
  const auto back = settle(engine, clipboard.getText());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, text);

  // The calls may run on another thread; the answer still comes back here.
  clipboard.setPlatformRunner([](std::function<void()> job) { std::thread(std::move(job)).join(); });
  settle(engine, clipboard.setText(u"second"));
  // Takes the runner away again before the text is read back, so writing and reading go by
  // different routes.
  clipboard.setPlatformRunner(nullptr);
  EXPECT_EQ(settle(engine, clipboard.getText()), std::optional<std::u16string>(u"second"));
}

TEST_F(SdlVideo, EveryCursorBecomesAnSdlCursor) {
  SDL_Window* window = SDL_CreateWindow("cursors", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    // The inner block ends the cursors' life before the window is destroyed and SDL is shut down.
    SdlCursors cursors;
    // Walks the enumerators by number, relying on noDrop being the last and on there being no
    // gaps.
    for (int i = 0; i <= static_cast<int>(SystemMouseCursor::noDrop); ++i) {
      const auto cursor = static_cast<SystemMouseCursor>(i);
      EXPECT_TRUE(cursors.activate(cursor)) << i << ": " << SDL_GetError();
      EXPECT_EQ(cursors.current(), cursor);
      EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), cursor == SystemMouseCursor::none ? SDL_DISABLE : SDL_ENABLE);
    }
    // The loop ended on noDrop, so that is the cursor held here for the comparison.
    SDL_Cursor* copy = SDL_GetCursor();
    cursors.activate(SystemMouseCursor::copy);
    EXPECT_NE(SDL_GetCursor(), copy) << "copy is drawn, unlike no-drop";
    cursors.activate(SystemMouseCursor::arrow);
  }
  SDL_DestroyWindow(window);
}

}  // namespace
}  // namespace tk
