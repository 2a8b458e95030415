/*
 * Turns editing keys into intents and carries those intents out on a TextEditingTarget. The
 * shortcut map creates the intents, and the actions read the target's current value, work out a
 * range or offset, and hand the result back through userSelect or userReplace. Caret moves and
 * deletions share caretMoveTarget, so a key deletes exactly the stretch that the matching move
 * would cross. The actions hold the target by reference, and paste, which finishes later, also
 * watches its lifetime.
 */
#include "toolkit/widgets/text_editing_intents.h"

#include <memory>

#include "toolkit/services/clipboard.h"
#include "toolkit/text/text_segments.h"

namespace tk {

namespace {

std::int64_t lengthOf(const TextEditingValue& value) { return static_cast<std::int64_t>(value.text.size()); }

// The selection the actions start from: a caret at the end when there is none.
TextSelection selectionOf(const TextEditingValue& value) {
  // An invalid selection would give unusable offsets, so each action goes through this fallback
  // before it computes a range.
  return value.selection.isValid() ? value.selection : TextSelection::collapsed(lengthOf(value));
}

std::u16string selectedText(const TextEditingValue& value) {
  const TextSelection s = selectionOf(value);
  return value.text.substr(static_cast<std::size_t>(s.start()), static_cast<std::size_t>(s.end() - s.start()));
}

template <class T>
std::shared_ptr<Action> act(std::function<void(const T&)> fn) {
  // CallbackAction expects a result, so the wrapper returns an empty std::any for these actions,
  // which have none.
  return std::make_shared<CallbackAction<T>>([fn = std::move(fn)](const T& intent) {
    fn(intent);
    return std::any();
  });
}

void moveCaret(TextEditingTarget& target, const MoveCaretIntent& intent) {
  const TextEditingValue value = target.editingValue();
  const TextSelection s = selectionOf(value);
  // With 3 to 7 selected, Right puts the caret at 7 and Left at 3, with no further step. Word,
  // line and other moves don't stop here; they go on from that edge.
  if (!intent.extend && !s.isCollapsed() && intent.movement == CaretMovement::character) {
    // A selection collapses to the side the arrow points to.
    target.userSelect(TextSelection::collapsed(intent.forward ? s.end() : s.start()));
    return;
  }
  // Extending starts at the extent, the end that moves, while the base stays put. With base 7 and
  // extent 3, Shift+Right steps on from 3, not from 7.
  const std::int64_t from = intent.extend || s.isCollapsed() ? s.extentOffset : (intent.forward ? s.end() : s.start());
  const std::int64_t to = caretMoveTarget(target, value, from, intent.movement, intent.forward);
  target.userSelect(intent.extend ? TextSelection{s.baseOffset, to} : TextSelection::collapsed(to));
}

void deleteText(TextEditingTarget& target, const DeleteTextIntent& intent) {
  if (target.readOnly()) return;
  const TextEditingValue value = target.editingValue();
  const TextSelection s = selectionOf(value);
  // A selection is deleted as it is, whatever movement the intent names.
  if (!s.isCollapsed()) {
    target.userReplace({s.start(), s.end()}, u"");
    return;
  }
  const std::int64_t caret = s.extentOffset;
  const std::int64_t other = caretMoveTarget(target, value, caret, intent.movement, intent.forward);
  // At the start or end of the text there is nothing to cross, so no empty edit reaches the
  // target.
  if (other == caret) return;
  // A backward move yields the smaller offset, so the two are put in order. In "hello world" with
  // the caret at 11, Ctrl+Backspace finds 6 and removes 6 to 11.
  target.userReplace({std::min(caret, other), std::max(caret, other)}, u"");
}

void copy(const TextEditingTarget& target) {
  const TextEditingValue value = target.editingValue();
  // A collapsed selection returns early, so copying with nothing selected leaves the clipboard's
  // text in place.
  if (target.obscured() || selectionOf(value).isCollapsed()) return;
  Clipboard::instance().setText(selectedText(value));
}

void paste(TextEditingTarget& target) {
  if (target.readOnly()) return;
  const Future<std::optional<std::u16string>> text = Clipboard::instance().getText();
  // The clipboard answers later, when the editor may be gone. The watch is captured by value and
  // tested first, because `target` is a bare reference that must not be touched once the lifetime
  // has ended. The read-only state is tested again, as it may have changed in between.
  const Lifetime::Watch alive = target.editingLifetime();
  text.onComplete([&target, alive, text] {
    if (!alive.alive() || text.hasError() || !text.get() || target.readOnly()) return;
    // Where the selection is when the text arrives.
    const TextSelection s = selectionOf(target.editingValue());
    target.userReplace({s.start(), s.end()}, *text.get());
  });
}

}  // namespace

// An editor that knows nothing of visual lines gets Home and End moving over the whole text.
TextRange TextEditingTarget::lineAt(std::int64_t) const { return {0, lengthOf(editingValue())}; }

std::int64_t caretMoveTarget(const TextEditingTarget& target, const TextEditingValue& value, std::int64_t from,
                             CaretMovement movement, bool forward) {
  const std::int64_t length = lengthOf(value);
  switch (movement) {
    case CaretMovement::character:
      return forward ? nextGraphemeBoundary(value.text, from) : previousGraphemeBoundary(value.text, from);
    case CaretMovement::word:
      // Word steps would reveal where the words of a hidden text begin and end, so they go to the
      // text's ends instead.
      if (target.obscured()) return forward ? length : 0;
      return forward ? nextWordEnd(value.text, from) : previousWordStart(value.text, from);
    case CaretMovement::line: {
      const TextRange line = target.lineAt(from);
      if (!forward) return std::max<std::int64_t>(0, line.start);
      // For "ab\ncd" a first line given as 0 to 3 includes the break, so End lands on 2, before
      // it. The test against line.start keeps the caret from going back past the start of the
      // line.
      std::int64_t end = std::min(line.end, length);
      // The line's end is before its break.
      if (end > line.start && value.text[static_cast<std::size_t>(end - 1)] == u'\n') --end;
      return end;
    }
    case CaretMovement::document: return forward ? length : 0;
    case CaretMovement::verticalLine:
      // With no line below, the caret goes to the end of the text; with none above, to offset 0.
      return forward ? target.lineBelow(from).value_or(length) : target.lineAbove(from).value_or(0);
  }
  return from;
}

std::vector<ShortcutBinding> textEditingShortcuts(bool multiline) {
  using K = LogicalKeyboardKey;
  std::vector<ShortcutBinding> b;
  const auto bind = [&b](SingleActivator a, std::shared_ptr<const Intent> intent) {
    b.push_back({a, std::move(intent)});
  };
  const auto move = [](CaretMovement m, bool forward, bool extend) {
    return std::make_shared<const MoveCaretIntent>(m, forward, extend);
  };
  // An activator matches only its exact modifiers, so each move needs a second binding with Shift,
  // which sets `extend`.
  for (const bool extend : {false, true}) {
    for (const auto& [key, forward] : {std::pair{K::arrowLeft, false}, std::pair{K::arrowRight, true}}) {
      bind({.trigger = key, .shift = extend}, move(CaretMovement::character, forward, extend));
      bind({.trigger = key, .control = true, .shift = extend}, move(CaretMovement::word, forward, extend));
    }
    for (const auto& [key, forward] : {std::pair{K::home, false}, std::pair{K::end, true}}) {
      bind({.trigger = key, .shift = extend}, move(CaretMovement::line, forward, extend));
      bind({.trigger = key, .control = true, .shift = extend}, move(CaretMovement::document, forward, extend));
    }
    // In a single-line field Up and Down stay unbound here, so this map doesn't claim them.
    if (multiline) {
      bind({.trigger = K::arrowUp, .shift = extend}, move(CaretMovement::verticalLine, false, extend));
      bind({.trigger = K::arrowDown, .shift = extend}, move(CaretMovement::verticalLine, true, extend));
    }
  }
  const auto erase = [](CaretMovement m, bool forward) { return std::make_shared<const DeleteTextIntent>(m, forward); };
  bind({K::backspace}, erase(CaretMovement::character, false));
  // Needs its own entry, or Backspace would do nothing while Shift is held.
  bind({.trigger = K::backspace, .shift = true}, erase(CaretMovement::character, false));
  bind({.trigger = K::backspace, .control = true}, erase(CaretMovement::word, false));
  bind({K::delete_}, erase(CaretMovement::character, true));
  bind({.trigger = K::delete_, .control = true}, erase(CaretMovement::word, true));
  bind({.trigger = K::keyA, .control = true}, std::make_shared<const SelectAllTextIntent>());
  const auto copyIntent = std::make_shared<const CopySelectionTextIntent>();
  const auto cutIntent = std::make_shared<const CutSelectionTextIntent>();
  const auto pasteIntent = std::make_shared<const PasteTextIntent>();
  bind({.trigger = K::keyC, .control = true}, copyIntent);
  bind({.trigger = K::insert, .control = true}, copyIntent);
  bind({.trigger = K::keyX, .control = true}, cutIntent);
  bind({.trigger = K::delete_, .shift = true}, cutIntent);
  bind({.trigger = K::keyV, .control = true}, pasteIntent);
  bind({.trigger = K::insert, .shift = true}, pasteIntent);
  return b;
}

// Each lambda captures the target by reference, so the map must not be used after the target is
// gone.
void addTextEditingActions(Actions& actions, TextEditingTarget& target) {
  actions.set<MoveCaretIntent>(act<MoveCaretIntent>([&target](const MoveCaretIntent& i) { moveCaret(target, i); }));
  actions.set<DeleteTextIntent>(act<DeleteTextIntent>([&target](const DeleteTextIntent& i) { deleteText(target, i); }));
  actions.set<SelectAllTextIntent>(act<SelectAllTextIntent>([&target](const SelectAllTextIntent&) {
    target.userSelect({0, lengthOf(target.editingValue())});
  }));
  actions.set<CopySelectionTextIntent>(
      act<CopySelectionTextIntent>([&target](const CopySelectionTextIntent&) { copy(target); }));
  actions.set<CutSelectionTextIntent>(act<CutSelectionTextIntent>([&target](const CutSelectionTextIntent&) {
    // The copy must come first, since the replacement removes the selected text. A read-only
    // target still gets the copy but keeps its text, and an obscured one gets neither.
    copy(target);
    const TextSelection s = selectionOf(target.editingValue());
    if (!target.readOnly() && !target.obscured() && !s.isCollapsed()) target.userReplace({s.start(), s.end()}, u"");
  }));
  actions.set<PasteTextIntent>(act<PasteTextIntent>([&target](const PasteTextIntent&) { paste(target); }));
}

Actions textEditingActions(TextEditingTarget& target) {
  Actions actions;
  addTextEditingActions(actions, target);
  return actions;
}

}  // namespace tk
