/*
 * Sends a numbered key through the hardware keyboard and, when a key-down comes back unhandled,
 * edits the attached text client instead. The number is looked up in a fixed table and checked
 * against the keyboard's pressed set before the event goes out; the fallback then chooses between
 * an input action, an editing command and a plain insertion. The injected control links this to
 * the text system, so it must be the active control and have a client attached before a key can
 * reach any text. Modifier state is not stored here but read from the keyboard, so Shift or
 * Control counts only while the keyboard has it as pressed.
 */
#include "kestrel/src/test_channels/injected_keys.h"

#include <algorithm>
#include <unordered_map>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

// The numbers that the code below tests by name. Each must equal the number of its entry in
// keyTable, since mapping and editingCommands receive the same value.
constexpr std::int64_t kBackspace = 8;
constexpr std::int64_t kTab = 9;
constexpr std::int64_t kEnter = 10;
constexpr std::int64_t kEscape = 27;
constexpr std::int64_t kPageUp = 33;
constexpr std::int64_t kPageDown = 34;
constexpr std::int64_t kEnd = 35;
constexpr std::int64_t kHome = 36;
constexpr std::int64_t kLeft = 37;
constexpr std::int64_t kUp = 38;
constexpr std::int64_t kRight = 39;
constexpr std::int64_t kDown = 40;
constexpr std::int64_t kNumpadMultiply = 106;
constexpr std::int64_t kNumpadAdd = 107;
constexpr std::int64_t kNumpadSubtract = 109;
constexpr std::int64_t kDelete = 127;

// Named keys: physical and logical key share the name.
#define NAMED(vk, name)                                                                   \
  {                                                                                       \
    vk, InjectedKey { PhysicalKeyboardKey::name, LogicalKeyboardKey::name, std::nullopt } \
  }
#define TYPING(vk, name, ch)                                                    \
  {                                                                             \
    vk, InjectedKey { PhysicalKeyboardKey::name, LogicalKeyboardKey::name, ch } \
  }

// Built once on first use and shared by all callers afterwards. The characters stored are the
// unshifted ones; Shift is applied later by character(). The literal entries and the three loops
// cover separate numbers, which matters because emplace leaves an existing entry untouched.
const std::unordered_map<std::int64_t, InjectedKey>& keyTable() {
  static const std::unordered_map<std::int64_t, InjectedKey> table = [] {
    std::unordered_map<std::int64_t, InjectedKey> t{
        TYPING(8, backspace, u'\b'),
        TYPING(9, tab, u'\t'),
        TYPING(10, enter, u'\r'),
        NAMED(16, shiftLeft),
        NAMED(17, controlLeft),
        NAMED(18, altLeft),
        TYPING(27, escape, u'\x1b'),
        TYPING(32, space, u' '),
        NAMED(33, pageUp),
        NAMED(34, pageDown),
        NAMED(35, end),
        NAMED(36, home),
        NAMED(37, arrowLeft),
        NAMED(38, arrowUp),
        NAMED(39, arrowRight),
        NAMED(40, arrowDown),
        TYPING(44, comma, u','),
        TYPING(45, minus, u'-'),
        TYPING(46, period, u'.'),
        TYPING(47, slash, u'/'),
        TYPING(59, semicolon, u';'),
        TYPING(61, equal, u'='),
        TYPING(106, numpadMultiply, u'*'),
        TYPING(107, numpadAdd, u'+'),
        TYPING(109, numpadSubtract, u'-'),
        TYPING(127, delete_, u'\x7f'),
        NAMED(155, insert),
        NAMED(157, metaLeft),
    };
    const PhysicalKeyboardKey digits[] = {PhysicalKeyboardKey::digit0, PhysicalKeyboardKey::digit1,
                                          PhysicalKeyboardKey::digit2, PhysicalKeyboardKey::digit3,
                                          PhysicalKeyboardKey::digit4, PhysicalKeyboardKey::digit5,
                                          PhysicalKeyboardKey::digit6, PhysicalKeyboardKey::digit7,
                                          PhysicalKeyboardKey::digit8, PhysicalKeyboardKey::digit9};
    for (int i = 0; i < 10; ++i) {
      // The number and the character advance together, so 48 gives '0' and 57 gives '9'; the
      // logical key is made from the character code itself.
      const auto c = static_cast<char16_t>(u'0' + i);
      t.emplace(48 + i, InjectedKey{digits[i], LogicalKeyboardKey(c), c});
    }
    // Key A to Key Z are consecutive USB HID usages.
    for (int i = 0; i < 26; ++i) {
      // Letters are stored in lower case although the numbers 65 to 90 are the codes of the
      // capitals: 65 gives 'a', and a capital comes only from Shift.
      const auto c = static_cast<char16_t>(u'a' + i);
      t.emplace(65 + i, InjectedKey{PhysicalKeyboardKey(PhysicalKeyboardKey::keyA.usbHidUsage() + i),
                                    LogicalKeyboardKey(c), c});
    }
    // F1 to F12 are consecutive in both key spaces.
    for (int i = 0; i < 12; ++i) {
      t.emplace(112 + i, InjectedKey{PhysicalKeyboardKey(PhysicalKeyboardKey::f1.usbHidUsage() + i),
                                     LogicalKeyboardKey(LogicalKeyboardKey::f1.keyId() + i), std::nullopt});
    }
    return t;
  }();
  return table;
}

#undef NAMED
#undef TYPING

// The per-engine state: the one injected control.
struct InjectedKeysState {
  // Lives with the engine context rather than as a global, because watch hands its address to that
  // engine's text input.
  InjectedTextControl control;
};

InjectedTextControl& injectedControl() { return tk::EngineContext::current().get<InjectedKeysState>().control; }

// Swaps the trailing colon for the selection suffix: "moveLeft:" becomes
// "moveLeftAndModifySelection:". The command must not be empty and must end in a colon, as the
// last character is dropped unseen.
std::string withShift(std::string command) {
  command.pop_back();
  return command + "AndModifySelection:";
}

}  // namespace

std::optional<InjectedKey> InjectedKeys::mapping(std::int64_t virtualKey) {
  const auto& table = keyTable();
  const auto it = table.find(virtualKey);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<char16_t> InjectedKeys::character(std::optional<char16_t> character, bool shift) {
  if (!shift || !character) return character;
  return tk::usShiftedCharacter(*character);
}

std::optional<std::u16string> InjectedKeys::platformCharacter(std::int64_t virtualKey,
                                                              std::optional<char16_t> shifted) {
  // Numpad keys type the same character with or without Shift here.
  if (virtualKey == kNumpadMultiply || virtualKey == kNumpadAdd || virtualKey == kNumpadSubtract) {
    // Undoes the Shift that character() has already applied by taking the table's character again.
    // The three numbers tested are in the table, so the lookup cannot come back empty.
    shifted = mapping(virtualKey)->character;
  }
  if (!shifted) return std::nullopt;
  return std::u16string(1, *shifted);
}

std::vector<std::string> InjectedKeys::editingCommands(std::int64_t virtualKey, const tk::HardwareKeyboard& keyboard) {
  // Alt and Super belong to menus and the desktop, not to the text.
  if (keyboard.isAltPressed() || keyboard.isMetaPressed()) return {};
  const bool control = keyboard.isControlPressed();
  const bool shift = keyboard.isShiftPressed();
  // plain and with Control; Shift extends a selection where it can.
  const auto pick = [&](const char* plain, const char* withControl, bool shiftExtends) -> std::vector<std::string> {
    // A null withControl means that the key has no command while Control is down, as with Page Up.
    // Left with Control and Shift picks "moveWordLeft:" and ends as
    // "moveWordLeftAndModifySelection:".
    const char* chosen = control ? withControl : plain;
    if (chosen == nullptr) return {};
    std::string command = chosen;
    if (shift && shiftExtends) command = withShift(std::move(command));
    return {command};
  };
  switch (virtualKey) {
    case kBackspace: return pick("deleteBackward:", "deleteWordBackward:", false);
    case kDelete: return pick("deleteForward:", "deleteWordForward:", false);
    case kTab:
      // Control+Tab yields no command, and textInput then drops it because Control is down, so no
      // tab reaches the text.
      if (control) return {};
      return {shift ? "insertBacktab:" : "insertTab:"};
    case kEscape: return pick("cancelOperation:", nullptr, false);
    case kPageUp: return pick("pageUp:", nullptr, true);
    case kPageDown: return pick("pageDown:", nullptr, true);
    case kHome: return pick("moveToLeftEndOfLine:", "moveToBeginningOfDocument:", true);
    case kEnd: return pick("moveToRightEndOfLine:", "moveToEndOfDocument:", true);
    case kLeft: return pick("moveLeft:", "moveWordLeft:", true);
    case kRight: return pick("moveRight:", "moveWordRight:", true);
    case kUp: return pick("moveUp:", "moveParagraphBackward:", true);
    case kDown: return pick("moveDown:", "moveParagraphForward:", true);
    default: return {};
  }
}

// A key-down needs the key to be up, and a second one without a key-up between them is an error. A
// key-up for a key that is not down is only reported as unhandled, and no event is sent.
TaggedMap InjectedKeys::key(std::int64_t virtualKey, bool down, tk::Micros timeStamp) {
  const auto mapped = mapping(virtualKey);
  if (!mapped) return TaggedMap{{"error", tk::utf8ToUtf16("no mapping for virtual key " + std::to_string(virtualKey))}};
  tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  const bool isDown = keyboard.pressed().count(mapped->physical) != 0;
  if (down && isDown) {
    return TaggedMap{{"error", tk::utf8ToUtf16("virtual key " + std::to_string(virtualKey) + " is already down")}};
  }
  if (!down && !isDown) return TaggedMap{{"handled", false}};

  tk::KeyEvent event;
  event.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
  event.physicalKey = mapped->physical;
  event.logicalKey = mapped->logical;
  event.timeStamp = timeStamp;
  // Shift is read before this event is dispatched, so it must already be down: 16 down and then 65
  // down carries "A", while 65 alone carries "a". A key-up carries no character.
  if (down) event.character = platformCharacter(virtualKey, character(mapped->character, keyboard.isShiftPressed()));
  // The path of a real key: the keyboard's handlers, then the focus system.
  const bool handled = keyboard.dispatchKeyEvent(event);
  // A handler that takes the key-down thereby keeps it from the text, and a key-up does not edit.
  if (down && !handled) textInput(virtualKey, event.character, keyboard);
  return TaggedMap{{"handled", handled}};
}

// The order of the cases matters. Enter comes first because it maps to an input action and has no
// editing command; commands come before characters, so that Backspace deletes instead of inserting
// its control character.
void InjectedKeys::textInput(std::int64_t virtualKey, const std::optional<std::u16string>& character,
                             const tk::HardwareKeyboard& keyboard) {
  InjectedTextControl& control = injectedControl();
  if (control.client() == nullptr || !control.configuration()) return;
  // A copy, since the insertion and the action below can lead to client code that changes or
  // detaches the control's configuration.
  const tk::TextInputConfiguration configuration = *control.configuration();
  tk::TextInput& input = tk::TextInput::instance();
  const bool controlDown = keyboard.isControlPressed();
  const bool altOrSuper = keyboard.isAltPressed() || keyboard.isMetaPressed();

  if (virtualKey == kEnter && !controlDown && !altOrSuper) {
    // Only a multiline field whose action is newline gets the line break; the action itself is
    // then performed in either case.
    if (configuration.inputType == tk::TextInputType::multiline &&
        configuration.inputAction == tk::TextInputAction::newline) {
      control.insert(u"\n");
    }
    input.performActionFromPlatform(configuration.inputAction);
    return;
  }
  const std::vector<std::string> commands = editingCommands(virtualKey, keyboard);
  if (!commands.empty()) {
    input.performSelectorsFromPlatform(commands);
    return;
  }
  // Combinations such as Control+A have no editing command here, and without this return they
  // would type their letter.
  if (controlDown || altOrSuper) return;
  if (!character || character->empty()) return;
  const char16_t first = (*character)[0];
  // Control characters, the codes below 32 and 127, are not inserted as text.
  if (first < 32 || first == 127) return;
  control.insert(*character);
}

void InjectedKeys::watch() {
  // The text input first, so that the control (made after it) ends before it.
  tk::TextInput& input = tk::TextInput::instance();
  input.setControl(&injectedControl());
}

// Runs while the engine may be going down, so both the context and the text input may be gone
// already. The text input's pointer is cleared only if it still names this control, which leaves a
// control set later in place.
InjectedTextControl::~InjectedTextControl() {
  tk::EngineContext* context = tk::EngineContext::currentOrNull();
  if (context == nullptr) return;
  if (tk::TextInput* input = context->find<tk::TextInput>(); input != nullptr && input->control() == this) {
    input->setControl(nullptr);
  }
}

void InjectedTextControl::attach(tk::TextInputClient& client, const tk::TextInputConfiguration& configuration) {
  client_ = &client;
  configuration_ = configuration;
  value_ = client.currentTextEditingValue();
}

// A client that is no longer the attached one is ignored: if B attaches before A detaches, A's
// late call must not wipe B's state.
void InjectedTextControl::detach(tk::TextInputClient& client) {
  if (client_ != &client) return;
  client_ = nullptr;
  configuration_.reset();
  value_.reset();
}

// Works on the client's current value and falls back to the last stored one; with neither, nothing
// happens. With "hello", a selection from 1 to 3 and the text "X", the result is "hXlo" with the
// caret at 2.
void InjectedTextControl::insert(const std::u16string& text) {
  std::optional<tk::TextEditingValue> current;
  if (client_ != nullptr) current = client_->currentTextEditingValue();
  if (!current) current = value_;
  if (!current) return;
  const auto length = static_cast<std::int64_t>(current->text.size());
  std::int64_t start = current->selection.start();
  std::int64_t end = current->selection.end();
  // A negative bound means there is no valid selection, so the text goes to the end.
  if (start < 0 || end < 0) start = end = length;
  // Bounds past the end are pulled back to the length, as substr throws when its start lies beyond
  // the text.
  start = std::min(start, length);
  end = std::min(end, length);
  tk::TextEditingValue next;
  next.text = current->text.substr(0, static_cast<std::size_t>(start)) + text +
              current->text.substr(static_cast<std::size_t>(end));
  next.selection = tk::TextSelection::collapsed(start + static_cast<std::int64_t>(text.size()));
  next.composing = tk::TextRange::empty();
  // Stored before the update is passed on, so that anything reading value() during that call sees
  // the new text.
  value_ = next;
  tk::TextInput::instance().updateEditingValueFromPlatform(next);
}

}  // namespace kestrel
