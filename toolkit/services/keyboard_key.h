// Keyboard keys. A physical key is a place on the keyboard, named by its USB
// HID usage (page 7); a logical key is the meaning of the key in the current
// layout: printable keys by their (lowercase) character, other keys by ids
// above the Unicode range. Both know the named keys of keyboard_keys.def.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tk {

class PhysicalKeyboardKey {
 public:
  constexpr explicit PhysicalKeyboardKey(std::uint64_t usbHidUsage) : usbHidUsage_(usbHidUsage) {}
  constexpr std::uint64_t usbHidUsage() const { return usbHidUsage_; }
  // "Key A", "Arrow Left"; a usage that has no name shows as hex.
  std::string debugName() const;
  constexpr auto operator<=>(const PhysicalKeyboardKey&) const = default;

#define KEY(name, hid, logical, label, ch) static const PhysicalKeyboardKey name;
#include "toolkit/services/keyboard_keys.def"
#undef KEY

 private:
  std::uint64_t usbHidUsage_;
};

#define KEY(name, hid, logical, label, ch) inline constexpr PhysicalKeyboardKey PhysicalKeyboardKey::name{hid};
#include "toolkit/services/keyboard_keys.def"
#undef KEY

class LogicalKeyboardKey {
 public:
  static constexpr std::uint64_t kUnicodePlaneEnd = 0x1'0000'0000;

  constexpr explicit LogicalKeyboardKey(std::uint64_t keyId) : keyId_(keyId) {}
  constexpr std::uint64_t keyId() const { return keyId_; }
  // What a key cap shows: "A" for key a, "Arrow Left", "Enter".
  std::string keyLabel() const;
  std::string debugName() const { return keyLabel(); }
  constexpr auto operator<=>(const LogicalKeyboardKey&) const = default;

#define KEY(name, hid, logical, label, ch) static const LogicalKeyboardKey name;
#include "toolkit/services/keyboard_keys.def"
#undef KEY
  // The layout's third-level shift; it has no place of its own (right Alt
  // takes the role in layouts that ask for it).
  static const LogicalKeyboardKey altGraph;

 private:
  std::uint64_t keyId_;
};

inline constexpr LogicalKeyboardKey LogicalKeyboardKey::altGraph{0x200000108};

#define KEY(name, hid, logical, label, ch) inline constexpr LogicalKeyboardKey LogicalKeyboardKey::name{logical};
#include "toolkit/services/keyboard_keys.def"
#undef KEY

// The named logical key of a physical key in a US layout, if it has one.
std::optional<LogicalKeyboardKey> usLogicalKeyOf(PhysicalKeyboardKey key);
// The character a named key types without modifiers (Enter gives U+000D).
std::optional<char16_t> baseCharacterOf(LogicalKeyboardKey key);
// The character of a printable key in a US layout with Shift held.
char16_t usShiftedCharacter(char16_t c);

}  // namespace tk

template <>
struct std::hash<tk::PhysicalKeyboardKey> {
  std::size_t operator()(const tk::PhysicalKeyboardKey& k) const noexcept {
    return std::hash<std::uint64_t>()(k.usbHidUsage());
  }
};
template <>
struct std::hash<tk::LogicalKeyboardKey> {
  std::size_t operator()(const tk::LogicalKeyboardKey& k) const noexcept {
    return std::hash<std::uint64_t>()(k.keyId());
  }
};
