// The hardware keyboard: key events (down, repeat, up), the keys held down
// and the modifier and lock state, and an ordered list of key handlers. Every
// handler sees every event in order; the event counts as handled when any of
// them claims it. After the handlers the key-message handler (the focus
// system's) gets the event. One per engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/foundation/future.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/keyboard_key.h"

namespace tk {

enum class KeyEventType { down, repeat, up };

struct KeyEvent {
  KeyEventType type = KeyEventType::down;
  PhysicalKeyboardKey physicalKey{0};
  LogicalKeyboardKey logicalKey{0};
  std::optional<std::u16string> character;  // down and repeat only
  Micros timeStamp = 0;
  bool synthesized = false;
  // Tells one dispatched event from another (handlers see copies); the
  // keyboard numbers each event it dispatches, from 1.
  std::uint64_t serial = 0;
};

enum class KeyboardLockMode { capsLock, numLock, scrollLock };

class HardwareKeyboard {
 public:
  using KeyEventCallback = std::function<bool(const KeyEvent&)>;
  using HandlerId = std::uint64_t;

  static HardwareKeyboard& instance();

  HandlerId addHandler(KeyEventCallback handler);
  void removeHandler(HandlerId id);
  void setKeyMessageHandler(KeyEventCallback handler) { keyMessageHandler_ = std::move(handler); }
  bool hasKeyMessageHandler() const { return static_cast<bool>(keyMessageHandler_); }

  // Updates the state and runs the handlers. An up of a key that is not down
  // changes nothing and reaches no handler; a down of a key already down
  // counts as a repeat.
  bool handleKeyEvent(const KeyEvent& event);
  // The key-message handler alone (false without one).
  bool handleKeyMessage(const KeyEvent& event);
  // The whole path of a key: handlers, then the key-message handler.
  bool dispatchKeyEvent(const KeyEvent& event);
  // Whether a handler took the last key-down or repeat dispatched: the text
  // that key types is then no input for the focused field.
  bool lastDownTakenByHandler() const { return lastDownTaken_; }
  // The same, one loop turn later.
  Future<bool> dispatchKeyEventNextTurn(KeyEvent event);
  // Whether the platform's key input reaches key handling one loop turn
  // after it arrives (the engine's choice; window views follow it).
  void setDeliverOneTurnLate(bool late) { deliverLate_ = late; }
  bool deliversOneTurnLate() const { return deliverLate_; }

  const std::map<PhysicalKeyboardKey, LogicalKeyboardKey>& pressed() const { return pressed_; }
  std::set<PhysicalKeyboardKey> physicalKeysPressed() const;
  std::set<LogicalKeyboardKey> logicalKeysPressed() const;
  std::optional<LogicalKeyboardKey> lookUpLayout(PhysicalKeyboardKey key) const;
  bool isLogicalKeyPressed(LogicalKeyboardKey key) const;

  bool isShiftPressed() const;
  bool isControlPressed() const;
  bool isAltPressed() const;
  bool isMetaPressed() const;
  bool isAltGraphPressed() const { return isLogicalKeyPressed(LogicalKeyboardKey::altGraph); }
  const std::set<KeyboardLockMode>& lockModesEnabled() const { return lockModes_; }
  void setLockModes(std::set<KeyboardLockMode> modes) { lockModes_ = std::move(modes); }

  // Forgets every pressed key (the window lost the keyboard).
  void clearState() { pressed_.clear(); }

 private:
  struct Handler {
    HandlerId id;
    KeyEventCallback callback;
  };

  bool anyPressed(LogicalKeyboardKey left, LogicalKeyboardKey right) const;

  std::vector<Handler> handlers_;
  HandlerId nextId_ = 1;
  KeyEventCallback keyMessageHandler_;
  std::map<PhysicalKeyboardKey, LogicalKeyboardKey> pressed_;
  std::set<KeyboardLockMode> lockModes_;
  bool deliverLate_ = false;
  bool lastDownTaken_ = false;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace tk
