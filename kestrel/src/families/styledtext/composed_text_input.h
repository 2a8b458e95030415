// The platform text input of a StyledText. The host edits the text itself,
// so the platform sees only a small stand-in value: the last typed
// character, or the composition being made. Compositions and text the
// platform inserts without a key go to the host through the two callbacks;
// typed characters travel as key events.
//
//   ComposedTextInput input(onCommit, onCompose);
//   input.attach();                 // on focus of an editable text
//   if (compositionOwnsKey(u"e"))   // a key the input method owns
//
// One instance per engine is active: the one attached last.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"

namespace kestrel {

class ComposedTextInput : public tk::TextInputClient {
 public:
  // (committed text, units it replaces before it)
  using CommitCallback = std::function<void(const std::u16string&, int64_t)>;
  // (composed text, caret within it, units it replaces before it)
  using ComposeCallback = std::function<void(const std::u16string&, int64_t, int64_t)>;

  ComposedTextInput(CommitCallback onCommit, ComposeCallback onCompose);
  ~ComposedTextInput() override;
  ComposedTextInput(const ComposedTextInput&) = delete;
  ComposedTextInput& operator=(const ComposedTextInput&) = delete;

  void attach();
  void detach();
  // The character a key typed; the input method sees it as context.
  void keyTyped(const std::u16string& character, bool commandHeld);
  // Whether a key down with this character belongs to the input method:
  // every key while composing, and the key that delivers a just committed
  // text, once.
  bool swallowsKey(const std::u16string& character);

  bool composing() const { return composing_; }
  bool attached() const { return connection_ != nullptr; }
  const tk::TextEditingValue& value() const { return value_; }

  // ---- tk::TextInputClient
  tk::TextEditingValue currentTextEditingValue() const override { return value_; }
  void updateEditingValue(const tk::TextEditingValue& value) override;
  void performAction(tk::TextInputAction) override {}
  // Editing selectors of the platform do nothing: the host edits.
  void performSelector(const std::string&) override {}
  void connectionClosed() override;

 private:
  CommitCallback onCommit_;
  ComposeCallback onCompose_;
  std::shared_ptr<tk::TextInputConnection> connection_;
  bool composing_ = false;
  std::optional<std::u16string> committed_;
  tk::TextEditingValue value_;
};

// The active instance's swallowsKey; false without one.
bool compositionOwnsKey(const std::u16string& character);

// Whether any key but a modifier or lock key is held.
bool nonModifierKeyDown();

namespace platform_shortcuts {

// The platform's own input-source shortcuts, which must reach it: Super+Space
// (switch input source) and Control+Shift+U (type a code point).
bool isPlatformTextInputShortcut(const tk::KeyEvent& event);

}  // namespace platform_shortcuts

}  // namespace kestrel
