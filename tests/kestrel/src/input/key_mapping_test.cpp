// The key mapping as one table: toolkit key events (some made from SDL2's
// X11 events, as a window makes them) to SWT's character, key code and
// state mask.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/key_mapping.h"
#include "tests/toolkit/services/sdl_events.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/sdl_keyboard.h"

namespace kestrel {
namespace {

using L = tk::LogicalKeyboardKey;
using P = tk::PhysicalKeyboardKey;

// The character stays empty for keys that type nothing, such as arrows and function keys.
tk::KeyEvent down(P physical, L logical, std::optional<std::u16string> character = std::nullopt) {
  return {tk::KeyEventType::down, physical, logical, std::move(character), 0, false};
}

SDL_Event sdlDown(SDL_Scancode scancode, SDL_Keycode keycode) {
  return tk::sdltest::sdlKeyEvent(SDL_KEYDOWN, scancode, keycode);
}

// SDL reports typed text apart from the key press, so the text is passed in as context. The result
// is dereferenced unchecked, so only events that convert to a key may be given.
tk::KeyEvent fromSdl(SDL_Event e, std::optional<std::u16string> typed = std::nullopt) {
  return *tk::keyEventFromSdl(e, 0, tk::SdlKeyContext{std::move(typed)});
}

const tk::KeyEvent kShift = down(P::shiftLeft, L::shiftLeft);
const tk::KeyEvent kControl = down(P::controlLeft, L::controlLeft);
const tk::KeyEvent kSuper = down(P::metaLeft, L::metaLeft);
// Right Alt in a layout that makes it the third-level shift.
const tk::KeyEvent kAltGr = fromSdl(sdlDown(SDL_SCANCODE_RALT, SDLK_MODE));

// The held keys go down before the key itself, and the three numbers are what the mapped event
// must then report.
struct Case {
  const char* name;
  std::vector<tk::KeyEvent> held;
  tk::KeyEvent key;
  int64_t character, keyCode, stateMask;
};

class KeyMapping : public ::testing::Test {
 protected:
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
  tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();

  // Presses the held keys, then maps the key as the keyboard's handlers see it.
  VEvent mapped(const std::vector<tk::KeyEvent>& held, const tk::KeyEvent& key) {
    // The held keys are dispatched before the handler is added, so the result comes from the
    // tested key alone.
    for (const auto& h : held) keyboard.dispatchKeyEvent(h);
    VEvent out;
    // The mapping runs inside a handler because the modifiers it reports depend on the keyboard's
    // state at that moment. Returning false leaves the event unhandled.
    const auto id = keyboard.addHandler([&](const tk::KeyEvent& e) {
      out = key_mapping::mapNewKeyEventToSwt(e);
      return false;
    });
    keyboard.dispatchKeyEvent(key);
    keyboard.removeHandler(id);
    // The cases of the table share one keyboard. Without this, a Shift held for one case would
    // still count in the next.
    keyboard.clearState();
    return out;
  }
};

TEST_F(KeyMapping, Table) {
  // The character is what was typed, while the key code is that of the unshifted key: Shift+A
  // gives 65 and 97. Keys without a character code of their own have 0x1000000 added, so numpad 5
  // is 0x1000000 + 0x35. The mask adds up the held modifiers: Control 0x40000 and Super 0x400000
  // give 0x440000. A modifier's own press is not in its mask, and AltGr adds nothing.
  const Case cases[] = {
      {"letter", {}, down(P::keyA, L::keyA, u"a"), 97, 97, 0},
      {"shifted letter", {kShift}, down(P::keyA, L::keyA, u"A"), 65, 97, 0x20000},
      {"digit", {}, down(P::digit1, L::digit1, u"1"), 49, 49, 0},
      {"shifted digit", {kShift}, down(P::digit1, L::digit1, u"!"), 33, 49, 0x20000},
      {"space", {}, down(P::space, L::space, u" "), 32, 32, 0},
      {"control letter", {kControl}, down(P::keyC, L::keyC, u"c"), 99, 99, 0x40000},
      {"control and super", {kControl, kSuper}, down(P::keyX, L::keyX), 120, 120, 0x440000},
      {"F1", {}, down(P::f1, L::f1), 0, 0x100000A, 0},
      {"F12", {}, down(P::f12, L::f12), 0, 0x1000015, 0},
      {"numpad 5 without a character", {}, down(P::numpad5, L::numpad5), 53, 0x1000035, 0},
      {"numpad multiply", {}, down(P::numpadMultiply, L::numpadMultiply, u"*"), 42, 0x100002A, 0},
      {"numpad divide", {}, down(P::numpadDivide, L::numpadDivide, u"/"), 47, 0x100002F, 0},
      {"numpad enter", {}, down(P::numpadEnter, L::numpadEnter, u"\r"), 13, 0x1000050, 0},
      {"enter", {}, down(P::enter, L::enter, u"\r"), 13, 13, 0},
      {"escape", {}, down(P::escape, L::escape, u"\x1b"), 27, 27, 0},
      {"tab", {}, down(P::tab, L::tab, u"\t"), 9, 9, 0},
      {"arrow up", {}, down(P::arrowUp, L::arrowUp), 0, 0x1000001, 0},
      {"arrow right with shift", {kShift}, down(P::arrowRight, L::arrowRight), 0, 0x1000004, 0x20000},
      {"page down", {}, down(P::pageDown, L::pageDown), 0, 0x1000006, 0},
      {"insert", {}, down(P::insert, L::insert), 0, 0x1000009, 0},
      {"shift alone", {}, kShift, 0, 0x20000, 0},
      {"control with shift held", {kShift}, kControl, 0, 0x40000, 0x20000},
      {"AltGr+Q types the at sign", {kAltGr}, fromSdl(sdlDown(SDL_SCANCODE_Q, SDLK_q), u"@"), 64, 113, 0},
      {"AltGr alone", {}, kAltGr, 0, 0, 0},
      {"dead acute", {}, fromSdl(sdlDown(SDL_SCANCODE_EQUALS, 0x301)), 0x301, 0x301, 0},
      {"e after the dead key", {}, fromSdl(sdlDown(SDL_SCANCODE_E, SDLK_e), u"\u00e9"), 0xE9, 101, 0},
      {"caps lock", {}, down(P::capsLock, L::capsLock), 0, 0, 0},
      {"print screen", {}, down(P::printScreen, L::printScreen), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VEvent ev = mapped(c.held, c.key);
    EXPECT_EQ(ev.character, c.character);
    EXPECT_EQ(ev.keyCode, c.keyCode);
    EXPECT_EQ(ev.stateMask, c.stateMask);
    // The mapping leaves the location and the time unset.
    EXPECT_FALSE(ev.keyLocation.has_value());
    EXPECT_FALSE(ev.time.has_value());
  }
}

TEST_F(KeyMapping, KeyUpsKeepTheirCharacterAndModifierBitsShowOnRelease) {
  std::vector<VEvent> seen;
  keyboard.addHandler([&](const tk::KeyEvent& e) {
    seen.push_back(key_mapping::mapNewKeyEventToSwt(e));
    return false;
  });
  keyboard.dispatchKeyEvent(kShift);
  keyboard.dispatchKeyEvent(down(P::keyA, L::keyA, u"A"));
  // Shift goes up before A does. Neither release carries a character, so the 65 expected for A
  // must have been remembered from its press.
  keyboard.dispatchKeyEvent({tk::KeyEventType::up, P::shiftLeft, L::shiftLeft, std::nullopt, 0, false});
  keyboard.dispatchKeyEvent({tk::KeyEventType::up, P::keyA, L::keyA, std::nullopt, 0, false});
  ASSERT_EQ(seen.size(), 4u);
  // The mask shows the modifiers as they were just before the event, so Shift still counts in its
  // own release and is gone by the next one.
  EXPECT_EQ(seen[2].stateMask, 0x20000) << "Shift's own KeyUp";
  EXPECT_EQ(seen[3].character, 65) << "A's KeyUp after Shift went up";
  EXPECT_EQ(seen[3].stateMask, 0);
}

TEST_F(KeyMapping, AReplayedKeyReportsTheModifiersItWasHeldWith) {
  // Modifiers set here replace those of the keyboard and are not added to them: with Shift down
  // the mask is 0x40000 and not 0x60000.
  key_mapping::heldKeyModifiers() = KeyModifiers{.control = true};
  EXPECT_EQ(mapped({kShift}, down(P::keyV, L::keyV, u"V")).stateMask, 0x40000);
  // The override stays until it is reset; from then on the keyboard's own Shift counts again.
  key_mapping::heldKeyModifiers().reset();
  EXPECT_EQ(mapped({kShift}, down(P::keyV, L::keyV, u"V")).stateMask, 0x20000);
}

TEST_F(KeyMapping, TheControlPathForwardsAKeyOnceAndOnlyUpsOfForwardedDowns) {
  std::vector<std::string> sent;
  // Each entry holds the name of the control that sent it and the key code. The same callback
  // serves for presses and releases, so both leave the same text.
  const auto sender = [&](const char* who) {
    return [&sent, who](const VEvent& ev) { sent.push_back(std::string(who) + " " + std::to_string(*ev.keyCode)); };
  };
  // Three nested controls see the same event on its way up the focus path.
  keyboard.addHandler([&](const tk::KeyEvent& e) {
    // The innermost control is asked first and sends the event. The calls for middle and outer
    // then find it already forwarded and send nothing.
    for (const char* control : {"inner", "middle", "outer"}) {
      key_forwarding::forwardControlKey(e, sender(control), sender(control));
    }
    return false;
  });
  keyboard.dispatchKeyEvent(down(P::keyB, L::keyB, u"b"));
  keyboard.dispatchKeyEvent({tk::KeyEventType::up, P::keyB, L::keyB, std::nullopt, 0, false});
  // Caps Lock maps to key code 0, so its press is not forwarded, and its release must not be sent
  // on its own.
  keyboard.dispatchKeyEvent(down(P::capsLock, L::capsLock));
  keyboard.dispatchKeyEvent({tk::KeyEventType::up, P::capsLock, L::capsLock, std::nullopt, 0, false});
  // The two entries are the press and the release of B, whose key code is 98.
  EXPECT_EQ(sent, (std::vector<std::string>{"inner 98", "inner 98"}));
}

}  // namespace
}  // namespace kestrel
