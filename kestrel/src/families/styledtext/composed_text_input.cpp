#include "kestrel/src/families/styledtext/composed_text_input.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kestrel/src/input/key_mapping.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

// The engine's active instance.
struct ActiveComposedInput {
  // Not owned: the destructor and detach() clear it if it still points at their instance.
  ComposedTextInput* input = nullptr;
};

ComposedTextInput*& activeInput() { return tk::EngineContext::current().get<ActiveComposedInput>().input; }

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool printable(const std::u16string& character) {
  // none_of is true for an empty string, so that case needs its own answer.
  if (character.empty()) return false;
  return std::none_of(character.begin(), character.end(), [](char16_t c) { return c < 32 || c == 127; });
}

tk::TextEditingValue caretAfter(std::u16string text) {
  tk::TextEditingValue value;
  const auto length = static_cast<int64_t>(text.size());
  value.text = std::move(text);
  value.selection = tk::TextSelection::collapsed(length);
  return value;
}

tk::TextEditingValue emptyValue() { return caretAfter(u""); }

tk::TextInputConfiguration configuration() {
  tk::TextInputConfiguration config;
  config.inputType = tk::TextInputType::multiline;
  config.inputAction = tk::TextInputAction::newline;
  config.readOnly = false;
  config.obscureText = false;
  config.autocorrect = false;
  config.enableSuggestions = false;
  return config;
}

bool isModifierOrLock(tk::LogicalKeyboardKey key) {
  using K = tk::LogicalKeyboardKey;
  static constexpr K kKeys[] = {K::shiftLeft, K::shiftRight, K::controlLeft, K::controlRight,
                                K::altLeft,   K::altRight,   K::metaLeft,    K::metaRight,
                                K::altGraph,  K::capsLock,   K::numLock,     K::scrollLock};
  return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

}  // namespace

ComposedTextInput::ComposedTextInput(CommitCallback onCommit, ComposeCallback onCompose)
    : onCommit_(std::move(onCommit)), onCompose_(std::move(onCompose)), value_(emptyValue()) {}

ComposedTextInput::~ComposedTextInput() {
  // The platform's input ends with the engine.
  if (tk::EngineContext::currentOrNull() == nullptr) return;
  // Another instance may have attached since; its entry must stay.
  if (activeInput() == this) activeInput() = nullptr;
  if (connection_) connection_->close();
}

void ComposedTextInput::attach() {
  // Set before the early return, so that an instance whose connection is still open becomes the
  // active one again.
  activeInput() = this;
  if (connection_ && connection_->attached()) return;
  composing_ = false;
  value_ = emptyValue();
  connection_ = tk::TextInput::instance().attach(*this, configuration());
  connection_->setEditingState(value_);
  connection_->show();
}

void ComposedTextInput::detach() {
  if (activeInput() == this) activeInput() = nullptr;
  if (connection_) connection_->close();
  connection_.reset();
  composing_ = false;
  value_ = emptyValue();
}

void ComposedTextInput::connectionClosed() {
  connection_.reset();
  composing_ = false;
}

void ComposedTextInput::keyTyped(const std::u16string& character, bool commandHeld) {
  // During a composition value_ stays the text from before it, so that each update yields the
  // whole composition and not just its last change.
  if (composing_) return;
  const std::u16string context = commandHeld || !printable(character) ? std::u16string() : character;
  if (context == value_.text) return;
  value_ = caretAfter(context);
  if (connection_) connection_->setEditingState(value_);
}

void ComposedTextInput::updateEditingValue(const tk::TextEditingValue& value) {
  const std::u16string& old = value_.text;
  const auto mismatch = std::mismatch(old.begin(), old.end(), value.text.begin(), value.text.end());
  // The common prefix is what the platform left alone. With old "e" and new "é" nothing is kept,
  // fresh is "é" and replaced is 1; with old "a" and new "ab" one unit is kept, fresh is "b" and
  // replaced is 0.
  auto kept = static_cast<int64_t>(mismatch.first - old.begin());
  const auto oldLength = static_cast<int64_t>(old.size());
  // A composition never starts between the halves of a surrogate pair.
  if (kept > 0 && kept < oldLength && isHighSurrogate(old[static_cast<std::size_t>(kept - 1)])) --kept;
  const std::u16string fresh = value.text.substr(static_cast<std::size_t>(kept));
  const int64_t replaced = oldLength - kept;

  if (value.composing.start < 0 || value.composing.end < 0) {
    const bool wasComposing = composing_;
    const bool atEnd = value.selection.extentOffset == static_cast<int64_t>(value.text.size());
    const bool keyDown = nonModifierKeyDown();
    // Text inserted while a key is down already went to the host as that key.
    const std::u16string committed = wasComposing || (atEnd && !keyDown) ? fresh : std::u16string();
    composing_ = false;
    // A plain append under a held key is the typed text itself, so it alone becomes the next
    // context; every other outcome starts again from an empty value.
    const bool keepContext = !wasComposing && kept == oldLength && !fresh.empty() && atEnd && keyDown;
    value_ = keepContext ? caretAfter(fresh) : emptyValue();
    if (connection_) connection_->setEditingState(value_);
    if (committed.empty()) return;
    if (wasComposing) committed_ = committed;
    if (onCommit_) onCommit_(committed, replaced);
    return;
  }
  composing_ = true;
  // The platform's caret counts from the start of its value: with one unit kept and two fresh
  // ones, caret 3 becomes 2. A caret of -1 becomes 0.
  const int64_t caret = std::clamp<int64_t>(value.selection.baseOffset - kept, 0, static_cast<int64_t>(fresh.size()));
  if (onCompose_) onCompose_(fresh, caret, replaced);
}

bool ComposedTextInput::swallowsKey(const std::u16string& character) {
  if (composing_) return true;
  if (!committed_ || character.empty()) return false;
  const bool same = *committed_ == character;
  // Dropped by the first key with a character, matching or not, so a later press of the same
  // character types normally.
  committed_.reset();
  return same;
}

bool compositionOwnsKey(const std::u16string& character) {
  ComposedTextInput* active = activeInput();
  return active != nullptr && active->swallowsKey(character);
}

bool nonModifierKeyDown() {
  const std::set<tk::LogicalKeyboardKey> pressed = tk::HardwareKeyboard::instance().logicalKeysPressed();
  return std::any_of(pressed.begin(), pressed.end(), [](tk::LogicalKeyboardKey k) { return !isModifierOrLock(k); });
}

namespace platform_shortcuts {

bool isPlatformTextInputShortcut(const tk::KeyEvent& event) {
  if (event.type != tk::KeyEventType::down) return false;
  const KeyModifiers m = KeyModifiers::of(event);
  // The modifiers must match exactly: Control+Shift+Alt+U is not a shortcut here.
  if (event.logicalKey == tk::LogicalKeyboardKey::space) return m.meta && !m.control && !m.alt && !m.shift;
  if (event.logicalKey == tk::LogicalKeyboardKey::keyU) return m.control && m.shift && !m.alt && !m.meta;
  return false;
}

}  // namespace platform_shortcuts

}  // namespace kestrel
