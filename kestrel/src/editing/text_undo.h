// Undo and redo of the user's edits in Text controls. A Text's own editor
// never undoes by itself: its undo keys are swallowed, and the edit pipeline
// feeds an undo model with one step per applied edit (edited) and with the
// host's API edits (api). An undo goes back into the Text through applyUndo,
// which is an edit like any other, so the host sees it as a Modify.
//
// Three flavours: cocoa (one history per Shell, typing and backspacing runs
// joined), win32 (one single toggling level per Text) and none. Models are
// kept per engine, under the Shell's or the Text's key, and go away once the
// key's lifetime has ended.
//
//   TextUndo::of(text, shellKey, currentTextUndoFlavor()).edited(text, 4, u"", u"a", TextEditKind::typing, true);
//   switch (textUndoIntentFor(currentTextUndoFlavor(), event, tk::HardwareKeyboard::instance())) { ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/services/text_editing.h"

namespace kestrel {

enum class TextUndoFlavor { cocoa = 0, win32 = 1, none = 2 };

// The flavour every Text uses; nothing selects the others yet.
constexpr TextUndoFlavor currentTextUndoFlavor() { return TextUndoFlavor::cocoa; }

// The kind of a user's edit, as undo groups it.
enum class TextEditKind { typing, backspace, cut, other };

// The host's API edits, by their wire codes.
enum class TextApiEdit { setText = 1, append = 2, insert = 3, paste = 4, cut = 5 };

// The API edit of a wire code; none for a code this renderer does not know.
std::optional<TextApiEdit> textApiEditOf(std::int64_t code);

// What an undo model needs of a Text. The Text's lifetime must end before
// the object does (in dispose at the latest): models keep the address only
// together with this watch.
class UndoableTextField {
 public:
  virtual ~UndoableTextField() = default;

  virtual std::u16string undoText() const = 0;
  // Replaces [start, end) of the current text with text and shows selection.
  virtual void applyUndo(std::int64_t start, std::int64_t end, std::u16string_view text,
                         tk::TextSelection selection) = 0;
  virtual bool undoReadOnly() const = 0;
  // No MULTI in the style.
  virtual bool undoSingleLine() const = 0;
  virtual bool undoFocused() const = 0;
  virtual bool undoMounted() const = 0;
  virtual tk::Lifetime::Watch undoLifetime() const = 0;

  bool undoMulti() const { return !undoSingleLine(); }
};

// What a model is kept under: an object's address, for identity only, and
// its lifetime. A Shell's state or a Text's state.
struct TextUndoKey {
  const void* identity = nullptr;
  tk::Lifetime::Watch life;

  static TextUndoKey of(const UndoableTextField& text) { return {&text, text.undoLifetime()}; }
};

class TextUndo {
 public:
  virtual ~TextUndo() = default;

  // Operations a flavour does not have do nothing.
  virtual void edited(UndoableTextField& /*text*/, std::int64_t /*start*/, std::u16string_view /*removed*/,
                      std::u16string_view /*inserted*/, TextEditKind /*kind*/, bool /*collapsed*/) {}
  virtual void api(UndoableTextField& /*text*/, TextApiEdit /*kind*/, std::int64_t /*offset*/,
                   std::u16string_view /*removed*/, std::u16string_view /*inserted*/) {}
  virtual void undo(UndoableTextField& /*text*/) {}
  virtual void redo(UndoableTextField& /*text*/) {}
  virtual void focused(UndoableTextField& /*text*/) {}

  // The current engine's model for the Text in its Shell (nullopt: the Text
  // is in no Shell). The reference stays valid while its key lives.
  static TextUndo& of(UndoableTextField& text, const std::optional<TextUndoKey>& shell, TextUndoFlavor flavour);
};

class NoUndo final : public TextUndo {};

// One history per Shell. Every single-line Text shares one target, as
// windows share one field editor, and the Shell-wide clears see them as one.
// A step also records the Text it came from: a run joins only within its
// Text, an undo in a single-line Text takes only that Text's newest step,
// and one in a multi-line Text passes over the fields' steps, so no step
// ever writes into a Text it was not recorded in.
class CocoaUndo final : public TextUndo {
 public:
  // Steps kept per stack; the oldest go first.
  static constexpr std::size_t kMaxSteps = 1000;

  struct Step {
    bool fieldEditor = false;           // the shared target of single-line Texts
    UndoableTextField* text = nullptr;  // the Text it was recorded in; use only while life is alive
    tk::Lifetime::Watch life;
    std::int64_t start = 0;
    std::int64_t length = 0;  // of the text the edit inserted
    std::u16string removed;
    bool coalescible = false;

    // Whether the step's target is the one of this Text's edits.
    bool targets(const UndoableTextField& field) const;
    bool recordedIn(const UndoableTextField& field) const;
  };

  void edited(UndoableTextField& text, std::int64_t start, std::u16string_view removed, std::u16string_view inserted,
              TextEditKind kind, bool collapsed) override;
  void api(UndoableTextField& text, TextApiEdit kind, std::int64_t offset, std::u16string_view removed,
           std::u16string_view inserted) override;
  void undo(UndoableTextField& text) override;
  void redo(UndoableTextField& text) override;
  void focused(UndoableTextField& text) override;

  // Newest last.
  const std::deque<Step>& undoStack() const { return undoStack_; }
  const std::deque<Step>& redoStack() const { return redoStack_; }
  bool sealed() const { return sealed_; }

 private:
  static Step stepOf(UndoableTextField& text, std::int64_t start, std::int64_t length, std::u16string removed,
                     bool coalescible);
  static void push(std::deque<Step>& stack, Step step);
  void clear();
  void take(std::deque<Step>& from, std::deque<Step>& to, UndoableTextField& text, bool selectRestored);
  std::optional<Step> apply(const Step& step, UndoableTextField& invoking, bool selectRestored);

  std::deque<Step> undoStack_;
  std::deque<Step> redoStack_;
  bool sealed_ = false;
};

// One level per Text that toggles: undo, then undo again, redoes.
class Win32Undo final : public TextUndo {
 public:
  void edited(UndoableTextField& text, std::int64_t start, std::u16string_view removed, std::u16string_view inserted,
              TextEditKind kind, bool collapsed) override;
  void api(UndoableTextField& text, TextApiEdit kind, std::int64_t offset, std::u16string_view removed,
           std::u16string_view inserted) override;
  void undo(UndoableTextField& text) override;

  bool canUndo() const { return length_ > 0 || !savedText_.empty(); }
  const std::u16string& savedText() const { return savedText_; }
  std::int64_t start() const { return start_; }
  std::int64_t length() const { return length_; }

 private:
  void replace(std::int64_t from, std::int64_t to, std::u16string removed, std::u16string_view inserted);
  void empty();

  std::u16string savedText_;  // what undo puts back
  std::int64_t start_ = 0;
  std::int64_t length_ = 0;  // how much from start undo takes away
};

// The engine's undo models: "Win32 undo" per Text, "Cocoa undo" per Shell
// (or per Text outside a Shell). A model whose key has ended is never handed
// out again and is freed at the next sweep, which runs once the maps have
// doubled since the last one.
class TextUndoModels {
 public:
  TextUndo& of(UndoableTextField& text, const std::optional<TextUndoKey>& shell, TextUndoFlavor flavour);
  // Models held, ended keys' included until swept.
  std::size_t kept() const { return win32_.size() + cocoa_.size(); }

 private:
  template <class Model>
  class WeakMap {
   public:
    Model& at(const TextUndoKey& key);
    std::size_t size() const { return entries_.size(); }

   private:
    struct Entry {
      tk::Lifetime::Watch life;
      std::unique_ptr<Model> model;
    };
    static constexpr std::size_t kFirstSweep = 16;

    std::unordered_map<const void*, Entry> entries_;
    std::size_t sweepAt_ = kFirstSweep;
  };

  NoUndo none_;
  WeakMap<Win32Undo> win32_;  // "Win32 undo"
  WeakMap<CocoaUndo> cocoa_;  // "Cocoa undo"
};

// The Text's undo keys. Every flavour swallows Control+Z, Control+Shift+Z,
// Control+Y, Meta+Z and Meta+Shift+Z (noUndo), so the editor's own undo never
// runs; the flavour then binds its own. A binding takes exactly its
// modifiers, fires on repeats too and ignores the lock keys.
enum class TextUndoIntent { none, noUndo, undo, redo };

struct TextUndoShortcut {
  tk::LogicalKeyboardKey trigger{0};
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  TextUndoIntent intent = TextUndoIntent::noUndo;

  bool accepts(const tk::KeyEvent& event, const tk::HardwareKeyboard& keyboard) const;
};

std::vector<TextUndoShortcut> textUndoShortcuts(TextUndoFlavor flavour);
// The intent of the first shortcut of the flavour that accepts the key.
TextUndoIntent textUndoIntentFor(TextUndoFlavor flavour, const tk::KeyEvent& event,
                                 const tk::HardwareKeyboard& keyboard);

}  // namespace kestrel
