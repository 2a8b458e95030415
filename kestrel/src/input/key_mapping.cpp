#include "kestrel/src/input/key_mapping.h"

#include <unicode/uchar.h>

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

struct KeyMappingState {
  std::unordered_map<PhysicalKeyboardKey, std::optional<std::u16string>> pressedCharacters;
  std::optional<KeyModifiers> heldKeyModifiers;
};

KeyMappingState& mappingState() { return tk::EngineContext::current().get<KeyMappingState>(); }

struct FixedKey {
  LogicalKeyboardKey key;
  std::int64_t character;
  std::int64_t keyCode;
};

// Keys whose codes do not depend on what they type, in table order.
constexpr FixedKey kFixedKeys[] = {
    {LogicalKeyboardKey::enter, swt::kCr, swt::kCr},     {LogicalKeyboardKey::numpadEnter, swt::kCr, swt::kKeypadCr},
    {LogicalKeyboardKey::escape, swt::kEsc, swt::kEsc},  {LogicalKeyboardKey::backspace, swt::kBs, swt::kBs},
    {LogicalKeyboardKey::delete_, swt::kDel, swt::kDel}, {LogicalKeyboardKey::tab, swt::kTab, swt::kTab},
    {LogicalKeyboardKey::arrowUp, 0, swt::kArrowUp},     {LogicalKeyboardKey::arrowDown, 0, swt::kArrowDown},
    {LogicalKeyboardKey::arrowLeft, 0, swt::kArrowLeft}, {LogicalKeyboardKey::arrowRight, 0, swt::kArrowRight},
    {LogicalKeyboardKey::home, 0, swt::kHome},           {LogicalKeyboardKey::end, 0, swt::kEnd},
    {LogicalKeyboardKey::pageUp, 0, swt::kPageUp},       {LogicalKeyboardKey::pageDown, 0, swt::kPageDown},
    {LogicalKeyboardKey::insert, 0, swt::kInsert},
};

constexpr FixedKey kNumpadOperators[] = {
    {LogicalKeyboardKey::numpadMultiply, '*', swt::kKeypadMultiply},
    {LogicalKeyboardKey::numpadAdd, '+', 0x100002B},
    {LogicalKeyboardKey::numpadSubtract, '-', 0x100002D},
    {LogicalKeyboardKey::numpadDecimal, '.', 0x100002E},
    {LogicalKeyboardKey::numpadDivide, '/', 0x100002F},
};

bool isOneOf(LogicalKeyboardKey key, LogicalKeyboardKey a, LogicalKeyboardKey b) { return key == a || key == b; }

}  // namespace

KeyModifiers KeyModifiers::now() {
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  return {keyboard.isControlPressed(), keyboard.isShiftPressed(), keyboard.isAltPressed(), keyboard.isMetaPressed()};
}

KeyModifiers KeyModifiers::of(const tk::KeyEvent& event) {
  const KeyModifiers live = now();
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  std::set<PhysicalKeyboardKey> raw;
  if (!event.synthesized) raw = keyboard.physicalKeysPressed();
  const auto rawHas = [&](PhysicalKeyboardKey a, PhysicalKeyboardKey b) {
    return raw.count(a) != 0 || raw.count(b) != 0;
  };
  const bool altGraph = keyboard.isAltGraphPressed();
  KeyModifiers m;
  m.control =
      !altGraph && (live.control || rawHas(PhysicalKeyboardKey::controlLeft, PhysicalKeyboardKey::controlRight));
  m.shift = live.shift || rawHas(PhysicalKeyboardKey::shiftLeft, PhysicalKeyboardKey::shiftRight);
  m.alt = !altGraph && (live.alt || rawHas(PhysicalKeyboardKey::altLeft, PhysicalKeyboardKey::altRight));
  m.meta = live.meta || rawHas(PhysicalKeyboardKey::metaLeft, PhysicalKeyboardKey::metaRight);
  return m;
}

namespace key_mapping {

std::optional<KeyModifiers>& heldKeyModifiers() { return mappingState().heldKeyModifiers; }

std::int64_t modifierBit(LogicalKeyboardKey key) {
  if (isOneOf(key, LogicalKeyboardKey::shiftLeft, LogicalKeyboardKey::shiftRight)) return swt::kShift;
  if (isOneOf(key, LogicalKeyboardKey::controlLeft, LogicalKeyboardKey::controlRight)) return swt::kCtrl;
  if (isOneOf(key, LogicalKeyboardKey::altLeft, LogicalKeyboardKey::altRight)) return swt::kAlt;
  if (isOneOf(key, LogicalKeyboardKey::metaLeft, LogicalKeyboardKey::metaRight)) return swt::kCommand;
  return 0;
}

std::pair<std::int64_t, std::int64_t> mapLogicalKey(LogicalKeyboardKey key, const std::optional<std::u16string>& text) {
  for (const FixedKey& k : kFixedKeys) {
    if (k.key == key) return {k.character, k.keyCode};
  }
  if (const std::int64_t bit = modifierBit(key); bit != 0) return {0, bit};
  const std::uint64_t id = key.keyId();
  if (id >= LogicalKeyboardKey::f1.keyId() && id <= LogicalKeyboardKey::f12.keyId()) {
    return {0, swt::kF1 + static_cast<std::int64_t>(id - LogicalKeyboardKey::f1.keyId())};
  }
  if (id >= LogicalKeyboardKey::numpad0.keyId() && id <= LogicalKeyboardKey::numpad9.keyId()) {
    const auto digit = static_cast<std::int64_t>(id - LogicalKeyboardKey::numpad0.keyId());
    return {'0' + digit, swt::kKeypad0 + digit};
  }
  for (const FixedKey& k : kNumpadOperators) {
    if (k.key == key) return {k.character, k.keyCode};
  }
  // A printable key's label is its character: one code unit in the BMP.
  if (id < 0x10000) {
    const auto keyCode = static_cast<std::int64_t>(u_tolower(static_cast<UChar32>(id)) & 0xFFFF);
    const std::int64_t character = text && !text->empty() ? static_cast<std::int64_t>((*text)[0]) : keyCode;
    return {character, keyCode};
  }
  return {0, 0};
}

std::optional<std::u16string> characterOf(const tk::KeyEvent& event) {
  auto& pressed = mappingState().pressedCharacters;
  if (event.type == tk::KeyEventType::up) {
    const auto it = pressed.find(event.physicalKey);
    return it == pressed.end() ? std::nullopt : it->second;
  }
  if (!event.character) {
    pressed.erase(event.physicalKey);
  } else {
    pressed[event.physicalKey] = event.character;
  }
  return event.character;
}

VEvent mapNewKeyEventToSwt(const tk::KeyEvent& event) {
  const std::optional<std::u16string> text = characterOf(event);
  const auto [character, keyCode] = mapLogicalKey(event.logicalKey, text);
  const KeyModifiers m = heldKeyModifiers().value_or(KeyModifiers::of(event));
  std::int64_t stateMask = 0;
  if (m.control) stateMask |= swt::kCtrl;
  if (m.shift) stateMask |= swt::kShift;
  if (m.alt) stateMask |= swt::kAlt;
  if (m.meta) stateMask |= swt::kCommand;
  // A modifier's own bit shows on its release only.
  if (const std::int64_t bit = modifierBit(event.logicalKey); bit != 0) {
    if (event.type == tk::KeyEventType::up) {
      stateMask |= bit;
    } else {
      stateMask &= ~bit;
    }
  }
  VEvent ev;
  ev.character = character;
  ev.keyCode = keyCode;
  ev.stateMask = stateMask;
  return ev;
}

}  // namespace key_mapping

}  // namespace kestrel
