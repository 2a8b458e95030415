/*
 * Expands keyboard_keys.def into one constant array and answers questions about keys from it.
 * Lookups scan the array from the start, by USB usage for physical keys and by logical id for
 * logical ones. An id that the array lacks falls back to its own character or to hex, or to an
 * absent result.
 */
#include "toolkit/services/keyboard_key.h"

#include <cstdio>
#include <string_view>

#include "toolkit/foundation/utf.h"

namespace tk {

namespace {

struct KeyInfo {
  std::uint64_t hid;
  std::uint64_t logical;
  const char* label;
  char16_t character;
};

constexpr KeyInfo kKeys[] = {
#define KEY(name, hid, logical, label, ch) {hid, logical, label, ch},
#include "toolkit/services/keyboard_keys.def"
#undef KEY
};

const KeyInfo* byHid(std::uint64_t hid) {
  for (const KeyInfo& k : kKeys) {
    if (k.hid == hid) return &k;
  }
  return nullptr;
}

// The first match wins, so if two entries share a logical id, their order in the .def file
// decides.
const KeyInfo* byLogical(std::uint64_t id) {
  for (const KeyInfo& k : kKeys) {
    if (k.logical == id) return &k;
  }
  return nullptr;
}

std::string hex(const char* prefix, std::uint64_t value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s0x%llx", prefix, static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace

std::string PhysicalKeyboardKey::debugName() const {
  const KeyInfo* k = byHid(usbHidUsage_);
  if (k == nullptr) return hex("Key with ID ", usbHidUsage_);
  // Letters and digits are named after the key, not the character.
  if (k->logical < 0x80 && ((k->logical >= 'a' && k->logical <= 'z'))) return std::string("Key ") + k->label;
  if (k->logical >= '0' && k->logical <= '9') return std::string("Digit ") + k->label;
  return k->label;
}

std::string LogicalKeyboardKey::keyLabel() const {
  // The table goes first so that key a shows its label and not the bare character of its id.
  if (const KeyInfo* k = byLogical(keyId_)) return k->label;
  if (*this == altGraph) return "Alt Graph";
  if (keyId_ < kUnicodePlaneEnd && keyId_ >= 0x20) {
    const auto cp = static_cast<char32_t>(keyId_);
    std::u16string units;
    // Code points above U+FFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
    return utf16ToUtf8(units);
  }
  return hex("Key with ID ", keyId_);
}

std::optional<LogicalKeyboardKey> usLogicalKeyOf(PhysicalKeyboardKey key) {
  if (const KeyInfo* k = byHid(key.usbHidUsage())) return LogicalKeyboardKey(k->logical);
  return std::nullopt;
}

std::optional<char16_t> baseCharacterOf(LogicalKeyboardKey key) {
  const KeyInfo* k = byLogical(key.keyId());
  if (k == nullptr || k->character == 0) return std::nullopt;
  return k->character;
}

char16_t usShiftedCharacter(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  // The two strings pair up by position and must stay equally long: '1' at index 0 gives '!'.
  constexpr std::u16string_view plain = u"1234567890,./;=-[]\\'`";
  constexpr std::u16string_view shifted = u"!@#$%^&*()<>?:+_{}|\"~";
  const auto at = plain.find(c);
  return at == std::u16string_view::npos ? c : shifted[at];
}

}  // namespace tk
