// InjectedKeys: key presses that the test harness asks for, named by the
// Java platform's virtual key numbers (AWT's VK values), turned into key
// events of the toolkit's hardware keyboard, the path real keys take. A
// key-down that no handler takes gets the text editing a real key would
// get on this platform: an editing command or the typed character, handed
// to the focused editable text through the injected text input control,
// which `watch` makes the active one.
//
// Key bindings follow the Linux desktop: Control is the word and document
// modifier (Control+Left moves a word, Control+Home to the start); Alt and
// Super reach no text; the editing commands are the toolkit's command names
// (TextInputClient::performSelector).
//
//   InjectedKeys::key(65, true, now);   // {"handled": false} and "a" typed
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"

namespace kestrel {

struct InjectedKey {
  tk::PhysicalKeyboardKey physical;
  tk::LogicalKeyboardKey logical;
  std::optional<char16_t> character;
};

class InjectedKeys {
 public:
  // The toolkit key of a virtual key number, absent for numbers without one.
  static std::optional<InjectedKey> mapping(std::int64_t virtualKey);

  // Injects a key-down (down) or key-up: {"handled": bool} or {"error": text}.
  static TaggedMap key(std::int64_t virtualKey, bool down, tk::Micros timeStamp);
  // The text-level fallback of a key-down that no key handler took.
  static void textInput(std::int64_t virtualKey, const std::optional<std::u16string>& character,
                        const tk::HardwareKeyboard& keyboard);
  // Makes the injected text control the active one, for the engine's life.
  static void watch();

  // The table character with Shift applied in the US layout.
  static std::optional<char16_t> character(std::optional<char16_t> character, bool shift);
  // The character the key-down event carries, as this platform reports it.
  static std::optional<std::u16string> platformCharacter(std::int64_t virtualKey, std::optional<char16_t> shifted);
  // The editing commands of a key in the keyboard's modifier state (at most one).
  static std::vector<std::string> editingCommands(std::int64_t virtualKey, const tk::HardwareKeyboard& keyboard);
};

// The text input control that stands in for the platform's while the
// harness types: it keeps the attached client, its configuration and the
// last editing value, and shows nothing.
class InjectedTextControl final : public tk::TextInputControl {
 public:
  ~InjectedTextControl() override;

  void attach(tk::TextInputClient& client, const tk::TextInputConfiguration& configuration) override;
  void detach(tk::TextInputClient& client) override;
  void updateConfig(const tk::TextInputConfiguration& configuration) override { configuration_ = configuration; }
  void setEditingState(const tk::TextEditingValue& value) override { value_ = value; }

  tk::TextInputClient* client() const { return client_; }
  const std::optional<tk::TextInputConfiguration>& configuration() const { return configuration_; }
  const std::optional<tk::TextEditingValue>& value() const { return value_; }

  // Replaces the selection (or appends) with the text, as typing would.
  void insert(const std::u16string& text);

 private:
  tk::TextInputClient* client_ = nullptr;
  std::optional<tk::TextInputConfiguration> configuration_;
  std::optional<tk::TextEditingValue> value_;
};

}  // namespace kestrel
