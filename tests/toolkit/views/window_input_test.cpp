// A window's input round trip with real SDL events in its queue: mouse and
// keys reach the widgets through the engine's loop, the cursor of the region
// under the mouse and the clipboard run on the window's thread. Needs a
// display: the program's own Xvfb (see window_view_test.cpp), where no other
// test's window, pointer or clipboard owner comes between.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/toolkit/services/sdl_events.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/window_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {
namespace {

// Motion and button events are different members of SDL's event union, so only the one matching
// `type` is filled. Every type other than motion is filled as a single click of the left button,
// which counts as pressed only for SDL_MOUSEBUTTONDOWN.
SDL_Event mouseEvent(std::uint32_t type, std::uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

SDL_Event keyEvent(std::uint32_t type, std::uint32_t window, SDL_Scancode scancode, SDL_Keycode sym) {
  return sdltest::sdlKeyEvent(type, scancode, sym, 0, window);
}

// The smallest text client that can show a round trip: it keeps whatever value it is handed, so
// the test can read the result straight from `value`.
class Field : public TextInputClient {
 public:
  TextEditingValue value;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void performAction(TextInputAction) override {}
};

TEST(WindowInput, PointerKeysTextCursorAndClipboardRoundTrip) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  Engine engine({}, ClockMode::fake);
  Engine::Scope scope(engine);
  WidgetsBinding::instance().setManualFrames(true);
  // Declared outside the block below because the view's callbacks hold it by reference, so it must
  // outlive the view.
  std::vector<std::string> log;
  {
    WindowView view("input", {100, 100});
    // Positions are local to the listener and cut to whole numbers: its box starts at (10, 10), so
    // a press at (20, 30) in the window is logged as "10,20".
    const auto at = [](const PointerEvent& e) {
      return std::to_string(int(e.localPosition().dx)) + "," + std::to_string(int(e.localPosition().dy));
    };
    // Autofocus lets the key handler receive keys without a click first. The listener has no
    // child, so opaque hit testing is what makes its empty 40 x 40 box catch the pointer.
    view.setContent(make<Focus>(
        FocusOptions{.debugLabel = "window",
                     .autofocus = true,
                     .onKeyEvent =
                         [&log](FocusNode&, const KeyEvent& e) {
                           // Whatever is not a key up is logged as down, so a repeated key would
                           // show as an extra "down" entry.
                           log.push_back(std::string(e.type == KeyEventType::up ? "up " : "down ") +
                                         (e.logicalKey == LogicalKeyboardKey::keyA ? "A" : "other"));
                           return KeyEventResult::handled;
                         }},
        make<Stack>(std::vector<WidgetPtr>{make<Positioned>(
            Positioned::Edges{10.0, 10.0, std::nullopt, std::nullopt, 40.0, 40.0},
            make<MouseRegion>(
                MouseRegion::Callbacks{},
                make<Listener>(
                    Listener::Callbacks{.onPointerDown = [&](const PointerEvent& e) { log.push_back("down " + at(e)); },
                                        .onPointerUp = [&](const PointerEvent& e) { log.push_back("up " + at(e)); }},
                    nullptr, HitTestBehavior::opaque),
                SystemMouseCursor::hand))})));
    WidgetsBinding::instance().pump();
    // What the display sent on its own goes first.
    view.pumpEvents();
    engine.loop().runUntilIdle();
    // The log is compared whole further down, so entries caused by the window's own opening must
    // not stay in it.
    log.clear();

    const std::uint32_t id = view.windowId();
    for (SDL_Event e : {mouseEvent(SDL_MOUSEMOTION, id, 20, 30), mouseEvent(SDL_MOUSEBUTTONDOWN, id, 20, 30),
                        mouseEvent(SDL_MOUSEBUTTONUP, id, 20, 30), keyEvent(SDL_KEYDOWN, id, SDL_SCANCODE_A, SDLK_a),
                        keyEvent(SDL_KEYUP, id, SDL_SCANCODE_A, SDLK_a)}) {
      // SDL copies the event into its queue, so the loop variable may go. It returns 1 only when
      // the event was queued; 0 means a filter dropped it.
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    view.pumpEvents();
    EXPECT_TRUE(log.empty());  // the events wait for the engine's loop
    engine.loop().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,20", "up 10,20", "down A", "up A"}));
    view.pumpEvents();  // the cursor job
    EXPECT_EQ(view.cursor(), SystemMouseCursor::hand);

    // Events of another window stay for it; events of none do not pile up.
    SDL_Event other = keyEvent(SDL_KEYDOWN, id + 1000, SDL_SCANCODE_B, SDLK_b);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&other), 1);
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    view.pumpEvents();
    engine.loop().runUntilIdle();
    // With a null buffer and SDL_PEEKEVENT, SDL only counts the matching events and leaves them
    // queued: the user event is gone, while the key of window id + 1000 is still there.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 0);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
    // That key belongs to no window here, so the test takes it out itself before going on.
    SDL_FlushEvent(SDL_KEYDOWN);
    EXPECT_EQ(log.size(), 4u);

    // Committed text reaches the attached field.
    Field field;
    const auto connection = TextInput::instance().attach(field, {});
    connection->show();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    // SDL delivers text as UTF-8: these three bytes become the two UTF-16 units the field is
    // expected to hold.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xc3\xa9");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    view.pumpEvents();
    engine.loop().runUntilIdle();
    EXPECT_EQ(field.value.text, u"h\u00e9");
    connection->close();

    Future<void> set = Clipboard::instance().setText(u"round trip");
    // The order matters: the window's thread does the clipboard work in pumpEvents, then the
    // engine's loop completes the future. One pass of each must be enough, as nothing here waits.
    view.pumpEvents();
    engine.loop().runUntilIdle();
    ASSERT_TRUE(set.isComplete());
    Future<std::optional<std::u16string>> got = Clipboard::instance().getText();
    view.pumpEvents();
    engine.loop().runUntilIdle();
    ASSERT_TRUE(got.isComplete());
    EXPECT_EQ(got.get(), std::optional<std::u16string>(u"round trip"));
  }
  // Runs after the block has destroyed the view, while the engine and its scope are still alive.
  engine.context().clear();
}

}  // namespace
}  // namespace tk
