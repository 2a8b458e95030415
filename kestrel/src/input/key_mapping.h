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

#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/models/models.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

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
