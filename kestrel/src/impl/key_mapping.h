// The one mapping from the toolkit's key events to SWT's key events: the
// character, key code and state mask of a KeyDown (54) or KeyUp (55).
//
//   VEvent ev = key_mapping::mapNewKeyEventToSwt(event);  // sets those three
//
// A key-up reports the character of the latest down or repeat of the same
// physical key, so the per-engine memory of typed characters lives here.
// Control is this platform's shortcut modifier and reports SWT.CTRL; the
// Super key reports SWT.COMMAND.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "kestrel/src/gen/models.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

namespace swt {
inline constexpr std::int64_t kCr = 13;
inline constexpr std::int64_t kBs = 8;
inline constexpr std::int64_t kTab = 9;
inline constexpr std::int64_t kEsc = 27;
inline constexpr std::int64_t kDel = 127;
inline constexpr std::int64_t kArrowUp = 0x1000001;
inline constexpr std::int64_t kArrowDown = 0x1000002;
inline constexpr std::int64_t kArrowLeft = 0x1000003;
inline constexpr std::int64_t kArrowRight = 0x1000004;
inline constexpr std::int64_t kPageUp = 0x1000005;
inline constexpr std::int64_t kPageDown = 0x1000006;
inline constexpr std::int64_t kHome = 0x1000007;
inline constexpr std::int64_t kEnd = 0x1000008;
inline constexpr std::int64_t kInsert = 0x1000009;
inline constexpr std::int64_t kF1 = 0x100000A;
inline constexpr std::int64_t kF10 = 0x1000013;
inline constexpr std::int64_t kKeypadMultiply = 0x100002A;
inline constexpr std::int64_t kKeypad0 = 0x1000030;
inline constexpr std::int64_t kKeypadCr = 0x1000050;
}  // namespace swt

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool operator==(const KeyModifiers&) const = default;

  // The keyboard's modifiers now.
  static KeyModifiers now();
  // The modifiers to report with the event: AltGr hides Control and Alt;
  // a synthesized event does not look at the raw pressed keys.
  static KeyModifiers of(const tk::KeyEvent& event);
};

namespace key_mapping {

VEvent mapNewKeyEventToSwt(const tk::KeyEvent& event);

// The SWT modifier bit of a modifier key, else 0.
std::int64_t modifierBit(tk::LogicalKeyboardKey key);
// (character, keyCode) of a logical key typing the given text.
std::pair<std::int64_t, std::int64_t> mapLogicalKey(tk::LogicalKeyboardKey key,
                                                    const std::optional<std::u16string>& text);
// The event's character; remembers it per physical key for the key-up.
std::optional<std::u16string> characterOf(const tk::KeyEvent& event);

// Set only while a key held during a menu opening is replayed: mapping
// then reports these modifiers instead of the live ones.
std::optional<KeyModifiers>& heldKeyModifiers();

}  // namespace key_mapping

}  // namespace kestrel
