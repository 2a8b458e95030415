#include "kestrel/src/input/key_edit_order.h"

#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

namespace {

bool commandModifierHeld() {
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  return keyboard.isControlPressed() || keyboard.isAltPressed() || keyboard.isMetaPressed();
}

}  // namespace

KeyEditOrder& KeyEditOrder::instance() { return tk::EngineContext::current().get<KeyEditOrder>(); }

void KeyEditOrder::registerEditor(const tk::FocusNode* node, Test takesTyping, Test submitsOnEnter) {
  editors_[node] = Editor{std::move(takesTyping), std::move(submitsOnEnter)};
}

void KeyEditOrder::unregisterEditor(const tk::FocusNode* node) { editors_.erase(node); }

const KeyEditOrder::Editor* KeyEditOrder::focusedEditor() const {
  const auto it = editors_.find(tk::FocusManager::instance().primaryFocus());
  return it == editors_.end() ? nullptr : &it->second;
}

bool KeyEditOrder::editorFocused() const {
  const Editor* editor = focusedEditor();
  return editor != nullptr && editor->takesTyping();
}

bool KeyEditOrder::typesCharacter(std::int64_t character) {
  return character > 31 && character != 127 && !commandModifierHeld();
}

bool KeyEditOrder::awaitsField(std::int64_t character) const {
  const Editor* editor = focusedEditor();
  if (editor == nullptr || !editor->takesTyping()) return false;
  if (typesCharacter(character)) return true;
  if (character != 13) return false;
  return editor->submitsOnEnter() && !commandModifierHeld();
}

void KeyEditOrder::forward(std::function<void()> send, bool expectsEdit) {
  const std::int64_t s = expected_;
  if (expectsEdit) expected_ = s + 1;
  if (!held_.empty() || applied_ < s) {
    held_.push_back(Held{s, std::move(send)});
    if (!giveUpTimer_) startGiveUp();
    return;
  }
  send();
}

void KeyEditOrder::editApplied() {
  if (applied_ < expected_) ++applied_;
  flush();
}

void KeyEditOrder::flush() {
  while (!held_.empty() && applied_ >= held_.front().sequence) {
    const std::function<void()> send = std::move(held_.front().send);
    held_.pop_front();
    send();
  }
  if (giveUpTimer_) giveUpTimer_->cancel();
  giveUpTimer_ = nullptr;
  if (!held_.empty()) startGiveUp();
}

void KeyEditOrder::startGiveUp() {
  giveUpTimer_ = tk::Loop::current().startTimer(kGiveUp, [] { KeyEditOrder::instance().giveUp(); });
}

void KeyEditOrder::giveUp() {
  giveUpTimer_ = nullptr;
  if (!held_.empty() && applied_ < held_.front().sequence) applied_ = held_.front().sequence;
  flush();
}

}  // namespace kestrel
