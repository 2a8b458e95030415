/*
 * Translates SDL key events into key events and feeds them to the keyboard state. The physical key
 * is derived from the scancode alone, while the logical key prefers the key code and falls back to
 * the scancode. The character is worked out last because it depends on the logical key.
 * dispatchSdlKeyEvent also compares the modifier bits of the event with the keys the keyboard
 * believes are pressed, and corrects the differences before the event itself goes out.
 */
#include "toolkit/services/sdl_keyboard.h"

#include <array>

namespace tk {

namespace {

// Combined by OR with a scancode to form a full usage: SDL_SCANCODE_A is 4, so key A becomes
// 0x70004.
constexpr std::uint64_t kHidPage = 0x70000;
// Keys outside the HID range and layouts' keys without a known meaning.
constexpr std::uint64_t kSdlPhysicalPlane = 0x5'0000'0000;
// Lies above the Unicode range, so an SDL code stored here cannot be mistaken for a character.
constexpr std::uint64_t kSdlLogicalPlane = 0x6'0000'0000;

struct ModifierKey {
  SDL_Keymod bit;
  PhysicalKeyboardKey physical;
  LogicalKeyboardKey logical;
};

// Links each SDL modifier bit to the key that sets it. Left and right have separate bits, so each
// side is tracked by itself.
const std::array<ModifierKey, 8> kModifiers = {{
    {KMOD_LSHIFT, PhysicalKeyboardKey::shiftLeft, LogicalKeyboardKey::shiftLeft},
    {KMOD_RSHIFT, PhysicalKeyboardKey::shiftRight, LogicalKeyboardKey::shiftRight},
    {KMOD_LCTRL, PhysicalKeyboardKey::controlLeft, LogicalKeyboardKey::controlLeft},
    {KMOD_RCTRL, PhysicalKeyboardKey::controlRight, LogicalKeyboardKey::controlRight},
    {KMOD_LALT, PhysicalKeyboardKey::altLeft, LogicalKeyboardKey::altLeft},
    {KMOD_RALT, PhysicalKeyboardKey::altRight, LogicalKeyboardKey::altRight},
    {KMOD_LGUI, PhysicalKeyboardKey::metaLeft, LogicalKeyboardKey::metaLeft},
    {KMOD_RGUI, PhysicalKeyboardKey::metaRight, LogicalKeyboardKey::metaRight},
}};

// Dead keys: X11 layouts give them the combining mark as key code.
bool isDeadKey(LogicalKeyboardKey logical) { return logical.keyId() >= 0x300 && logical.keyId() <= 0x36F; }

// Gives the character for a key when SDL supplied no text. Named keys use their table character
// whatever the modifiers are; keys with a character id follow Shift and Caps Lock by US rules.
std::optional<std::u16string> characterOf(LogicalKeyboardKey logical, Uint16 mod) {
  const std::uint64_t id = logical.keyId();
  if (isDeadKey(logical) || logical == LogicalKeyboardKey::altGraph) return std::nullopt;
  if (id >= LogicalKeyboardKey::kUnicodePlaneEnd) {
    const auto base = baseCharacterOf(logical);
    if (!base) return std::nullopt;
    return std::u16string(1, *base);
  }
  if (id > 0xFFFF) {
    const auto cp = static_cast<char32_t>(id - 0x10000);
    return std::u16string{static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
  }
  auto c = static_cast<char16_t>(id);
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  if (c >= u'a' && c <= u'z') {
    // Shift and Caps Lock cancel each other for letters: either one alone gives 'A', both together
    // give 'a'. Other characters ignore Caps Lock.
    if (shift != caps) c = usShiftedCharacter(c);
  } else if (shift) {
    c = usShiftedCharacter(c);
  }
  return std::u16string(1, c);
}

}  // namespace

PhysicalKeyboardKey physicalKeyFromSdl(SDL_Scancode scancode) {
  const auto code = static_cast<std::uint64_t>(scancode);
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_RGUI) return PhysicalKeyboardKey(kHidPage | code);
  return PhysicalKeyboardKey(kSdlPhysicalPlane | code);
}

LogicalKeyboardKey logicalKeyFromSdl(SDL_Keycode keycode, SDL_Scancode scancode, bool rightAltIsAltGraph) {
  // This must come before the scancode lookups, which would otherwise report the key as the
  // ordinary right Alt.
  if (keycode == SDLK_MODE || (rightAltIsAltGraph && scancode == SDL_SCANCODE_RALT))
    return LogicalKeyboardKey::altGraph;
  const auto fromScancode = [](std::uint64_t code) {
    if (const auto named = usLogicalKeyOf(PhysicalKeyboardKey(kHidPage | code))) return *named;
    return LogicalKeyboardKey(kSdlLogicalPlane | code);
  };
  if (keycode == SDLK_UNKNOWN) return fromScancode(static_cast<std::uint64_t>(scancode));
  // SDL marks keys without a character by setting this bit over the scancode: SDLK_LEFT is
  // 0x40000050, so the code is 0x50 and the usage 0x70050.
  if ((keycode & SDLK_SCANCODE_MASK) != 0)
    return fromScancode(static_cast<std::uint64_t>(keycode & ~SDLK_SCANCODE_MASK));
  switch (keycode) {
    case SDLK_BACKSPACE:
    case SDLK_TAB:
    case SDLK_RETURN:
    case SDLK_ESCAPE:
    case SDLK_DELETE:
      // These keys have control codes as key codes, and are moved above the Unicode range to be
      // named keys: SDLK_RETURN, 13, becomes 0x10000000D.
      return LogicalKeyboardKey(LogicalKeyboardKey::kUnicodePlaneEnd + static_cast<std::uint64_t>(keycode));
    default: break;
  }
  if (keycode < 0x20) return fromScancode(static_cast<std::uint64_t>(scancode));
  return LogicalKeyboardKey(static_cast<std::uint64_t>(keycode));
}

std::optional<KeyEvent> keyEventFromSdl(const SDL_Event& event, Micros timeStamp, const SdlKeyContext& context) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return std::nullopt;
  const SDL_Keysym& sym = event.key.keysym;
  // An event is dropped only when both codes are unknown; one of them is enough to identify a key.
  if (sym.scancode == SDL_SCANCODE_UNKNOWN && sym.sym == SDLK_UNKNOWN) return std::nullopt;
  KeyEvent key;
  key.type = event.type == SDL_KEYUP ? KeyEventType::up
             : event.key.repeat != 0 ? KeyEventType::repeat
                                     : KeyEventType::down;
  key.physicalKey = physicalKeyFromSdl(sym.scancode);
  key.logicalKey = logicalKeyFromSdl(sym.sym, sym.scancode, context.rightAltIsAltGraph);
  if (key.type != KeyEventType::up) {
    // Typed text wins because it reflects the real layout and input method; empty text counts as
    // none. A key-up carries no character.
    key.character = context.typed && !context.typed->empty() ? context.typed : characterOf(key.logicalKey, sym.mod);
  }
  key.timeStamp = timeStamp;
  return key;
}

bool dispatchSdlKeyEvent(HardwareKeyboard& keyboard, const SDL_Event& event, Micros timeStamp,
                         const SdlKeyContext& context) {
  const auto key = keyEventFromSdl(event, timeStamp, context);
  if (!key) return false;
  const Uint16 mod = event.key.keysym.mod;
  for (const ModifierKey& m : kModifiers) {
    // The event's own key is left out because SDL's modifier state already includes it. A left
    // Shift press would otherwise produce a synthesized down just before the real one.
    if (m.physical == key->physicalKey) continue;
    // Right Alt held as AltGr is already known under that name.
    if (m.physical == PhysicalKeyboardKey::altRight && context.rightAltIsAltGraph) continue;
    const bool held = (mod & m.bit) != 0;
    const bool known = keyboard.pressed().count(m.physical) != 0;
    // Only a mismatch needs an event. If left Ctrl was released while another window had focus,
    // known is true and held is false, so an up is sent.
    if (held == known) continue;
    KeyEvent sync{held ? KeyEventType::down : KeyEventType::up, m.physical, m.logical, std::nullopt, timeStamp, true};
    keyboard.dispatchKeyEvent(sync);
  }
  std::set<KeyboardLockMode> locks;
  if (mod & KMOD_CAPS) locks.insert(KeyboardLockMode::capsLock);
  if (mod & KMOD_NUM) locks.insert(KeyboardLockMode::numLock);
  if (mod & KMOD_SCROLL) locks.insert(KeyboardLockMode::scrollLock);
  const bool handled = keyboard.dispatchKeyEvent(*key);
  keyboard.setLockModes(std::move(locks));
  return handled;
}

}  // namespace tk
