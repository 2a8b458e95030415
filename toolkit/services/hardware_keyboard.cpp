/*
 * Turns incoming key events into held-key and lock state and passes them to the registered
 * handlers, then to the key-message handler. dispatchKeyEvent is the full route and calls
 * handleKeyEvent, which updates the state before any handler runs, so a handler asking for
 * modifiers sees the current event counted. The key and modifier queries all read one map from
 * physical to logical key.
 */
#include "toolkit/services/hardware_keyboard.h"

#include <algorithm>
#include <exception>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

namespace tk {

namespace {

bool guarded(const HardwareKeyboard::KeyEventCallback& callback, const KeyEvent& event) {
  // A handler that throws a standard exception counts as not having claimed the event, and the
  // handlers after it still run.
  try {
    return callback(event);
  } catch (const std::exception& e) {
    logLine(std::string("[keyboard] key handler failed: ") + e.what());
    return false;
  }
}

void toggle(std::set<KeyboardLockMode>& modes, KeyboardLockMode mode) {
  // An erase count of zero means the mode was off, so it is switched on.
  if (!modes.erase(mode)) modes.insert(mode);
}

}  // namespace

HardwareKeyboard& HardwareKeyboard::instance() { return EngineContext::current().get<HardwareKeyboard>(); }

HardwareKeyboard::HandlerId HardwareKeyboard::addHandler(KeyEventCallback handler) {
  const HandlerId id = nextId_++;
  handlers_.push_back({id, std::move(handler)});
  return id;
}

void HardwareKeyboard::removeHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

bool HardwareKeyboard::handleKeyEvent(const KeyEvent& given) {
  KeyEvent event = given;
  // Zero means not yet numbered; an event numbered by dispatchKeyEvent keeps its serial here.
  if (event.serial == 0) event.serial = nextSerial_++;
  const bool wasDown = pressed_.count(event.physicalKey) != 0;
  if (event.type == KeyEventType::up) {
    if (!wasDown) return false;
    pressed_.erase(event.physicalKey);
  } else {
    // Two downs without an up between them become a down and a repeat, so holding a lock key
    // toggles its mode once.
    if (event.type == KeyEventType::down && wasDown) event.type = KeyEventType::repeat;
    pressed_.insert_or_assign(event.physicalKey, event.logicalKey);
    if (event.type == KeyEventType::down) {
      if (event.logicalKey == LogicalKeyboardKey::capsLock) toggle(lockModes_, KeyboardLockMode::capsLock);
      if (event.logicalKey == LogicalKeyboardKey::numLock) toggle(lockModes_, KeyboardLockMode::numLock);
      if (event.logicalKey == LogicalKeyboardKey::scrollLock) toggle(lockModes_, KeyboardLockMode::scrollLock);
    }
  }
  // Handlers may add or remove others while running. The copy keeps the loop valid, and the check
  // below skips one removed by an earlier handler; one added now waits for the next event.
  const std::vector<Handler> snapshot = handlers_;
  bool handled = false;
  for (const Handler& h : snapshot) {
    const bool stillThere =
        std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& x) { return x.id == h.id; });
    if (stillThere && guarded(h.callback, event)) handled = true;
  }
  return handled;
}

bool HardwareKeyboard::handleKeyMessage(const KeyEvent& event) {
  return keyMessageHandler_ && guarded(keyMessageHandler_, event);
}

bool HardwareKeyboard::dispatchKeyEvent(const KeyEvent& given) {
  // Checked before the state changes, because handleKeyEvent's false does not tell a stray up from
  // an unclaimed one, and a stray up must not reach the key-message handler.
  if (given.type == KeyEventType::up && pressed_.count(given.physicalKey) == 0) return false;
  KeyEvent event = given;
  if (event.serial == 0) event.serial = nextSerial_++;
  const bool byHandlers = handleKeyEvent(event);
  // Set before the key-message handler runs, so it can already read the answer. Ups and
  // synthesized events leave the last value alone.
  if (event.type != KeyEventType::up && !event.synthesized) lastDownTaken_ = byHandlers;
  // Called even when a handler has claimed the event, since a claim does not stop delivery.
  const bool byMessage = handleKeyMessage(event);
  return byHandlers || byMessage;
}

Future<bool> HardwareKeyboard::dispatchKeyEventNextTurn(KeyEvent event) {
  Completer<bool> done;
  // The pressed keys change only when the queued call runs, so state read before then does not
  // include this event.
  Loop::current().nextTurn([this, event, done]() mutable { done.complete(dispatchKeyEvent(event)); });
  return done.future();
}

std::set<PhysicalKeyboardKey> HardwareKeyboard::physicalKeysPressed() const {
  std::set<PhysicalKeyboardKey> keys;
  for (const auto& [physical, logical] : pressed_) keys.insert(physical);
  return keys;
}

std::set<LogicalKeyboardKey> HardwareKeyboard::logicalKeysPressed() const {
  std::set<LogicalKeyboardKey> keys;
  // Two physical keys with the same logical meaning appear once.
  for (const auto& [physical, logical] : pressed_) keys.insert(logical);
  return keys;
}

// Knows the mapping only for keys held down now, not for the whole layout.
std::optional<LogicalKeyboardKey> HardwareKeyboard::lookUpLayout(PhysicalKeyboardKey key) const {
  const auto it = pressed_.find(key);
  if (it == pressed_.end()) return std::nullopt;
  return it->second;
}

bool HardwareKeyboard::isLogicalKeyPressed(LogicalKeyboardKey key) const {
  return std::any_of(pressed_.begin(), pressed_.end(), [key](const auto& p) { return p.second == key; });
}

bool HardwareKeyboard::anyPressed(LogicalKeyboardKey left, LogicalKeyboardKey right) const {
  return isLogicalKeyPressed(left) || isLogicalKeyPressed(right);
}

bool HardwareKeyboard::isShiftPressed() const {
  return anyPressed(LogicalKeyboardKey::shiftLeft, LogicalKeyboardKey::shiftRight);
}
bool HardwareKeyboard::isControlPressed() const {
  return anyPressed(LogicalKeyboardKey::controlLeft, LogicalKeyboardKey::controlRight);
}
bool HardwareKeyboard::isAltPressed() const {
  return anyPressed(LogicalKeyboardKey::altLeft, LogicalKeyboardKey::altRight);
}
bool HardwareKeyboard::isMetaPressed() const {
  return anyPressed(LogicalKeyboardKey::metaLeft, LogicalKeyboardKey::metaRight);
}

}  // namespace tk
