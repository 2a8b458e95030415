/*
 * Keeps what is needed to take back changes in text fields, and maps key events to undo and redo.
 * Edits arrive through `edited`, programmatic changes through `api`; both must report the range as
 * it stood before the change. The Cocoa model stacks steps that several fields may share, while
 * the Win32 model holds one change and swaps it with its inverse on each undo. Both write to the
 * field through `applyUndo` and record the inverse themselves. Models are found by a key's address
 * together with its lifetime.
 */
#include "kestrel/src/editing/text_undo.h"

#include <algorithm>
#include <utility>

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

// Signed, so that lengths and offsets can be subtracted without wrapping below zero.
std::int64_t lengthOf(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

// `to` is exclusive. `from` must not lie beyond the text, or substr throws; the callers clamp both
// ends first.
std::u16string slice(const std::u16string& text, std::int64_t from, std::int64_t to) {
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace

std::optional<TextApiEdit> textApiEditOf(std::int64_t code) {
  switch (code) {
    case 1: return TextApiEdit::setText;
    case 2: return TextApiEdit::append;
    case 3: return TextApiEdit::insert;
    case 4: return TextApiEdit::paste;
    case 5: return TextApiEdit::cut;
    default: return std::nullopt;
  }
}

TextUndo& TextUndo::of(UndoableTextField& text, const std::optional<TextUndoKey>& shell, TextUndoFlavor flavour) {
  return tk::EngineContext::current().get<TextUndoModels>().of(text, shell, flavour);
}

// CocoaUndo

bool CocoaUndo::Step::recordedIn(const UndoableTextField& field) const { return text == &field && life.alive(); }

// A single-line field is a target for every field-editor step, whichever field recorded it; a
// multi-line one just for the steps it recorded itself.
bool CocoaUndo::Step::targets(const UndoableTextField& field) const {
  return field.undoSingleLine() ? fieldEditor : !fieldEditor && recordedIn(field);
}

CocoaUndo::Step CocoaUndo::stepOf(UndoableTextField& text, std::int64_t start, std::int64_t length,
                                  std::u16string removed, bool coalescible) {
  // The lifetime is stored beside the raw pointer because a step can outlive its field: `text` may
  // be dereferenced only after `life.alive()` has been checked.
  return Step{.fieldEditor = text.undoSingleLine(),
              .text = &text,
              .life = text.undoLifetime(),
              .start = start,
              .length = length,
              .removed = std::move(removed),
              .coalescible = coalescible};
}

void CocoaUndo::push(std::deque<Step>& stack, Step step) {
  stack.push_back(std::move(step));
  while (stack.size() > kMaxSteps) stack.pop_front();
}

void CocoaUndo::clear() {
  undoStack_.clear();
  redoStack_.clear();
}

void CocoaUndo::edited(UndoableTextField& text, std::int64_t start, std::u16string_view removed,
                       std::u16string_view inserted, TextEditKind kind, bool collapsed) {
  // A cut in a single-line field is not undoable and also takes the whole shared history with it.
  if (text.undoSingleLine() && kind == TextEditKind::cut) {
    clear();
    return;
  }
  // A run grows while each edit ends where the newest step ends. Typing "a" at 5 gives start 5,
  // length 1; "b" at 6 joins, as 6 + 0 == 5 + 1, and makes the length 2. Backspacing "b" joins
  // too, as 6 + 1 == 5 + 2, and brings it back to 1.
  const bool coalescible = kind == TextEditKind::typing || kind == TextEditKind::backspace;
  Step* newest = undoStack_.empty() ? nullptr : &undoStack_.back();
  // A run joins only within one Text: two fields share the target, but a
  // step joined across them could not be undone in either.
  const bool joins = coalescible && collapsed && !sealed_ && newest != nullptr && newest->coalescible &&
                     newest->targets(text) && newest->recordedIn(text) &&
                     start + lengthOf(removed) == newest->start + newest->length;
  // The deletion reaches in front of the run, so those units were there before it and must be
  // restored as well. With start 5 and length 0, backspacing the unit at 4 puts it before
  // `removed` and moves the start to 4.
  if (joins && start < newest->start) {
    const auto before = static_cast<std::size_t>(newest->start - start);
    newest->removed.insert(0, removed.substr(0, before));
    newest->start = start;
    newest->length = lengthOf(inserted);
  } else if (joins) {
    newest->length = start + lengthOf(inserted) - newest->start;
  } else {
    push(undoStack_, stepOf(text, start, lengthOf(inserted), std::u16string(removed), coalescible));
  }
  // Redo steps hold offsets into the text as it was before this edit. The seal is spent here too:
  // it stops one join, after which a new run can grow.
  redoStack_.clear();
  sealed_ = false;
}

void CocoaUndo::api(UndoableTextField& text, TextApiEdit kind, std::int64_t offset, std::u16string_view removed,
                    std::u16string_view inserted) {
  // Typing after a programmatic change must not join a run from before it, since the offsets could
  // meet by chance.
  if (!undoStack_.empty() && undoStack_.back().targets(text)) sealed_ = true;
  if (text.undoMulti()) {
    // Other kinds record nothing and leave the older steps in place, so their offsets may no
    // longer fit the text; `apply` clamps them for that reason.
    if (kind != TextApiEdit::paste && kind != TextApiEdit::cut) return;
    push(undoStack_, stepOf(text, offset, lengthOf(inserted), std::u16string(removed), false));
    redoStack_.clear();
    return;
  }
  if (kind == TextApiEdit::cut || (kind == TextApiEdit::setText && text.undoFocused())) clear();
}

void CocoaUndo::undo(UndoableTextField& text) { take(undoStack_, redoStack_, text, true); }

void CocoaUndo::redo(UndoableTextField& text) { take(redoStack_, undoStack_, text, false); }

// Moves one step across: undo and redo differ in which stack is the source and in whether the
// restored text ends up selected. A step whose target is gone is dropped without an inverse.
void CocoaUndo::take(std::deque<Step>& from, std::deque<Step>& to, UndoableTextField& text, bool selectRestored) {
  // A single-line Text takes its own newest step, a multi-line one the
  // newest step that is not a field's: the other fields' steps stay.
  const bool singleLine = text.undoSingleLine();
  const auto taken = std::find_if(from.rbegin(), from.rend(), [&text, singleLine](const Step& s) {
    return singleLine ? s.recordedIn(text) : !s.fieldEditor;
  });
  if (taken == from.rend()) return;
  // `base()` of a reverse iterator points one past its element, hence the step back before
  // erasing.
  const auto found = std::prev(taken.base());
  // Typing that follows an undo or redo starts a step of its own.
  sealed_ = true;
  const Step step = std::move(*found);
  from.erase(found);
  if (std::optional<Step> inverse = apply(step, text, selectRestored)) push(to, std::move(*inverse));
}

std::optional<CocoaUndo::Step> CocoaUndo::apply(const Step& step, UndoableTextField& invoking, bool selectRestored) {
  UndoableTextField* target = nullptr;
  // A field's step goes to the invoking field. Any other step goes to the Text that recorded it,
  // which need not be the one that invoked the undo.
  if (step.fieldEditor) {
    if (invoking.undoSingleLine()) target = &invoking;
  } else if (step.life.alive() && step.text->undoMounted()) {
    target = step.text;
  }
  if (target == nullptr) return std::nullopt;

  const std::u16string current = target->undoText();
  const std::int64_t length = lengthOf(current);
  // Example: " world" typed after "hello" is start 5, length 6, removed "". Undo replaces 5 to 11
  // with nothing, and the inverse is start 5, length 0, removed " world"; redoing that puts the
  // caret at 11.
  const std::int64_t from = std::clamp<std::int64_t>(step.start, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(step.start + step.length, from, length);
  const std::int64_t putEnd = from + lengthOf(step.removed);
  const tk::TextSelection selection =
      selectRestored ? tk::TextSelection{from, putEnd} : tk::TextSelection::collapsed(putEnd);

  // Built from the text read before `applyUndo` changes it, and from the clamped start, so that it
  // describes the text as it will be afterwards.
  Step inverse = step;
  inverse.start = from;
  inverse.length = lengthOf(step.removed);
  inverse.removed = slice(current, from, to);
  inverse.coalescible = false;
  target->applyUndo(from, to, step.removed, selection);
  return inverse;
}

void CocoaUndo::focused(UndoableTextField& text) {
  if (text.undoSingleLine()) return;
  // One field step is enough to clear everything, the multi-line steps in both stacks included.
  if (std::any_of(undoStack_.begin(), undoStack_.end(), [](const Step& s) { return s.fieldEditor; })) clear();
}

// Win32Undo

void Win32Undo::replace(std::int64_t from, std::int64_t to, std::u16string removed, std::u16string_view inserted) {
  // `savedText_` is what was removed, and `start_` with `length_` is the range now standing in its
  // place. Backspacing "c" and then "b" from "abc" saves "bc" at 1. A deletion after typing
  // (`length_` not 0) starts afresh, so the typed run is forgotten.
  if (from != to) {
    if (length_ == 0 && !savedText_.empty() && from == start_) {
      savedText_ += removed;  // forward deletions at one place
    } else {
      if (length_ == 0 && !savedText_.empty() && to == start_) removed += savedText_;  // backward deletions
      savedText_ = std::move(removed);
      start_ = from;
    }
    length_ = 0;
  }
  if (inserted.empty()) return;
  // An insertion at `start_` or at the end of the run extends it and keeps `savedText_`: "cat"
  // replaced by "d", then "o" typed behind it, gives length 2 and still restores "cat". Anywhere
  // else a new run begins with nothing to restore.
  if (from != start_ && (length_ == 0 || from != start_ + length_)) {
    start_ = from;
    length_ = lengthOf(inserted);
    savedText_.clear();
  } else {
    length_ += lengthOf(inserted);
  }
}

void Win32Undo::empty() {
  // `start_` may stay: with nothing saved and length 0, the next `replace` either overwrites it or
  // inserts exactly there.
  savedText_.clear();
  length_ = 0;
}

void Win32Undo::edited(UndoableTextField& /*text*/, std::int64_t start, std::u16string_view removed,
                       std::u16string_view inserted, TextEditKind /*kind*/, bool /*collapsed*/) {
  replace(start, start + lengthOf(removed), std::u16string(removed), inserted);
}

void Win32Undo::api(UndoableTextField& /*text*/, TextApiEdit kind, std::int64_t offset, std::u16string_view removed,
                    std::u16string_view inserted) {
  if (kind == TextApiEdit::paste || kind == TextApiEdit::cut) {
    replace(offset, offset + lengthOf(removed), std::u16string(removed), inserted);
  } else {
    // The remembered range would no longer fit the changed text, so nothing is left to undo.
    empty();
  }
}

void Win32Undo::undo(UndoableTextField& text) {
  if (text.undoReadOnly() || !canUndo()) return;
  const std::u16string current = text.undoText();
  const std::int64_t length = lengthOf(current);
  const std::int64_t s = start_;
  const std::int64_t n = length_;
  const std::u16string saved = savedText_;
  // The old record must be gone before `replace` runs, or it would merge with the inverse. After
  // undoing a deletion of "cat", `savedText_` would still hold "cat", and the next undo would put
  // it back instead of removing it.
  empty();
  const std::int64_t from = std::clamp<std::int64_t>(s, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(s + n, from, length);
  // The inverse, so that the next undo redoes.
  replace(from, to, slice(current, from, to), saved);
  // `replace` has just set `start_` and `length_` to the restored text, so the selection covers
  // it: "do" at 4 turned back into "cat" selects 4 to 7.
  text.applyUndo(from, to, saved, tk::TextSelection{start_, start_ + length_});
}

// TextUndoModels

template <class Model>
Model& TextUndoModels::WeakMap<Model>::at(const TextUndoKey& key) {
  // An address alone does not identify a key, so an entry counts only while its lifetime is alive.
  // Models sit behind pointers and keep their address when the map rehashes.
  const auto found = entries_.find(key.identity);
  if (found != entries_.end() && found->second.life.alive()) return *found->second.model;
  if (found != entries_.end()) {
    // An ended key's address, taken again by a new one.
    found->second = Entry{key.life, std::make_unique<Model>()};
    return *found->second.model;
  }
  // Dead entries are swept when the map reaches a limit, not on each lookup. If 100 entries
  // survive, the next sweep comes at 200, or at `kFirstSweep` if that is larger.
  if (entries_.size() >= sweepAt_) {
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.life.alive(); });
    sweepAt_ = std::max(kFirstSweep, 2 * entries_.size());
  }
  return *entries_.emplace(key.identity, Entry{key.life, std::make_unique<Model>()}).first->second.model;
}

TextUndo& TextUndoModels::of(UndoableTextField& text, const std::optional<TextUndoKey>& shell, TextUndoFlavor flavour) {
  switch (flavour) {
    case TextUndoFlavor::win32: return win32_.at(TextUndoKey::of(text));
    // Fields with the same shell key share one history; without a usable shell key the field gets
    // its own.
    case TextUndoFlavor::cocoa: return cocoa_.at(shell && shell->identity != nullptr ? *shell : TextUndoKey::of(text));
    case TextUndoFlavor::none: break;
  }
  return none_;
}

// Keys

bool TextUndoShortcut::accepts(const tk::KeyEvent& event, const tk::HardwareKeyboard& keyboard) const {
  // Modifiers must match exactly, so Control+Shift+Z never passes for Control+Z. Every event type
  // except up is accepted.
  return event.type != tk::KeyEventType::up && event.logicalKey == trigger && keyboard.isControlPressed() == control &&
         keyboard.isShiftPressed() == shift && keyboard.isAltPressed() == alt && keyboard.isMetaPressed() == meta;
}

std::vector<TextUndoShortcut> textUndoShortcuts(TextUndoFlavor flavour) {
  using Key = tk::LogicalKeyboardKey;
  using I = TextUndoIntent;
  // These chords are listed for every flavour with their intent left at the default; `bind` below
  // fills in those that the flavour uses.
  std::vector<TextUndoShortcut> map = {
      {.trigger = Key::keyZ, .control = true},
      {.trigger = Key::keyZ, .control = true, .shift = true},
      {.trigger = Key::keyY, .control = true},
      {.trigger = Key::keyZ, .meta = true},
      {.trigger = Key::keyZ, .shift = true, .meta = true},
  };
  // A chord already listed is overwritten in place. Appending it would have no effect, because the
  // lookup stops at the first match.
  const auto bind = [&map](const TextUndoShortcut& binding) {
    const auto same = std::find_if(map.begin(), map.end(), [&binding](const TextUndoShortcut& s) {
      return s.trigger == binding.trigger && s.control == binding.control && s.shift == binding.shift &&
             s.alt == binding.alt && s.meta == binding.meta;
    });
    if (same != map.end()) {
      *same = binding;
    } else {
      map.push_back(binding);
    }
  };
  switch (flavour) {
    case TextUndoFlavor::none: break;
    case TextUndoFlavor::win32:
      bind({.trigger = Key::keyZ, .control = true, .intent = I::undo});
      // The same intent as without Shift: a second undo is this model's redo.
      bind({.trigger = Key::keyZ, .control = true, .shift = true, .intent = I::undo});
      bind({.trigger = Key::backspace, .alt = true, .intent = I::undo});
      break;
    case TextUndoFlavor::cocoa:
      // Control stands for Command here, as in every Linux field.
      bind({.trigger = Key::keyZ, .control = true, .intent = I::undo});
      bind({.trigger = Key::keyZ, .control = true, .shift = true, .intent = I::redo});
      bind({.trigger = Key::keyY, .control = true, .intent = I::redo});
      break;
  }
  return map;
}

TextUndoIntent textUndoIntentFor(TextUndoFlavor flavour, const tk::KeyEvent& event,
                                 const tk::HardwareKeyboard& keyboard) {
  for (const TextUndoShortcut& shortcut : textUndoShortcuts(flavour)) {
    if (shortcut.accepts(event, keyboard)) return shortcut.intent;
  }
  return TextUndoIntent::none;
}

}  // namespace kestrel
