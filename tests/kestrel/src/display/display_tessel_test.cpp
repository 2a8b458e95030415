// The Display root end to end: keys as events of the Display, the traverse
// gate holding keys behind Tab, the clipboard through SDL2's real clipboard,
// and the shells placed and stacked in the view.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/input/veto_gate.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/test_channels/injected_keys.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "tests/kestrel/src/display/display_fixture.h"
#include "tests/toolkit/services/sdl_events.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

using testhost::Frame;
using testing::RecordBytes;
using testing::WireMessage;

// Drives a mounted Display root from the host's side and checks the frames it sends back, or the
// boxes, layers and pixels it shows. The key tests compare whole sequences of frames, since the
// order in which keys, focus and mouse moves go out is what matters. The shell tests send
// versioned records, wait until the registry holds them and pump a frame before they look. Delays
// run on the fake clock through advanceMs, while waits for the socket poll in real time, so a test
// needs both.
constexpr int64_t kDisplay = type::kDisplay, kShell = type::kShell;
constexpr int64_t kKeyDown = channel::kKeyKeyDown, kKeyUp = channel::kKeyKeyUp;

// The SWT key event record as the host reads it.
testhost::Message keyRecord(int64_t character, int64_t keyCode, int64_t stateMask,
                            std::optional<bool> doit = std::nullopt) {
  testhost::Record r;
  r.raw(1857, testhost::varint(static_cast<uint64_t>(character)));
  // Absent and false differ on the wire: without a value the field is left out, while a key press
  // that a pop-up consumed is expected with an explicit false.
  if (doit) r.boolean(1861, *doit);
  r.zigzag(1870, keyCode).zigzag(1878, stateMask);
  return r.bytes();
}

Frame displayFrame(int64_t channel, testhost::Message body) { return Frame{channel, kDisplay, 1, std::move(body)}; }

class DisplayKeys : public testing::DisplayRootTest {
 protected:
  // Injects one key edge and runs the loop so that what it causes is handled before the next edge.
  // The assertion ends only this helper, not the test that called it.
  void key(int64_t virtualKey, bool down) {
    const TaggedMap result = InjectedKeys::key(virtualKey, down, 0);
    ASSERT_EQ(result.find("error"), nullptr) << "virtual key " << virtualKey;
    engine_.loop().runUntilIdle();
  }
  void press(int64_t virtualKey) {
    key(virtualKey, true);
    key(virtualKey, false);
  }
};

TEST_F(DisplayKeys, KeysGoToTheDisplayWithSwtCodes) {
  showDisplay();
  // The state mask is the one from before the event. Shift going down therefore reports 0, and
  // Shift going up still reports 0x20000. With Shift held, the A key has character 65 ("A") but
  // key code 97 ("a").
  key(16, true);  // Shift
  press(65);      // A
  key(16, false);
  // The context-menu key has no virtual key of the harness; it comes as the window reports it.
  tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  for (const auto type : {tk::KeyEventType::down, tk::KeyEventType::up}) {
    keyboard.dispatchKeyEvent(
        {type, tk::PhysicalKeyboardKey::contextMenu, tk::LogicalKeyboardKey::contextMenu, std::nullopt, 0, false});
  }
  // Four key frames and one menu frame make five: the press and release of the context-menu key
  // together give a single kMenuKey and no key frames of their own.
  const auto got = awaitFrames({kKeyDown, kKeyUp, channel::kMenuKey}, 5);
  EXPECT_EQ(got, (std::vector<Frame>{
                     displayFrame(kKeyDown, keyRecord(0, 0x20000, 0)),
                     displayFrame(kKeyDown, keyRecord(65, 97, 0x20000)),
                     displayFrame(kKeyUp, keyRecord(65, 97, 0x20000)),
                     displayFrame(kKeyUp, keyRecord(0, 0x20000, 0x20000)),
                     displayFrame(channel::kMenuKey, testhost::Record().bytes()),
                 }));
}

TEST_F(DisplayKeys, OpenPopupsAndListsTakePartAndAPendingMoveGoesFirst) {
  showDisplay();
  // An open pop-up that Escape closes, an open list that claims the arrows.
  const auto escape = key_forwarding::addOpenPopupEscape(
      [](const tk::KeyEvent& e) { return e.logicalKey == tk::LogicalKeyboardKey::escape; });
  const auto claim = key_forwarding::addOpenListKeyClaim(
      [](const tk::KeyEvent& e) { return e.logicalKey == tk::LogicalKeyboardKey::arrowDown; });
  // The held mouse move must reach the host before any key that follows it, or the host would see
  // the two in the wrong order. It is expected first, although it is sent only once something else
  // makes it go.
  PendingMove::hold([] { VintraCommService::sendTo(type::kComposite, 7, channel::kMouseMoveMouseMove); });
  press(40);  // arrow down
  press(27);  // escape
  // With both registrations gone, the second arrow press is an ordinary key again. The five
  // expected frames are the move, two for Escape and two for this press; the first arrow press,
  // claimed by the list, adds none.
  key_forwarding::removeOpenPopupEscape(escape);
  key_forwarding::removeOpenListKeyClaim(claim);
  press(40);
  EXPECT_EQ(awaitFrames({kKeyDown, kKeyUp, channel::kMouseMoveMouseMove}, 5),
            (std::vector<Frame>{
                Frame{channel::kMouseMoveMouseMove, type::kComposite, 7, {}},
                displayFrame(kKeyDown, keyRecord(27, 27, 0, false)),
                displayFrame(kKeyUp, keyRecord(27, 27, 0)),
                displayFrame(kKeyDown, keyRecord(0, 0x1000002, 0)),
                displayFrame(kKeyUp, keyRecord(0, 0x1000002, 0)),
            }));
}

TEST_F(DisplayKeys, WhileADisplayRootIsMountedControlsForwardNoKeys) {
  EXPECT_EQ(mountedDisplayRoots(), 0);
  showDisplay();
  EXPECT_EQ(mountedDisplayRoots(), 1);
  // Replacing the content unmounts the root. That must lower the count and drop the gate, so
  // displayTraverseGate returns null from here on.
  view_->setContent(tk::make<tk::SizedBox>(1.0, 1.0));
  pump();
  EXPECT_EQ(mountedDisplayRoots(), 0) << "controls forward their own keys again";
  EXPECT_EQ(displayTraverseGate(kDisplayId), nullptr);
}

// Two focus stops under the Display's traverse gate; the second reports
// FocusIn to the host as a control does when it gains focus.
class DisplayTraversal : public DisplayKeys {
 protected:
  static constexpr int64_t kReporter = 5;
  // The base destructor resets the view too, but it runs after this class's members are destroyed,
  // when the tree would hold pointers to dead focus nodes.
  ~DisplayTraversal() override { view_.reset(); }  // the tree holds `first` and `second`

  void SetUp() override {
    showDisplay();
    // The gate exists only while a root is mounted, so the root is shown once to obtain it and
    // then shown again with the two focus stops beside it. The root carries an equal key both
    // times.
    VetoGate* gate = displayTraverseGate(kDisplayId);
    ASSERT_NE(gate, nullptr);
    const auto stop = [](tk::FocusNode* node, bool reports) {
      return tk::make<tk::Focus>(tk::FocusOptions{.focusNode = node,
                                                  .onFocusChange =
                                                      [reports](bool focused) {
                                                        if (reports && focused) {
                                                          VintraCommService::sendTo(type::kComposite, kReporter,
                                                                                    channel::kFocusFocusIn);
                                                        }
                                                      }},
                                 tk::make<tk::SizedBox>(20.0, 20.0));
    };
    showDisplay({tk::make<TraversalVetoScope>(
        gate, tk::make<tk::Column>(std::vector<tk::WidgetPtr>{stop(&first, false), stop(&second, true)}))});
    first.requestFocus();
    pump();
    ASSERT_TRUE(first.hasPrimaryFocus());
    // The host arms the gate over the socket, so the wait below is needed: a Tab typed before the
    // message arrived would meet a gate that is not armed.
    host.send(testhost::frameTo(kDisplay, kDisplayId, channel::kTraverseVetoable,
                                testhost::tagged(TaggedMap{{"value", true}})));
    ASSERT_TRUE(waitFor([&] { return displayTraverseGate(kDisplayId)->armed(); }));
  }
  void TearDown() override {
    // The nodes leave the focus tree while the view and the engine are still there.
    first.detach();
    second.detach();
    DisplayKeys::TearDown();
  }
  void verdict(bool doit) {
    host.send(testhost::frameTo(kDisplay, kDisplayId, channel::kTraverseVerdict,
                                testhost::tagged(TaggedMap{{"doit", doit}})));
    // The gate holds keys until it has an answer, so an empty queue shows that the verdict has
    // been applied. The frame after it lets the focus change take effect.
    waitFor([] { return displayTraverseGate(kDisplayId)->pendingCount() == 0; });
    pump();
  }
  // Tab, then x typed at once, before the host has answered.
  void tabThenX() {
    // The x is pressed and released while Tab is still down, so the gate has three events to hold
    // behind the Tab: x down, x up and Tab up. They must come out in just that order.
    key(9, true);
    press(88);
    key(9, false);
  }
  std::vector<Frame> keysAndFocus() { return frames({kKeyDown, kKeyUp, channel::kFocusFocusIn}); }

  tk::FocusNode first{"first"};
  tk::FocusNode second{"second"};
  const Frame tabDown = displayFrame(kKeyDown, keyRecord(9, 9, 0));
  const Frame tabUp = displayFrame(kKeyUp, keyRecord(9, 9, 0));
  const Frame xDown = displayFrame(kKeyDown, keyRecord(120, 120, 0));
  const Frame xUp = displayFrame(kKeyUp, keyRecord(120, 120, 0));
  const Frame focusIn = Frame{channel::kFocusFocusIn, type::kComposite, kReporter, {}};
};

TEST_F(DisplayTraversal, AnAllowedTabMovesFocusAndItsFocusInPrecedesLaterKeys) {
  tabThenX();
  // Without the barrier, the next check could pass merely because the x frames were still on their
  // way. Once it has come back, their absence means that they are held.
  barrier();
  EXPECT_EQ(keysAndFocus(), std::vector<Frame>{tabDown});
  EXPECT_TRUE(first.hasPrimaryFocus());
  verdict(true);
  EXPECT_TRUE(second.hasPrimaryFocus());
  // The focusIn frame comes before xDown: the held keys are let go only after the focus has moved,
  // so the host can give the x to the newly focused control.
  EXPECT_EQ(awaitFrames({kKeyDown, kKeyUp, channel::kFocusFocusIn}, 5),
            (std::vector<Frame>{tabDown, focusIn, xDown, xUp, tabUp}));
}

TEST_F(DisplayTraversal, AVetoedTabKeepsFocusAndReleasesTheKeysAtOnce) {
  tabThenX();
  // A veto answers the Tab as well, so the held keys go out without a focus change. The same three
  // events follow tabDown as in the allowed case, only without focusIn.
  verdict(false);
  EXPECT_TRUE(first.hasPrimaryFocus());
  EXPECT_EQ(awaitFrames({kKeyDown, kKeyUp}, 4), (std::vector<Frame>{tabDown, xDown, xUp, tabUp}));
}

TEST_F(DisplayTraversal, WithoutAVerdictTheFocusMovesAfter400Ms) {
  tabThenX();
  // One millisecond short of the limit nothing may move; the next advance reaches exactly 400. No
  // verdict is sent in this test, so only the clock can release the Tab.
  advanceMs(399);
  pump();
  EXPECT_TRUE(first.hasPrimaryFocus());
  advanceMs(1);
  pump();
  EXPECT_TRUE(second.hasPrimaryFocus());
  EXPECT_FALSE(displayTraverseGate(kDisplayId)->armed()) << "a gate that timed out waits to be armed again";
  EXPECT_EQ(awaitFrames({kKeyDown, kKeyUp, channel::kFocusFocusIn}, 5),
            (std::vector<Frame>{tabDown, focusIn, xDown, xUp, tabUp}));
}

// ---- a real SDL2 window: keys as SDL reports them, the system clipboard ----

SDL_Event sdlKey(uint32_t type, uint32_t window, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  return tk::sdltest::sdlKeyEvent(type, scancode, sym, mod, window);
}

// A widget-wire string of ASCII text.
testhost::Message wireString(const std::string& text) {
  // The prefix is twice the length plus one: "hello" gets 11 and "42" gets 5. An empty string
  // would get 1, which is different from the single 0 byte that stands for no string.
  testhost::Message m = testhost::varint(text.size() * 2 + 1);
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

class DisplayWindow : public testing::DisplayRootTest {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp before a window is made, and the test body does not run, so
    // window_ is never used while null.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    useWindow({300, 200});
    showDisplay();
    window_->pumpEvents();  // what the display sent on its own goes first
    engine_.loop().runUntilIdle();
  }
  void clipboard(int64_t channel, const TaggedMap& body) {
    host.send(testhost::frameTo(kDisplay, kDisplayId, channel, testhost::tagged(body)));
  }
};

TEST_F(DisplayWindow, ShiftAFromTheWindowReachesTheHost) {
  const uint32_t id = window_->windowId();
  // Shift+A as SDL reports it on X11: the key, then the text it typed.
  for (SDL_Event e :
       {sdlKey(SDL_KEYDOWN, id, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
        sdlKey(SDL_KEYDOWN, id, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), tk::sdltest::sdlTextEvent(id, "A"),
        sdlKey(SDL_KEYUP, id, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0), sdlKey(SDL_KEYUP, id, SDL_SCANCODE_A, SDLK_a, 0)}) {
    // SDL only queues the event here; it is delivered when awaitFrames polls the window. With
    // Shift up first, its release still reports mask 0x20000, and the later release of A reports
    // mask 0 but character 65.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // The key-up keeps the capital A although Shift went up first.
  EXPECT_EQ(awaitFrames({kKeyDown, kKeyUp}, 4), (std::vector<Frame>{
                                                    displayFrame(kKeyDown, keyRecord(0, 0x20000, 0)),
                                                    displayFrame(kKeyDown, keyRecord(65, 97, 0x20000)),
                                                    displayFrame(kKeyUp, keyRecord(0, 0x20000, 0x20000)),
                                                    displayFrame(kKeyUp, keyRecord(65, 97, 0)),
                                                }));
}

TEST_F(DisplayWindow, ClipboardWritesAndReadsTheSystemClipboard) {
  clipboard(channel::kClipboardWrite, TaggedMap{{"text", u"hello"}});
  // Both requests go out back to back, so the reply also shows that the write is done before the
  // read that follows it.
  clipboard(channel::kClipboardRead, TaggedMap{{"reqId", 42}});
  std::vector<Frame> got = awaitFrames({channel::kClipboardContents}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0],
            displayFrame(channel::kClipboardContents, testhost::concat({wireString("42"), wireString("hello")})));
  // The text is on the system clipboard, for other programs too.
  tk::Future<std::optional<std::u16string>> text = tk::Clipboard::instance().getText();
  ASSERT_TRUE(waitFor([&] { return text.isComplete(); }));
  EXPECT_EQ(text.get(), std::optional<std::u16string>(u"hello"));

  // A non-text value writes nothing; an empty clipboard answers the none string.
  clipboard(channel::kClipboardWrite, TaggedMap{{"text", 7}});
  // This empties what the first write left. Had the number 7 been treated as text, it would be
  // cleared here too; the check below is for the empty clipboard.
  clipboard(channel::kClipboardWrite, TaggedMap{{"text", u""}});
  clipboard(channel::kClipboardRead, TaggedMap{{"reqId", 42}});
  // Frames are kept for the whole test, so the first reply is still counted and the new one is at
  // index 1.
  got = awaitFrames({channel::kClipboardContents}, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1],
            displayFrame(channel::kClipboardContents, testhost::concat({wireString("42"), testhost::Message{0}})));
}

// ---- shells placed and stacked ----

RecordBytes shellRecord(int64_t x, int64_t y, int64_t w, int64_t h, int64_t style = 0,
                        std::optional<bool> visible = std::nullopt,
                        std::optional<int64_t> presentation = std::nullopt) {
  RecordBytes r;
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
  // Three states are possible: 2 for true, 1 for false, and no field at all when the caller gives
  // nothing. Presentation and style are left out in the same way, style when it is 0.
  if (visible) r.field(1169).byte(*visible ? 2 : 1);  // a boxed boolean
  if (presentation) r.field(4614).zigzag(*presentation);
  if (style != 0) r.field(6208).zigzag(style);
  return r;
}

class DisplayShells : public testing::DisplayRootTest {
 protected:
  // Sends the shells and a Display that lists them (and the windowed ids,
  // and the main shell when named), all newer than anything sent before.
  void sendShells(const std::vector<std::pair<int64_t, RecordBytes>>& shells, std::vector<int64_t> windowed = {},
                  std::optional<int64_t> mainShellId = std::nullopt) {
    WireMessage message;
    RecordBytes display;
    if (mainShellId) display.field(1795).zigzag(*mainShellId);
    // List lengths are sent as count plus one, so two shells are announced as 3. The windowed list
    // below follows the same rule.
    display.field(1797).varint(shells.size() + 1);
    // Only the first record carries the jump past earlier messages; the others add 1. Two shells
    // and the Display sent twice have deltas 1, 1, 1 and then 4, 1, 1, which gives versions 1 to 3
    // and then 4 to 6.
    uint64_t delta = firstVersionDelta(shells.size() + 1);
    for (const auto& [id, record] : shells) {
      display.ref(id);
      message.whole(kShell, id, delta, record);
      delta = 1;
    }
    if (!windowed.empty()) {
      display.field(1800).varint(windowed.size() + 1);
      for (const int64_t id : windowed) display.zigzag(id);
    }
    // The Display goes last, after the shells it refers to, and so takes the highest version of
    // the message.
    message.holder(kDisplay, kDisplayId, delta, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    // Needs at least one shell in the list.
    const int64_t last = shells.back().first;

    ASSERT_TRUE(waitFor([&] {
      const auto held = VRegistry::instance().valueAt(WidgetKey::of(kShell, last));
      // The Display has the last version sent, so the last shell has the one before it. Waiting
      // for that version, not just for any value, matters when the same id was sent earlier.
      return held != nullptr && held->version >= lastVersionSent() - 1;
    }));
    // Returns at once but turns the loop one more time before the frame is pumped.
    waitFor([] { return true; });
    pump();
  }
  // Returns null when no mounted control has the id. The tests use this to tell that a shell is
  // not shown.
  tk::RenderBox* boxOf(int64_t id) {
    const auto states = statesOf<ControlImpl>(id);
    if (states.empty()) return nullptr;
    return dynamic_cast<tk::RenderBox*>(states.front()->context().renderObject());
  }
  // The pointer is borrowed from the registry, and a newer record may replace the value behind it.
  // Fetch it again after each send; it is null for an unknown id.
  const VShell* shell(int64_t id) {
    return dynamic_cast<const VShell*>(VRegistry::instance().valueAt(WidgetKey::of(kShell, id)).get());
  }
};

TEST_F(DisplayShells, AShellAtTheOriginSized1024By768IsMainAndFillsTheView) {
  useView({1440, 900});
  showDisplay();
  sendShells({{2, shellRecord(0, 0, 1024, 768)}});
  tk::RenderBox* box = boxOf(2);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (tk::Size{1440, 900}));
  ASSERT_NE(shell(2), nullptr);
  // The box alone could be stretched by layout. The shell's bounds in the registry must change
  // too, from 1024 x 768 to the view's size.
  EXPECT_EQ(shell(2)->bounds->width, 1440);
  EXPECT_EQ(shell(2)->bounds->height, 900);
}

TEST_F(DisplayShells, RecordsThatCameBeforeTheRootMountedAreShownByItsFirstBuild) {
  useView({640, 480});
  // No root is mounted yet, so the records can only wait in the registry. The first build has to
  // read them from there, as no later change will announce them.
  sendShells({{2, shellRecord(0, 0, 640, 480)}});
  showDisplay();
  tk::RenderBox* box = boxOf(2);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (tk::Size{640, 480}));
}

TEST_F(DisplayShells, AModalShellGetsAFullViewScrimAndHiddenShellsAreNotDrawn) {
  useView({400, 300});
  showDisplay();
  static_cast<tk::HeadlessView&>(*view_).setBackground(tk::colors::white);
  sendShells({{2, shellRecord(0, 0, 400, 300)},
              {3, shellRecord(100, 100, 100, 50, display_layout::kModalMask & 0x10000)},
              {4, shellRecord(10, 10, 50, 50, 0, false)},
              {5, shellRecord(10, 10, 50, 50)}},
             {5});
  EXPECT_NE(boxOf(2), nullptr);
  EXPECT_NE(boxOf(3), nullptr);
  EXPECT_EQ(boxOf(4), nullptr) << "visible false";
  EXPECT_EQ(boxOf(5), nullptr) << "shown in a window of its own";
  // The scrim darkens the whole view, also far from the dialog.
  const tk::Color corner = static_cast<tk::HeadlessView&>(*view_).pixel(2, 2);
  // The ground is white, so an undimmed corner would have red near 0xFF. Equal red and green mean
  // that the scrim darkens without tinting.
  EXPECT_LT(tk::colorRed(corner), 0xE0);
  EXPECT_EQ(tk::colorRed(corner), tk::colorGreen(corner));
}

TEST_F(DisplayShells, AShellThatPausesInputTakesThePointerFromTheShellsBelow) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  useView({400, 300});
  showDisplay();
  sendShells({{2, shellRecord(0, 0, 400, 300)}, {3, shellRecord(100, 100, 100, 50, 0, std::nullopt, 4)}});
  // The progress dialog shows once it has been up for 600 ms.
  advanceMs(600);
  pump();
  auto& view = static_cast<tk::HeadlessView&>(*view_);
  int64_t pointer = 0;
  // The progress dialog lies 16 px from the bottom-right corner, its frame
  // line inside: (282, 232) to (384, 284).
  for (const tk::Offset at : {tk::Offset{10, 10}, tk::Offset{330, 255}}) {
    // A fresh pointer for each press keeps the two apart. The first point lies outside the dialog
    // and the second inside it: 400 - 16 = 384 and 300 - 16 = 284 are its far edges, and 100 x 50
    // plus a line of 1 px on each side gives 102 x 52.
    ++pointer;
    for (const auto type : {tk::PointerEventType::down, tk::PointerEventType::up}) {
      tk::PointerEventData d;
      d.type = type;
      d.position = at;
      d.pointer = pointer;
      d.buttons = type == tk::PointerEventType::down ? tk::kPrimaryButton : 0;
      d.down = type == tk::PointerEventType::down;
      view.dispatchPointer(d);
    }
  }
  const auto downs = awaitFrames({channel::kMouseMouseDown}, 1);
  // One press is already there, but a wrongly forwarded one could still be under way. The barrier
  // brings in everything sent before it, so the count of one is final.
  barrier();
  ASSERT_EQ(frames({channel::kMouseMouseDown}).size(), 1u) << "the main shell below got the first press";
  EXPECT_EQ(downs[0].id, 3);
  setConfigFlags(ConfigFlags{});
}

TEST_F(DisplayShells, ThePageAreaListsThePagesAndPuttingThemAwayLeavesAChipThatBringsThemBack) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  useView({800, 600});
  showDisplay();
  const auto page = [](const char* title) {
    // The shell starts at y 78, which is the page's top at 50 plus the 28 sent in field 4623. The
    // page rectangle itself, 600 x 500 at (100, 50), goes in field 4615.
    RecordBytes r = shellRecord(100, 78, 600, 400, 0x800, std::nullopt, 3);  // BORDER
    r.field(1539).string(title).field(4615).byte(1).zigzag(100).zigzag(50).zigzag(600).zigzag(500);
    r.field(4623).zigzag(28);
    return r;
  };
  sendShells({{2, shellRecord(0, 0, 800, 600)}, {3, page("Alpha")}, {4, page("Beta")}});
  // 200 ms in steps of 10 with a frame after each, so that anything animated sees the frames in
  // between and not one jump.
  for (int i = 0; i < 20; ++i) advanceMs(10), pump();
  auto& view = static_cast<tk::HeadlessView&>(*view_);
  int64_t pointer = 0;
  const auto tap = [&](const std::string& key) {
    // The position is looked up at the moment of the tap, because earlier taps change what is
    // shown and where. A missing key ends only this lambda.
    const auto at = testing::keyedCentre(view, key);
    ASSERT_TRUE(at) << "nothing keyed " << key;
    testing::tapAt(view, *at, ++pointer);
    advanceMs(400);  // no double taps
    pump();
  };
  const auto has = [&](const std::string& key) { return testing::keyedRect(view, key).has_value(); };
  EXPECT_EQ(testing::keyedRect(view, "dialogFrame.pageStrip"), tk::Rect::fromLTWH(100, 50, 600, 500));
  for (const char* key : {"dialogFrame.editors", "dialogFrame.pageTab.3", "dialogFrame.pageTab.4"}) {
    EXPECT_TRUE(has(key)) << key;
  }
  // The order of taps gives the expected frames: Beta (4) is maximized first, then tab 3 is chosen
  // and Alpha is maximized, and last page 4 is asked to close by its tab although page 3 is the
  // one shown.
  tap("dialogFrame.maximize");  // the page met last is shown
  tap("dialogFrame.pageTab.3");
  tap("dialogFrame.maximize");
  tap("dialogFrame.pageClose.4");
  const testhost::Frame maximize3{channel::kDialogFrameMaximize, kShell, 3, {}};
  const testhost::Frame maximize4{channel::kDialogFrameMaximize, kShell, 4, {}};
  EXPECT_EQ(awaitFrames({channel::kDialogFrameMaximize, channel::kShellClose}, 3),
            (std::vector<testhost::Frame>{maximize4, maximize3, {channel::kShellClose, kShell, 4, {}}}));

  tap("dialogFrame.editors");
  EXPECT_FALSE(has("dialogFrame.pageStrip")) << "the pages are put away";
  ASSERT_TRUE(has("dialogFrame.returnToPage"));
  const auto chip = *testing::keyedRect(view, "dialogFrame.returnToPage");
  // The chip sits 16 px inside the page area's corner, not the view's: the area ends at 100 + 600
  // = 700 and 50 + 500 = 550.
  EXPECT_EQ(chip.right, 700 - 16);
  EXPECT_EQ(chip.bottom, 550 - 16);
  tap("dialogFrame.returnToPage");
  EXPECT_TRUE(has("dialogFrame.pageStrip"));
  EXPECT_FALSE(has("dialogFrame.returnToPage"));
  setConfigFlags(ConfigFlags{});
}

// ---- the dialog frame: scrims per page, the pop target ----

class DialogFrameShells : public DisplayShells {
 protected:
  static constexpr int64_t kModal = 0x10000;  // APPLICATION_MODAL

  void SetUp() override {
    ConfigFlags flags;
    flags.modern_dialogs = true;
    // The flags are set before the root is first built, so no frame is laid out in the other
    // style.
    setConfigFlags(flags);
    useView({1000, 700});
    showDisplay();
  }
  void TearDown() override {
    // The pop target is shared by everything in the process that asks for it. A walk left over
    // from one test would close dialogs in the next.
    DialogFramePopTarget::instance().set(std::nullopt);
    setConfigFlags(ConfigFlags{});
    DisplayShells::TearDown();
  }
  // A page lying at (x, y, 400 x 400) of the host's screen.
  static RecordBytes page(const char* title, int64_t x, int64_t y) {
    // The shell takes the page less its top 28 px: it starts at y + 28 and is 400 - 28 = 372 high.
    RecordBytes r = shellRecord(x, y + 28, 400, 372, 0x800, std::nullopt, 3);  // BORDER
    r.field(1539).string(title).field(4615).byte(1).zigzag(x).zigzag(y).zigzag(400).zigzag(400);
    r.field(4623).zigzag(28);
    return r;
  }
  // A dialog of the given kind, owned by a page when given.
  static RecordBytes dialog(int64_t style, std::optional<int64_t> kind, std::optional<int64_t> owner = std::nullopt,
                            const char* title = "") {
    RecordBytes r = shellRecord(0, 0, 200, 100, style, std::nullopt, kind);
    r.field(1539).string(title);
    if (owner) r.field(4616).ref(*owner);
    return r;
  }
  // The Display's shells and scrims, bottom to top: "shell <id>", or
  // "scrim <left>,<top> <width>x<height>" in the view.
  std::vector<std::string> layers() {
    std::vector<std::string> out;
    // The visit meets the layers in stacking order, so the list reads from bottom to top.
    // Returning false skips only what lies inside the element just noted; the visit goes on with
    // its neighbours, which is how several layers are collected.
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* key = dynamic_cast<const tk::ValueKey<std::string>*>(e.widget().key().get());
      if (key != nullptr && key->value() == "dialogFrame.scrim") {
        const auto* box = dynamic_cast<tk::RenderBox*>(e.renderObject());
        // Maps the box's own origin through all its ancestors, which gives its place in the view.
        const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
        out.push_back("scrim " + std::to_string(int(at.dx)) + "," + std::to_string(int(at.dy)) + " " +
                      std::to_string(int(box->size().width)) + "x" + std::to_string(int(box->size().height)));
        return false;
      }
      if (auto* element = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* shell = dynamic_cast<ShellImpl*>(&element->state())) {
          out.push_back("shell " + std::to_string(shell->shellModel().id));
          return false;
        }
      }
      return true;
    });
    return out;
  }
  void appear() {
    for (int i = 0; i < 20; ++i) advanceMs(10), pump();
  }
};

TEST_F(DialogFrameShells, TheLastShownModalDialogOfEachPageDimsThatPageAndOneWithoutAPageTheView) {
  // The main shell stands at (200, 100) on the host's screen: page
  // rectangles are moved by minus that.
  const std::pair<int64_t, RecordBytes> main{2, shellRecord(200, 100, 1000, 700)};
  const std::pair<int64_t, RecordBytes> alpha{3, page("Alpha", 300, 150)}, beta{4, page("Beta", 700, 150)};
  // Two modal dialogs on Alpha, one on Beta; Beta, met last, is shown, so
  // Alpha's dialogs are hidden and dim nothing.
  const std::pair<int64_t, RecordBytes> lower{5, dialog(kModal, std::nullopt, 3)},
      upper{6, dialog(kModal, std::nullopt, 3)}, onBeta{7, dialog(kModal, std::nullopt, 4)};
  // The main shell is named by id because it does not stand at the origin. Shells 5 and 6 are in
  // the expected list although they are hidden: they stay mounted, only without a scrim.
  sendShells({main, alpha, beta, lower, upper, onBeta}, {}, 2);
  EXPECT_EQ(layers(), (std::vector<std::string>{"shell 2", "shell 3", "shell 4", "shell 5", "shell 6",
                                                "scrim 500,50 400x400", "shell 7"}));
  // Beta goes: Alpha is shown, dimmed under its upper dialog only; a modal
  // dialog of no page dims the whole view.
  sendShells({main, alpha, lower, upper, {8, dialog(kModal, 2)}}, {}, 2);
  EXPECT_EQ(layers(), (std::vector<std::string>{"shell 2", "shell 3", "shell 5", "scrim 100,50 400x400", "shell 6",
                                                "scrim 0,0 1000x700", "shell 8"}));
  // A progress dialog pauses input behind it instead of dimming.
  sendShells({main, alpha, {9, dialog(kModal, 4)}}, {}, 2);
  EXPECT_EQ(layers(), (std::vector<std::string>{"shell 2", "shell 3", "shell 9"}));
  EXPECT_EQ(testing::keyedRect(*view_, "dialogFrame.inputPaused"), tk::Rect::fromLTWH(0, 0, 1000, 700));
}

TEST_F(DisplayShells, TwoModalDialogsOverTheMainShellDimUnderTheUpperOneOnly) {
  useView({400, 300});
  showDisplay();
  auto& view = static_cast<tk::HeadlessView&>(*view_);
  view.setBackground(tk::colors::white);
  // Side by side, alike: the lower one lies under the scrim, the upper above it.
  sendShells({{2, shellRecord(0, 0, 400, 300)},
              {3, shellRecord(20, 100, 150, 100, 0x10000)},
              {4, shellRecord(230, 100, 150, 100, 0x8000)}});
  // Brings the pixels up to date before they are read. The points are the middles of the dialogs:
  // 20 + 75 = 95 and 230 + 75 = 305, both at 100 + 50 = 150.
  view.flushPaint();
  const tk::Color lower = view.pixel(95, 150), upper = view.pixel(305, 150);
  EXPECT_LT(tk::colorRed(lower), tk::colorRed(upper));
  EXPECT_EQ(testing::keyedRect(view, "dialogFrame.scrim"), tk::Rect::fromLTWH(0, 0, 400, 300));
}

TEST_F(DialogFrameShells, APopWhoseTargetNoTrailLeadsToEndsAfterTheFrameUnlessANewOneBegan) {
  const std::pair<int64_t, RecordBytes> main{2, shellRecord(0, 0, 1000, 700)}, options{3, page("Options", 100, 50)};
  const std::pair<int64_t, RecordBytes> a{4, dialog(ShellStyle::kTitle, 2, 3, "A")},
      b{5, dialog(ShellStyle::kTitle, 2, 3, "B")};
  DialogFramePopTarget& pop = DialogFramePopTarget::instance();
  // Counts every close request since the test began, so the total at the end also covers the
  // targets that should close nothing.
  const auto closes = [&] { return frames({channel::kShellClose}); };
  const auto close = [](int64_t id) { return Frame{channel::kShellClose, kShell, id, {}}; };
  sendShells({main, options, a, b});
  appear();
  // The user taps the page's crumb on B: B, then A ask to close.
  const auto crumb = testing::keyedCentre(*view_, "dialogFrame.crumb.3");
  ASSERT_TRUE(crumb);
  testing::tapAt(static_cast<tk::HeadlessView&>(*view_), *crumb, 1);
  pump();
  // The target is page 3, and the list holds the dialogs above it that have to go. They are closed
  // from the top, one at a time: 5 is asked first, and 4 only once the host has sent its shells
  // without 5.
  ASSERT_EQ(pop.value(), (PopTarget{3, {4, 5}}));
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 1), std::vector<Frame>{close(5)});
  sendShells({main, options, a});
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 2), (std::vector<Frame>{close(5), close(4)}));
  EXPECT_TRUE(pop.value()) << "A's trail still leads to the page";
  // No trail leads to a page of its own: the walk ends after this frame.
  sendShells({main, options});
  EXPECT_EQ(pop.value(), std::nullopt);

  // A target that no trail holds closes nothing and is cleared likewise.
  sendShells({main, options, a, b});
  appear();
  // No shell has the id 99, so although dialogs A and B are open again, neither may be asked to
  // close.
  pop.set(PopTarget::to(99, {{3, u"Options"}, {4, u"A"}, {5, u"B"}}));
  sendShells({main, options, a, b});
  EXPECT_EQ(pop.value(), std::nullopt);
  // One set again during the frame is a new pop, kept.
  pop.set(PopTarget::to(99, {}));
  // The callback sets target 98 after the frame in which 99 was found to lead nowhere. The
  // clearing must drop only the target it looked at, or the new pop would be lost before it began.
  tk::WidgetsBinding::instance().addPostFrameCallback([](tk::Micros) {
    DialogFramePopTarget::instance().set(PopTarget{98, {}});
  });
  sendShells({main, options, a, b});
  ASSERT_TRUE(pop.value());
  EXPECT_EQ(pop.value()->target, 98);
  // Makes sure that a stray close request would have arrived before the count. The two are those
  // from the crumb.
  barrier();
  EXPECT_EQ(closes().size(), 2u);
}

TEST_F(DisplayShells, TheDisplaySetsTheHostsFocusHolder) {
  showDisplay();
  uint64_t version = 0;
  // A holder of 5 goes first so that the 0 after it has something to clear; 0 means that nobody
  // holds the focus. Each record gets a higher version, or the second would be dropped as stale.
  for (const int64_t holder : {5, 0}) {
    RecordBytes display;
    display.field(1794).zigzag(holder);
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().holder(kDisplay, kDisplayId, ++version, display).bytes()));
    const std::optional<int64_t> want = holder == 0 ? std::nullopt : std::optional<int64_t>(holder);
    EXPECT_TRUE(waitFor([&] { return FocusRequests::instance().holderId() == want; })) << holder;
  }
}

// ---- dialogs and toasts over the shells ----

// A shell record that lists one MessageBox (style YES | NO | ICON_QUESTION).
RecordBytes withMessageBox(RecordBytes shell, int64_t dialogId) {
  // One dialog, so the list length is sent as 2. The 69 is the type under which the answer comes
  // back.
  shell.field(4609).varint(2).byte(1).varint(69);
  RecordBytes box;
  // The style 196 is 128 + 64 + 4, for NO, YES and the question icon. The button keys and the
  // answer use the same numbers, 64 for YES and 128 for NO.
  box.field(1664).zigzag(dialogId).field(1665).zigzag(196).field(1666).string("MessageBox");
  box.field(1667).string("Editor").field(3393).string("Save changes?").endNested();
  // The dialog's bytes are appended to the shell's as they are, so it must be the last thing
  // written into the record.
  shell.out.insert(shell.out.end(), box.out.begin(), box.out.end());
  return shell;
}

class DisplayOverlays : public DisplayShells {
 protected:
  void SetUp() override {
    useView({400, 300});
    headless().setBackground(tk::colors::white);
    showDisplay();
  }
  void TearDown() override {
    DisplayShells::TearDown();
    // Toasts and flags do not belong to the fixture, so they are put back here for the next test.
    ToastHost::instance().reset();
    setConfigFlags(ConfigFlags{});
  }
  tk::HeadlessView& headless() { return static_cast<tk::HeadlessView&>(*view_); }
  tk::Color pixelAt(tk::Offset at) {
    // Pending painting is done first; otherwise the pixel could show the state before the last
    // frame.
    headless().flushPaint();
    return headless().pixel(int(at.dx), int(at.dy));
  }
  void enter() {
    tk::KeyEvent e;
    e.logicalKey = tk::LogicalKeyboardKey::enter;
    e.physicalKey = tk::PhysicalKeyboardKey::enter;
    for (const auto type : {tk::KeyEventType::down, tk::KeyEventType::up}) {
      e.type = type;
      tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    }
    engine_.loop().runUntilIdle();
  }
  static std::optional<std::u16string> closeText(const Frame& close) { return WidgetWireReader(close.body).string(); }
};

TEST_F(DisplayOverlays, AMessageBoxListedOnTheMainShellOpensAboveItAndEnterAnswersYes) {
  sendShells({{2, shellRecord(0, 0, 400, 300)}});
  // Taken before the dialog opens, to compare with the dimmed corner and again with the corner
  // after closing.
  const tk::Color shellCorner = pixelAt({2, 2});
  // The host lists the dialog in a newer copy of the shell alone.
  host.send(
      testhost::frameOn(VRegistry::kWireChannel,
                        WireMessage().whole(kShell, 2, 2, withMessageBox(shellRecord(0, 0, 400, 300), 77)).bytes()));
  // sendShells gave the shell version 1 and the Display 2. Version 2 is enough here, as the shell
  // is compared with its own earlier copy.
  ASSERT_TRUE(waitFor([&] { return shell(2) != nullptr && shell(2)->version == 2; }));
  pump();
  ASSERT_EQ(DialogRoutes::instance().routes().size(), 1u) << "opened after the frame";
  // The first frame only finds the dialog and opens its route afterwards; it takes a second frame
  // to build the card and its buttons.
  pump();
  const auto yes = testing::keyedRect(*view_, "messagebox-button-64");
  const auto no = testing::keyedRect(*view_, "messagebox-button-128");
  ASSERT_TRUE(yes && no);
  EXPECT_TRUE(tk::Rect::fromLTWH(0, 0, 400, 300).contains(yes->center()));
  // The barrier dims the shell, and the card is drawn over it between the buttons.
  EXPECT_LT(tk::colorRed(pixelAt({2, 2})), tk::colorRed(shellCorner));
  // NO stands to the left of YES, so the point halfway from its right edge to the left edge of YES
  // is card and not button.
  const tk::Offset gap{(no->right + yes->left) / 2, yes->top + yes->height() / 2};
  EXPECT_NE(pixelAt(gap), pixelAt({2, 2}));

  enter();
  const auto closes = awaitFrames({kDialogCloseChannel}, 1);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].type, 69);
  EXPECT_EQ(closes[0].id, 77);
  EXPECT_EQ(closeText(closes[0]), std::optional<std::u16string>(u"64"));
  pump();
  EXPECT_TRUE(DialogRoutes::instance().routes().empty());
  EXPECT_EQ(pixelAt({2, 2}), shellCorner) << "the card and its barrier are gone";
}

TEST_F(DisplayOverlays, AHiddenShellsDialogOpensAndAWindowedShellKeepsItsOwn) {
  sendShells({{2, shellRecord(0, 0, 400, 300)},
              {3, withMessageBox(shellRecord(10, 10, 50, 50, 0, false), 8)},
              {4, withMessageBox(shellRecord(10, 10, 50, 50), 9)}},
             {4});
  // Two frames are needed here as well: one to open the route, one to build it. Enter then goes to
  // the only open dialog, and the id 8 in the answer shows whose it was.
  pump();
  pump();
  const auto& routes = DialogRoutes::instance().routes();
  ASSERT_EQ(routes.size(), 1u) << "only the hidden shell's dialog opens here";
  enter();
  const auto closes = awaitFrames({kDialogCloseChannel}, 1);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].id, 8);
}

TEST_F(DisplayOverlays, AToastShowsInTheBottomRightCornerOverTheShells) {
  ConfigFlags flags;
  flags.notification_popup = true;
  // Must come before showNew, since a toast asked for while popups are off is not queued.
  setConfigFlags(flags);
  sendShells({{2, shellRecord(0, 0, 400, 300)}});
  ToastHost::instance().showNew(ToastSeverity::info, u"Build");
  for (int i = 0; i < 40; ++i) {  // past the slide-in, frame by frame
    advanceMs(10);
    pump();
  }
  const auto card = testing::keyedRect(*view_, "toast-1");
  ASSERT_TRUE(card);
  // In the corner, a margin away from the view's right and bottom edges.
  EXPECT_GT(card->right, 400 - 40);
  EXPECT_GT(card->bottom, 300 - 40);
  EXPECT_LE(card->right, 400);
  EXPECT_LE(card->bottom, 300);
  const tk::Offset inside = card->center();
  // Taken in the same column near the top of the view, well above the card, so it shows the shell
  // alone.
  const tk::Color before = pixelAt({inside.dx, 2});
  EXPECT_NE(pixelAt(inside), before) << "the card is drawn over the shell";
}

TEST(DisplayLayout, MainShellRules) {
  struct Case {
    const char* name;
    int64_t x, y, w, h, style;
    // The first flag is for isMainShell, the second for qualifiesAsLoneMain. The cases show how
    // they part: 1024 x 768 at the origin is main even when modal, yet is too small for the lone
    // rule, as 1024 is under 1152. The lone rule in turn ignores the position and takes an empty
    // shell if it can be resized and is not modal.
    bool main, lone;
  };
  using display_layout::kModalMask;
  // In a 1440 x 900 view: 80% is 1152 x 720.
  const Case cases[] = {
      {"classic 1024 x 768", 0, 0, 1024, 768, 0, true, false},
      {"80% of the view", 0, 0, 1152, 720, 0, true, true},
      {"80% but moved", 10, 10, 1152, 720, 0, false, true},
      {"just under 80%", 0, 0, 1151, 720, 0, false, false},
      {"modal at full size", 0, 0, 1440, 900, 0x10000, false, false},
      {"modal 1024 x 768", 0, 0, 1024, 768, 0x8000, true, false},
      {"the view's size", 0, 0, 1440, 900, 0, true, true},
      {"empty and resizable", 0, 0, 0, 0, display_layout::kResize, false, true},
      {"empty, resizable, modal", 0, 0, 0, 0, display_layout::kResize | (kModalMask & 0x20000), false, false},
      {"empty, not resizable", 0, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VShell shell;
    shell.bounds = std::make_shared<VRectangle>();
    shell.bounds->x = c.x;
    shell.bounds->y = c.y;
    shell.bounds->width = c.w;
    shell.bounds->height = c.h;
    shell.style = c.style;
    EXPECT_EQ(display_layout::isMainShell(shell, 1440, 900), c.main);
    EXPECT_EQ(display_layout::qualifiesAsLoneMain(shell, 1440, 900), c.lone);
  }
  // A shell without bounds has a null pointer there, and both rules must answer false without
  // reading it.
  VShell unplaced;
  EXPECT_FALSE(display_layout::isMainShell(unplaced, 1440, 900));
  EXPECT_FALSE(display_layout::qualifiesAsLoneMain(unplaced, 1440, 900));
}

TEST(DisplayLayout, ViewSidesAreClampedBeforeTheyBecomeIntegers) {
  // The fraction is cut off, not rounded. Converting a double that is infinite, NaN or too large
  // to an integer is undefined in C++, so the limits have to apply first; NaN and negative sides
  // become 0.
  EXPECT_EQ(display_layout::viewSide(1440.6), 1440);
  EXPECT_EQ(display_layout::viewSide(std::numeric_limits<double>::infinity()),
            static_cast<int64_t>(display_layout::kMaxSide));
  EXPECT_EQ(display_layout::viewSide(1e300), static_cast<int64_t>(display_layout::kMaxSide));
  EXPECT_EQ(display_layout::viewSide(std::nan("")), 0);
  EXPECT_EQ(display_layout::viewSide(-5), 0);
}

}  // namespace
}  // namespace kestrel
