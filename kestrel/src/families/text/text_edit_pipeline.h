// The pieces of the Text's edit pipeline that stand on their own: the
// smallest change between two texts, an edit kept relative to the selection
// so that it can be replayed on a text that changed meanwhile, a proposal
// waiting for the host's verdict, and the dispatcher that tells undo what
// kind of edit the user made.
//
// TextImpl runs the pipeline itself (text_edit_pipeline.cpp): every user
// change of its field or line editor passes its gate; while the host has
// armed the modify gate, the change goes out as a proposal and shows only
// after the verdict, and later changes wait here as EditAtSelection.
//
//   const TextEdit e = editBetween(u"ab", caret(1), u"axb", caret(2));  // start 1, removed "", inserted "x"
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kestrel/src/editing/text_undo.h"
#include "toolkit/services/actions.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_editing.h"

namespace kestrel {

struct TextEdit {
  std::int64_t start = 0;
  std::u16string removed;
  std::u16string inserted;
};

// The change between two texts, anchored at the selections when all their
// ends are valid: typing a letter in front of the same letter is an insertion
// at the caret, not after the common prefix.
TextEdit editBetween(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                     const std::u16string& newText, const tk::TextSelection& newSelection);

// An edit relative to the selection it will be replayed at.
struct EditAtSelection {
  std::int64_t before = 0;  // from the replaced range's start to the selection start
  std::int64_t after = 0;   // from the selection end to the replaced range's end
  std::u16string inserted;
  std::int64_t base = 0;  // the new selection, from the replaced range's start
  std::int64_t extent = 0;

  static EditAtSelection between(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                                 const std::u16string& newText, const tk::TextSelection& newSelection);
  // The edit replayed on a text (clamped to it).
  std::pair<std::u16string, tk::TextSelection> on(const std::u16string& text, tk::TextSelection selection) const;
};

// A change sent to the host, waiting for its verdict.
struct ProposedEdit {
  std::u16string text;  // host form, whole
  std::int64_t caret = 0;
  std::function<void()> apply;  // shows it
  std::function<void()> undo;   // records its undo step; may be empty
};

// Tells undo what the user's edit was. Every editing command of the Text's
// editor runs through it (route), which forces the command's kind; keys seen
// before the editor leave a hint for changes that come from the platform's
// text input; a paste marks the change that its clipboard read brings.
class TextEditKindDispatcher {
 public:
  void keyDown(const tk::KeyEvent& event, const tk::HardwareKeyboard& keyboard);
  std::any invokeAction(tk::Action& action, const tk::Intent& intent);
  static std::optional<TextEditKind> kindOf(const tk::Intent& intent);
  // Reads and clears the key hint.
  TextEditKind kindOfEdit(const std::u16string& removed, const std::u16string& inserted, bool composed,
                          bool atSelectionEnd, bool collapsed);
  // Puts this dispatcher in front of the editing actions that the node's
  // editor installs around it: the node's own actions come first.
  void route(tk::FocusNode& node);

 private:
  std::optional<TextEditKind> forced_;
  bool pastePending_ = false;
  std::optional<TextEditKind> hint_;
};

}  // namespace kestrel
