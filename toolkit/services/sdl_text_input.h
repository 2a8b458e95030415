// The platform's text input over SDL2: showing starts SDL text input (and
// the input method), the caret rectangle places the candidate window, and
// SDL's text and editing events become editing values for the attached
// client: committed text replaces the composing range (or the selection),
// composition text becomes the composing range with the input method's
// caret inside it.
#pragma once

#include <SDL2/SDL_events.h>

#include <optional>

#include "toolkit/services/text_input.h"

namespace tk {

class SdlTextInputControl : public TextInputControl {
 public:
  explicit SdlTextInputControl(TextInput& input) : input_(input) {}

  void attach(TextInputClient& client, const TextInputConfiguration& configuration) override;
  void detach(TextInputClient& client) override;
  void updateConfig(const TextInputConfiguration& configuration) override { configuration_ = configuration; }
  void setEditingState(const TextEditingValue& value) override { value_ = value; }
  void show() override;
  void hide() override;
  void setCaretRect(const TextInputRect& rect) override;

  // True when the event was a text event for the attached client. The
  // text of an SDL_TEXTEDITING_EXT event stays the caller's to free.
  bool handleSdlEvent(const SDL_Event& event);

  const std::optional<TextEditingValue>& value() const { return value_; }

 private:
  void commit(const std::u16string& text);
  void compose(const std::u16string& text, std::int64_t cursorInCodePoints);
  TextEditingValue base() const;
  void deliver(const TextEditingValue& value);

  TextInput& input_;
  TextInputClient* client_ = nullptr;
  std::optional<TextInputConfiguration> configuration_;
  std::optional<TextEditingValue> value_;
};

}  // namespace tk
