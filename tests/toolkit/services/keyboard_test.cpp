/*
 * Checks two layers of key handling: the conversion of one SDL event into a key event, and the
 * keyboard state that such events drive. The first tests call keyEventFromSdl on hand-built
 * events, through a table for the ordinary keys and by direct calls for typed text, the
 * third-level shift and dead keys. The later tests feed events to the keyboard of an engine in
 * scope and compare a shared log of what the handlers saw. That log fixes the delivery order:
 * synthesized modifier events come before the key that revealed them, and ordinary handlers run
 * before the key message handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/services/sdl_events.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/sdl_keyboard.h"

namespace tk {
namespace {

// The shared helper takes the window before the repeat flag, so the 0 passed here fills the window
// id.
SDL_Event sdlKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod = 0, Uint8 repeat = 0) {
  return sdltest::sdlKeyEvent(type, scancode, keycode, mod, 0, repeat);
}

// One row of the mapping table. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct KeyCase {
  const char* name;
  SDL_Event event;
  KeyEventType type;
  PhysicalKeyboardKey physical;
  LogicalKeyboardKey logical;
  // Empty for keys that type nothing and for key-up events.
  std::optional<std::u16string> character;
};

class SdlKeyMapping : public testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyMapping, MapsToPhysicalAndLogicalKeys) {
  const KeyCase& c = GetParam();
  const auto key = keyEventFromSdl(c.event, 42);
  // Stops the test here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->type, c.type);
  // Compared by name first so that a mismatch prints a readable key, which the next comparison may
  // not.
  EXPECT_EQ(key->physicalKey.debugName(), c.physical.debugName());
  EXPECT_EQ(key->physicalKey, c.physical);
  EXPECT_EQ(key->logicalKey, c.logical) << key->logicalKey.keyLabel();
  EXPECT_EQ(key->character, c.character);
  EXPECT_EQ(key->timeStamp, 42);
}

using P = PhysicalKeyboardKey;
using L = LogicalKeyboardKey;
constexpr auto down = SDL_KEYDOWN;
constexpr auto up = SDL_KEYUP;

// The rows pin how modifiers shape the character while both keys stay put: Shift alone turns "a"
// into "A", Caps Lock alone turns "z" into "Z", and both together cancel out to "z" again. Control
// leaves "c" as it is instead of giving a control code. A key-down whose SDL repeat flag is 1
// comes out as a repeat, not as a down.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeyMapping,
    testing::Values(
        KeyCase{"letter", sdlKey(down, SDL_SCANCODE_A, SDLK_a), KeyEventType::down, P::keyA, L::keyA, u"a"},
        KeyCase{"shiftedLetter", sdlKey(down, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), KeyEventType::down, P::keyA,
                L::keyA, u"A"},
        KeyCase{"capsLetter", sdlKey(down, SDL_SCANCODE_Z, SDLK_z, KMOD_CAPS), KeyEventType::down, P::keyZ, L::keyZ,
                u"Z"},
        KeyCase{"capsAndShift", sdlKey(down, SDL_SCANCODE_Z, SDLK_z, KMOD_CAPS | KMOD_RSHIFT), KeyEventType::down,
                P::keyZ, L::keyZ, u"z"},
        KeyCase{"shiftedDigit", sdlKey(down, SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT), KeyEventType::down, P::digit1,
                L::digit1, u"!"},
        KeyCase{"controlLetterKeepsItsCharacter", sdlKey(down, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), KeyEventType::down,
                P::keyC, L::keyC, u"c"},
        KeyCase{"arrow", sdlKey(down, SDL_SCANCODE_LEFT, SDLK_LEFT), KeyEventType::down, P::arrowLeft, L::arrowLeft,
                std::nullopt},
        KeyCase{"enter", sdlKey(down, SDL_SCANCODE_RETURN, SDLK_RETURN), KeyEventType::down, P::enter, L::enter, u"\r"},
        KeyCase{"escapeUp", sdlKey(up, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), KeyEventType::up, P::escape, L::escape,
                std::nullopt},
        KeyCase{"repeatedBackspace", sdlKey(down, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 1), KeyEventType::repeat,
                P::backspace, L::backspace, u"\b"},
        KeyCase{"numpadMultiply", sdlKey(down, SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NUM),
                KeyEventType::down, P::numpadMultiply, L::numpadMultiply, u"*"},
        KeyCase{"function", sdlKey(down, SDL_SCANCODE_F5, SDLK_F5, KMOD_LALT), KeyEventType::down, P::f5, L::f5,
                std::nullopt},
        KeyCase{"modifier", sdlKey(down, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL), KeyEventType::down,
                P::controlRight, L::controlRight, std::nullopt},
        KeyCase{"meta", sdlKey(up, SDL_SCANCODE_LGUI, SDLK_LGUI), KeyEventType::up, P::metaLeft, L::metaLeft,
                std::nullopt},
        // A French layout: the key at Q's place types "a".
        KeyCase{"otherLayout", sdlKey(down, SDL_SCANCODE_Q, SDLK_a), KeyEventType::down, P::keyQ, L::keyA, u"a"},
        KeyCase{"delete", sdlKey(down, SDL_SCANCODE_DELETE, SDLK_DELETE), KeyEventType::down, P::delete_, L::delete_,
                u"\x7f"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Anything but a key event converts to an empty optional. The usage codes carry the HID keyboard
// page, 7, in the upper half and the key's number in the lower, so 0x70004 is page 7, key 4.
TEST(SdlKeyMapping, NonKeyEventsAndLabels) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(keyEventFromSdl(motion, 0).has_value());
  EXPECT_EQ(L::keyA.keyLabel(), "A");
  EXPECT_EQ(L::arrowLeft.keyLabel(), "Arrow Left");
  EXPECT_EQ(P::keyA.debugName(), "Key A");
  EXPECT_EQ(P::keyA.usbHidUsage(), 0x70004u);
  EXPECT_EQ(P::digit0.usbHidUsage(), 0x70027u);
  EXPECT_EQ(P::shiftLeft.usbHidUsage(), 0x700e1u);
}

TEST(SdlKeyMapping, TypedTextAltGraphAndDeadKeys) {
  // The text SDL reported after the key is its character.
  const auto at = keyEventFromSdl(sdlKey(down, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), 0, SdlKeyContext{u"@"});
  // With right Alt held, Q's own keycode would suggest "q"; the context's text wins over it.
  EXPECT_EQ(at->character, std::optional<std::u16string>(u"@"));
  // Mode switch, or right Alt where the layout makes it the third-level shift.
  EXPECT_EQ(keyEventFromSdl(sdlKey(down, SDL_SCANCODE_RALT, SDLK_MODE), 0)->logicalKey, L::altGraph);
  // The same SDL event gives two logical keys: the context's second field being true makes it
  // altGraph, and the default context leaves it altRight.
  EXPECT_EQ(
      keyEventFromSdl(sdlKey(down, SDL_SCANCODE_RALT, SDLK_RALT), 0, SdlKeyContext{std::nullopt, true})->logicalKey,
      L::altGraph);
  EXPECT_EQ(keyEventFromSdl(sdlKey(down, SDL_SCANCODE_RALT, SDLK_RALT), 0)->logicalKey, L::altRight);
  EXPECT_EQ(L::altGraph.keyLabel(), "Alt Graph");
  // A dead key (X11 gives it the combining mark) types nothing itself.
  const auto dead = keyEventFromSdl(sdlKey(down, SDL_SCANCODE_EQUALS, 0x301), 0);
  // The logical key is made straight from the keycode, here the combining acute accent U+0301.
  EXPECT_EQ(dead->logicalKey, L(0x301));
  EXPECT_EQ(dead->character, std::nullopt);
}

// Members are set up in declaration order, so the keyboard is looked up after the engine's scope
// is entered. They are torn down in reverse, which ends the scope before the engine it refers to.
class Keyboard : public testing::Test {
 protected:
  Engine engine{{}, ClockMode::fake};
  Engine::Scope scope{engine};
  HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  std::vector<std::string> seen;

  // Adds a handler that logs each event and returns claims as its verdict. The lambda keeps the
  // bare pointer, so who must outlive it; the tests pass string literals.
  void record(const char* who, bool claims) {
    keyboard.addHandler([this, who, claims](const KeyEvent& e) {
      const char* kind = e.type == KeyEventType::down ? "down" : e.type == KeyEventType::up ? "up" : "repeat";
      seen.push_back(std::string(who) + " " + kind + " " + e.logicalKey.keyLabel() + (e.synthesized ? " synth" : ""));
      return claims;
    });
  }
};

// The modifier bits of each SDL event are taken as the truth. Shift is set on the first event
// though no Shift key-down arrived, so a synthesized one is sent ahead of A; the third event lacks
// the bit, so a synthesized Shift up goes ahead of A's up.
TEST_F(Keyboard, ModifierStateFollowsTheSdlEventAndHandlersRunInOrder) {
  record("first", false);
  record("second", true);
  // Shift went down while another window had the focus.
  EXPECT_TRUE(dispatchSdlKeyEvent(keyboard, sdlKey(down, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT | KMOD_CAPS), 1));
  EXPECT_TRUE(keyboard.isShiftPressed());
  EXPECT_FALSE(keyboard.isControlPressed());
  EXPECT_EQ(keyboard.physicalKeysPressed(), (std::set<P>{P::keyA, P::shiftLeft}));
  // Caps Lock is reported as a lock mode, not as a pressed key, so the set above holds just A and
  // left Shift.
  EXPECT_EQ(keyboard.lockModesEnabled(), (std::set<KeyboardLockMode>{KeyboardLockMode::capsLock}));
  EXPECT_EQ(keyboard.lookUpLayout(P::keyA), L::keyA);
  // A second down without an up is a repeat.
  dispatchSdlKeyEvent(keyboard, sdlKey(down, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), 2);
  // The modifier argument of 0 is what releases Shift here; without it Shift would stay in the
  // pressed set checked next.
  dispatchSdlKeyEvent(keyboard, sdlKey(up, SDL_SCANCODE_A, SDLK_a, 0), 3);
  EXPECT_TRUE(keyboard.pressed().empty());
  // An up of a key that is not down reaches nobody.
  EXPECT_FALSE(dispatchSdlKeyEvent(keyboard, sdlKey(up, SDL_SCANCODE_B, SDLK_b, 0), 4));
  // Five events reach two handlers each, giving ten entries; the up of B adds none.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"first down Shift Left synth", "second down Shift Left synth", "first down A",
                                      "second down A", "first repeat A", "second repeat A", "first up Shift Left synth",
                                      "second up Shift Left synth", "first up A", "second up A"}));
}

// The ordinary handler and the key message handler push into one list, so two dispatches leave
// four serials, paired as 0 with 1 and 2 with 3.
TEST_F(Keyboard, EveryDispatchedEventHasItsOwnSerial) {
  std::vector<std::uint64_t> serials;
  keyboard.addHandler([&](const KeyEvent& e) {
    serials.push_back(e.serial);
    return false;
  });
  keyboard.setKeyMessageHandler([&](const KeyEvent& e) {
    serials.push_back(e.serial);
    return false;
  });
  // The event is built without a serial, yet the handlers must see one that is not 0.
  keyboard.dispatchKeyEvent({KeyEventType::down, P::keyA, L::keyA, u"a", 0, false});
  keyboard.dispatchKeyEvent({KeyEventType::up, P::keyA, L::keyA, std::nullopt, 0, false});
  ASSERT_EQ(serials.size(), 4u);
  EXPECT_NE(serials[0], 0u);
  EXPECT_EQ(serials[0], serials[1]) << "handlers and the focus path see the same event";
  EXPECT_NE(serials[1], serials[2]);
  EXPECT_EQ(serials[2], serials[3]);
}

TEST_F(Keyboard, KeyMessageHandlerRunsAfterHandlersAndDeliveryCanWaitATurn) {
  record("handler", false);
  keyboard.setKeyMessageHandler([this](const KeyEvent& e) {
    seen.push_back("focus " + e.logicalKey.keyLabel());
    // Claims the press of Tab but not its release, which is why the last dispatch of this test
    // returns false.
    return e.logicalKey == L::tab && e.type == KeyEventType::down;
  });
  const KeyEvent tab{KeyEventType::down, P::tab, L::tab, u"\t", 0, false};
  auto handled = keyboard.dispatchKeyEventNextTurn(tab);
  // Nothing may be delivered during the call itself; the event waits until the loop runs.
  EXPECT_TRUE(seen.empty());
  engine.loop().runUntilIdle();
  ASSERT_TRUE(handled.isComplete());
  // The plain handler returned false, so this true comes from the key message handler.
  EXPECT_TRUE(handled.get());
  EXPECT_EQ(seen, (std::vector<std::string>{"handler down Tab", "focus Tab"}));
  EXPECT_FALSE(keyboard.dispatchKeyEvent({KeyEventType::up, P::tab, L::tab, std::nullopt, 1, false}));
}

}  // namespace
}  // namespace tk
