// The text field in a real SDL window on an X server of the program's own:
// Ctrl+C reaches the X CLIPBOARD and a selection the PRIMARY selection, as
// a second X client reads them; that client's texts paste with Ctrl+V,
// Shift+Insert and the middle button; the input method's editing events
// show an underlined pre-edit and its commit edits the text.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/toolkit/services/sdl_events.h"
#include "tests/toolkit/views/own_display.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/views/window_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_field.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tk {
namespace {

// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership of it, and the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new testing::OwnDisplayEnvironment);

// Lets a unique_ptr close the connection. It is not called for a null pointer, so a display that
// failed to open needs no special care.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Another X client that owns a selection and answers for it from a thread
// of its own (the window's thread blocks while SDL waits for the answer).
class SelectionOwner {
 public:
  // Opens its own connection, so the X server sees a client separate from the window. The thread
  // starts last, once the fields it reads are set, and from then on it alone uses the connection
  // until the destructor has joined it.
  SelectionOwner(const char* selection, std::string text) : display_(XOpenDisplay(nullptr)), text_(std::move(text)) {
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(d, selection, False);
    XSetSelectionOwner(d, selection_, window_, CurrentTime);
    XSync(d, False);
    // XSetSelectionOwner does not say whether it succeeded, so the owner is read back after the
    // sync. Tests check owned() before they rely on it.
    owned_ = XGetSelectionOwner(d, selection_) == window_;
    thread_ = std::thread([this] { serve(); });
  }
  ~SelectionOwner() {
    // The thread must have ended before the window goes, or two threads would use one connection.
    // The display closes later, as a member.
    stop_ = true;
    thread_.join();
    XDestroyWindow(display_.get(), window_);
  }
  bool owned() const { return owned_; }

 private:
  void serve() {
    Display* d = display_.get();
    const Atom targets = XInternAtom(d, "TARGETS", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    while (!stop_) {
      // XNextEvent blocks on an empty queue, so it is called only when something is pending.
      // Otherwise the loop could not notice stop_.
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        // The answer repeats the request's selection, target, property and time, by which the
        // requestor recognises it.
        reply.xselection = {
            SelectionNotify,  0,           True, d, request.requestor, request.selection, request.target,
            request.property, request.time};
        if (request.target == targets) {
          // A request for TARGETS asks which forms are on offer. Xlib wants data of format 32 as
          // an array of longs, and Atom is of that size.
          const Atom offered[] = {targets, utf8, XA_STRING};
          XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (request.target == utf8 || request.target == XA_STRING) {
          XChangeProperty(d, request.requestor, request.property, request.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        } else {
          // A property of None tells the requestor that this form cannot be had, so it does not
          // wait in vain.
          reply.xselection.property = None;
        }
        // Sent only after the property is written, because the requestor reads it as soon as this
        // event arrives. The flush keeps the answer from lying in the buffer while the thread
        // sleeps.
        XSendEvent(d, request.requestor, False, 0, &reply);
        XFlush(d);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  DisplayPtr display_;
  std::string text_;
  Window window_ = 0;
  Atom selection_ = 0;
  bool owned_ = false;
  // Set by the test's thread and read by the serving one, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Events are pushed into SDL's queue under the window's id and reach the field through settle(),
// which pumps the view, the loop and a frame. A second X connection, reader_, looks at the
// selections from outside.
class TextFieldWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip, so TearDown first checks whether there is an
    // engine.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    engine_ = std::make_unique<Engine>(std::vector<std::string>{}, ClockMode::fake);
    scope_ = std::make_unique<Engine::Scope>(*engine_);
    // Frames come only when settle() pumps them, so a test decides when the field is updated.
    WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<WindowView>("text field", Size{300, 60});
    node_ = std::make_unique<FocusNode>("field");
    TextStyle style;
    style.fontFamily = "Liberation Sans";
    style.fontSize = 20;
    style.color = colors::black;
    TextField::Options o;
    o.controller = controller_;
    o.focusNode = node_.get();
    o.style = style;
    o.editableKey = key_;
    o.cursorColor = 0xFFFF0000;  // not dark: the ink rows are the text's
    o.onChanged = [this](const std::u16string& text) { changes_.push_back(text); };
    view_->setContent(make<ColoredBox>(
        colors::white,
        make<Align>(Alignment::topLeft(),
                    make<Padding>(EdgeInsets::all(10), make<SizedBox>(280.0, std::nullopt, make<TextField>(o))))));
    settle();
    node_->requestFocus();
    settle();
    // A connection apart from SDL's, with a window of its own to which the selection's owner can
    // send its answer.
    reader_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(reader_);
    readerWindow_ = XCreateSimpleWindow(reader_.get(), DefaultRootWindow(reader_.get()), 0, 0, 1, 1, 0, 0, 0);
  }
  void TearDown() override {
    if (!engine_) return;
    if (reader_) XDestroyWindow(reader_.get(), readerWindow_);
    reader_.reset();
    // The empty box and the pump unmount the field while its node, the view and the engine still
    // exist. The rest then goes in the reverse order of SetUp.
    view_->setContent(make<SizedBox>(0.0, 0.0));
    WidgetsBinding::instance().pump();
    node_.reset();
    view_.reset();
    engine_->context().clear();
    scope_.reset();
    engine_.reset();
  }

  // The window's input and platform jobs, the engine's loop and a frame.
  void settle() {
    // Input can queue jobs, and jobs can call for a frame or for more input, so a single pass
    // might leave work undone.
    for (int i = 0; i < 3; ++i) {
      view_->pumpEvents();
      engine_->loop().runUntilIdle();
      WidgetsBinding::instance().pump();
    }
  }
  // SDL_PushEvent copies the event and returns 1 when it was queued, so a filtered event (0) fails
  // as well as an error. The fatal check leaves this helper only, not the test that called it.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // Queues a full chord before anything is handled. With KMOD_LCTRL that is Ctrl down, key down,
  // key up, Ctrl up, each with the modifier state that goes with it.
  void key(SDL_Scancode code, SDL_Keycode sym, std::uint16_t mod = 0) {
    const std::uint32_t id = view_->windowId();
    const bool control = (mod & KMOD_LCTRL) != 0, shift = (mod & KMOD_LSHIFT) != 0;
    if (control) push(sdltest::sdlKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, id));
    if (shift) push(sdltest::sdlKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, mod, id));
    push(sdltest::sdlKeyEvent(SDL_KEYDOWN, code, sym, mod, id));
    push(sdltest::sdlKeyEvent(SDL_KEYUP, code, sym, mod, id));
    if (shift) push(sdltest::sdlKeyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, id));
    if (control) push(sdltest::sdlKeyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, id));
    settle();
  }
  void middleClick(int x, int y) {
    const std::uint32_t id = view_->windowId();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = x;
    motion.motion.y = y;
    // The pointer is moved to the spot first, as a real mouse would be, before the button goes
    // down there.
    push(motion);
    for (const std::uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_MIDDLE;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      push(e);
    }
    settle();
  }
  void edit(std::uint32_t type, const char* utf8, int start = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTEDITING) {
      e.edit.windowID = view_->windowId();
      std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
      e.edit.start = start;
    } else {
      // Replaces the whole event, so any type other than SDL_TEXTEDITING ends up as a commit.
      // start matters only for the pre-edit.
      e = sdltest::sdlTextEvent(view_->windowId(), utf8);
    }
    push(e);
    settle();
  }

  // What a second client reads of a selection, while the window answers.
  std::optional<std::string> read(const char* selection) {
    Display* d = reader_.get();
    const Atom property = XInternAtom(d, "KESTREL_TEST_READ", False);
    XConvertSelection(d, XInternAtom(d, selection, False), XInternAtom(d, "UTF8_STRING", False), property,
                      readerWindow_, CurrentTime);
    XFlush(d);
    for (int i = 0; i < 1000; ++i) {
      // The window may itself be the owner, and it answers on this thread. Its events must be
      // pumped while waiting, or the answer would never come.
      view_->pumpEvents();
      XEvent event;
      if (XCheckTypedWindowEvent(d, readerWindow_, SelectionNotify, &event)) {
        if (event.xselection.property == None) return std::nullopt;
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        // Reads up to 1 << 20 units of 32 bits and deletes the property, so the next read starts
        // without it.
        XGetWindowProperty(d, readerWindow_, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &left,
                           &data);
        // The text is copied by its length before Xlib's buffer is freed.
        std::string text(reinterpret_cast<const char*>(data), items);
        XFree(data);
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no answer for " << selection;
    return std::nullopt;
  }

  // The lowest row of the window holding a dark pixel.
  int lowestInk() {
    // Four bytes per pixel with red first: the pixel at x 2, y 1 starts at (300 + 2) * 4 = 1208.
    // Black letters are dark in red, while the white ground and the red caret are not. The result
    // is -1 if nothing is dark.
    const std::vector<std::uint8_t> rgba = view_->readScreenRgba();
    int lowest = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 300; ++x)
        if (rgba[(static_cast<std::size_t>(y) * 300 + x) * 4] < 0x60) lowest = y;
    return lowest;
  }

  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Engine::Scope> scope_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<FocusNode> node_;
  std::shared_ptr<TextEditingController> controller_ = std::make_shared<TextEditingController>(u"copy me");
  GlobalKeyPtr key_ = std::make_shared<GlobalKey>();
  std::vector<std::u16string> changes_;
  DisplayPtr reader_;
  Window readerWindow_ = 0;
};

// Ownership of the clipboard changes hands: the window has it after Ctrl+C, the second client
// takes it for the pastes, and Ctrl+X brings it back to the window.
TEST_F(TextFieldWindowTest, CopyReachesTheXClipboardAndAnotherClientsTextPastes) {
  key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
  key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(read("CLIPBOARD"), std::optional<std::string>("copy me"));
  EXPECT_EQ(read("PRIMARY"), std::optional<std::string>("copy me")) << "the selection is the PRIMARY one";

  SelectionOwner owner("CLIPBOARD", " pasted");
  ASSERT_TRUE(owner.owned());
  // Everything is still selected, so without End the paste would replace the text instead of
  // adding to it.
  key(SDL_SCANCODE_END, SDLK_END);
  key(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(controller_->text(), u"copy me pasted");
  key(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LSHIFT);
  EXPECT_EQ(controller_->text(), u"copy me pasted pasted");
  // Ctrl+X hands the selection over and removes it.
  key(SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LSHIFT);
  key(SDL_SCANCODE_X, SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(controller_->text(), u"");
  EXPECT_EQ(read("CLIPBOARD"), std::optional<std::string>("copy me pasted pasted"));
  // Selecting and copying report nothing; the two pastes and the cut report once each.
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"copy me pasted", u"copy me pasted pasted", u""}));
}

TEST_F(TextFieldWindowTest, AMiddleClickPastesThePrimarySelectionWhereItLands) {
  controller_->setText(u"ab");
  settle();
  SelectionOwner owner("PRIMARY", "mid");
  ASSERT_TRUE(owner.owned());
  // The text goes in at the position nearest to the click, not at the old caret. Far to the right
  // that is offset 2, and at x 11, one pixel inside the field, it is 0.
  middleClick(250, 20);  // past the text's end
  EXPECT_EQ(controller_->text(), u"abmid");
  middleClick(11, 20);  // before the first letter
  EXPECT_EQ(controller_->text(), u"midabmid");
}

TEST_F(TextFieldWindowTest, EditingEventsShowAnUnderlinedPreEditAndTheCommitEdits) {
  controller_->setText(u"");
  settle();
  edit(SDL_TEXTEDITING, "ni", 2);
  EXPECT_EQ(controller_->text(), u"ni");
  EXPECT_EQ(controller_->composing(), (TextRange{0, 2}));
  const int composed = lowestInk();
  // Commits the same letters that were being composed, so only the underline can make the lowest
  // dark row differ.
  edit(SDL_TEXTINPUT, "ni");
  EXPECT_EQ(controller_->text(), u"ni");
  EXPECT_FALSE(controller_->composing().isValid());
  const int committed = lowestInk();
  EXPECT_GT(composed, committed) << "the pre-edit is underlined, the committed text not";
  // With no composing range left, this commit adds to the text instead of replacing "ni".
  edit(SDL_TEXTINPUT, "\xe4\xbd\xa0");
  EXPECT_EQ(controller_->text(), u"ni\u4f60");
  // The commit of the pre-edit changes no text.
  EXPECT_EQ(changes_, (std::vector<std::u16string>{u"ni", u"ni\u4f60"}));
}

// A key that an application-wide key handler takes (a drop-down's
// type-ahead) types nothing into the focused field, whether keys reach
// the handlers at once or one loop turn late; the keys it leaves type.
TEST_F(TextFieldWindowTest, TheTextOfAKeyThatAHandlerTookIsNotTyped) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "keys one turn late" : "keys at once");
    // The setting belongs to the global keyboard and would outlast the test, so it is switched off
    // again at the end.
    HardwareKeyboard::instance().setDeliverOneTurnLate(late);
    controller_->setText(u"");
    settle();
    // Returning true claims the press of B. Its release is left to the others.
    const auto handler = HardwareKeyboard::instance().addHandler(
        [](const KeyEvent& e) { return e.type != KeyEventType::up && e.logicalKey == LogicalKeyboardKey::keyB; });
    for (const auto& [code, sym, text] :
         {std::tuple{SDL_SCANCODE_A, SDLK_a, "a"}, std::tuple{SDL_SCANCODE_B, SDLK_b, "b"},
          std::tuple{SDL_SCANCODE_C, SDLK_c, "c"}}) {
      const std::uint32_t id = view_->windowId();
      // Press, text and release are queued together as SDL sends them, so the text of B is already
      // waiting when the handler claims its key. It must be dropped even if the keys are delivered
      // a turn later.
      push(sdltest::sdlKeyEvent(SDL_KEYDOWN, code, sym, 0, id));
      push(sdltest::sdlTextEvent(id, text));
      push(sdltest::sdlKeyEvent(SDL_KEYUP, code, sym, 0, id));
      settle();
    }
    // Removed in each round, so the second does not run with two handlers.
    HardwareKeyboard::instance().removeHandler(handler);
    EXPECT_EQ(controller_->text(), u"ac");
  }
  HardwareKeyboard::instance().setDeliverOneTurnLate(false);
}

}  // namespace
}  // namespace tk
