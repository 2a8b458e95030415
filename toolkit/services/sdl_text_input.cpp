/*
 * Turns SDL text events into new editing values for the attached client. Each event starts from
 * the current value in base(), is applied as a commit or a composition, and leaves through
 * deliver(), which records the value and passes it to the TextInput. Without a client, or with a
 * read-only configuration, events are refused. SDL counts the caret in code points while editing
 * values use UTF-16 offsets, so compose converts between them.
 */
#include "toolkit/services/sdl_text_input.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_stdinc.h>

#include <cmath>
#include <cstring>

#include "toolkit/foundation/utf.h"

namespace tk {

namespace {

// SDL's text fields are NUL-terminated within a fixed-size array.
std::u16string fromFixed(const char* text, std::size_t capacity) {
  // The length is bounded by the array size, so a text that fills the array without a NUL is not
  // read past its end.
  return utf8ToUtf16(std::string_view(text, strnlen(text, capacity)));
}

// The UTF-16 offset of a code point index into the text.
std::int64_t utf16OffsetOf(const std::u16string& text, std::int64_t codePoints) {
  std::size_t i = 0;
  for (std::int64_t n = 0; n < codePoints && i < text.size(); ++n) {
    // A high surrogate with a unit after it counts as one code point of two units: in "a",
    // U+1F600, "b", index 2 gives offset 3. An index past the end gives the text's length.
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
    i += pair ? 2 : 1;
  }
  return static_cast<std::int64_t>(i);
}

}  // namespace

void SdlTextInputControl::attach(TextInputClient& client, const TextInputConfiguration& configuration) {
  // The client is not owned; it must stay alive until it is detached or another one is attached.
  client_ = &client;
  configuration_ = configuration;
  value_ = client.currentTextEditingValue();
}

void SdlTextInputControl::detach(TextInputClient& client) {
  // A detach from a client that has already been replaced must not disconnect the new one.
  if (client_ != &client) return;
  client_ = nullptr;
  configuration_.reset();
  value_.reset();
}

void SdlTextInputControl::show() { SDL_StartTextInput(); }

void SdlTextInputControl::hide() { SDL_StopTextInput(); }

void SdlTextInputControl::setCaretRect(const TextInputRect& rect) {
  SDL_Rect r{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
             static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height))};
  SDL_SetTextInputRect(&r);
}

TextEditingValue SdlTextInputControl::base() const {
  // The client's own value is preferred to the cached one, which may be behind if the client
  // changed its text.
  if (client_ != nullptr) return client_->currentTextEditingValue().clamped();
  return value_.value_or(TextEditingValue{}).clamped();
}

void SdlTextInputControl::deliver(const TextEditingValue& value) {
  // Stored before the call out, so that a setEditingState made during the update is not
  // overwritten afterwards.
  value_ = value;
  input_.updateEditingValueFromPlatform(value);
}

void SdlTextInputControl::commit(const std::u16string& text) {
  const TextEditingValue current = base();
  deliver(current.replaced(current.replacementRange(), text));
}

void SdlTextInputControl::compose(const std::u16string& text, std::int64_t cursorInCodePoints) {
  const TextEditingValue current = base();
  const TextRange range = current.replacementRange();
  TextEditingValue next = current.replaced(range, text);
  const std::int64_t start = std::min<std::int64_t>(range.start, static_cast<std::int64_t>(current.text.size()));
  // With "ni" composed at offset 2 and the caret at 1, the composing range is 2 to 4 and the
  // selection collapses at 3. An empty text sets neither, leaving what replaced() returned.
  if (!text.empty()) {
    next.composing = {start, start + static_cast<std::int64_t>(text.size())};
    const std::int64_t cursor =
        cursorInCodePoints < 0 ? static_cast<std::int64_t>(text.size()) : utf16OffsetOf(text, cursorInCodePoints);
    next.selection = TextSelection::collapsed(start + cursor);
  }
  deliver(next);
}

bool SdlTextInputControl::handleSdlEvent(const SDL_Event& event) {
  if (client_ == nullptr || (configuration_ && configuration_->readOnly)) return false;
  switch (event.type) {
    case SDL_TEXTINPUT: commit(fromFixed(event.text.text, sizeof event.text.text)); return true;
    case SDL_TEXTEDITING: compose(fromFixed(event.edit.text, sizeof event.edit.text), event.edit.start); return true;
    case SDL_TEXTEDITING_EXT: {
      // This event carries a pointer instead of an array, and a null one is treated as empty text.
      const std::u16string text = event.editExt.text ? utf8ToUtf16(event.editExt.text) : std::u16string();
      compose(text, event.editExt.start);
      return true;
    }
    default: return false;
  }
}

}  // namespace tk
