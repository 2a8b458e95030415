/*
 * Sends text to the clipboard and back on SDL's x11 video driver, first with no platform runner
 * set and then with one that does each job on another thread.
 */
#include "toolkit/services/clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "toolkit/embedder/engine.h"

// SDL's video start-up leaves an allocation of the system D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace tk {
namespace {

class SdlVideo : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no X display: " << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }

  // Runs the engine's loop until the future completes, with a limit so that a lost answer fails
  // the test instead of hanging it.
  template <class T>
  decltype(auto) settle(Engine& engine, const Future<T>& f) {
    engine.loop().runUntil([&] { return f.isComplete(); }, 5'000'000);
    EXPECT_TRUE(f.isComplete());
    return f.get();
  }
};

TEST_F(SdlVideo, ClipboardRoundTripsPlainText) {
  Engine engine({});
  Engine::Scope scope(engine);
  Clipboard& clipboard = Clipboard::instance();
  // The text holds an accented letter, a character that takes two UTF-16 units and a line break.
  const std::u16string text = u"h\u00e9llo \U0001F44B\nzweite Zeile";
  settle(engine, clipboard.setText(text));
  const auto back = settle(engine, clipboard.getText());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, text);

  // The calls may run on another thread; the answer still comes back here.
  clipboard.setPlatformRunner([](std::function<void()> job) { std::thread(std::move(job)).join(); });
  settle(engine, clipboard.setText(u"second"));
  clipboard.setPlatformRunner(nullptr);
  EXPECT_EQ(settle(engine, clipboard.getText()), std::optional<std::u16string>(u"second"));
}

}  // namespace
}  // namespace tk
