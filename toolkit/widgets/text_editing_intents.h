// The app-wide editing keys of every editable text: the intents they raise,
// the shortcut map, and the actions that carry the intents out on an
// editor. An editor offers itself as a TextEditingTarget; the text field
// and a multi-line editor share the map and the actions.
//
//   make<Shortcuts>(textEditingShortcuts(multiline), make<Focus>(FocusOptions{.focusNode = node,
//                   .actions = textEditingActions(target)}, editor))
//
// Moves and deletions by character step over whole grapheme clusters; word
// moves go to the end of the next word and the start of the previous one,
// as native Linux fields do. The clipboard is the system's (Clipboard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/actions.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/widgets/shortcuts.h"

namespace tk {

enum class CaretMovement {
  character,  // a grapheme cluster
  word,
  line,          // to the visual line's start or end (Home, End)
  document,      // to the text's start or end (Ctrl+Home, Ctrl+End)
  verticalLine,  // one line up or down, at the same x
};

// Moves the caret, or with `extend` the selection's extent.
struct MoveCaretIntent : Intent {
  MoveCaretIntent(CaretMovement movement, bool forward, bool extend)
      : movement(movement), forward(forward), extend(extend) {}
  CaretMovement movement;
  bool forward;
  bool extend;
};

// Deletes the selection, or without one up to the next (previous) boundary.
struct DeleteTextIntent : Intent {
  DeleteTextIntent(CaretMovement movement, bool forward) : movement(movement), forward(forward) {}
  CaretMovement movement;  // character or word
  bool forward;
};

struct SelectAllTextIntent : Intent {};
struct CopySelectionTextIntent : Intent {};
struct CutSelectionTextIntent : Intent {};
struct PasteTextIntent : Intent {};

// The bindings: arrows (Shift extends, Control by word), Home/End,
// Ctrl+Home/End, Up/Down when multi-line, Ctrl+A, Backspace/Delete (Control
// by word), Ctrl+C/X/V, Ctrl+Insert, Shift+Insert, Shift+Delete.
std::vector<ShortcutBinding> textEditingShortcuts(bool multiline);

// An editor the actions work on.
class TextEditingTarget {
 public:
  virtual ~TextEditingTarget() = default;
  virtual TextEditingValue editingValue() const = 0;
  // A selection the user made (no change of text).
  virtual void userSelect(const TextSelection& selection) = 0;
  // An edit the user made: `range` replaced by `text`, the caret after it.
  // The editor's filters and limits may change or refuse it.
  virtual void userReplace(TextRange range, const std::u16string& text) = 0;
  virtual bool readOnly() const = 0;
  // An obscured text gives nothing to the clipboard and no word steps.
  virtual bool obscured() const = 0;
  // The visual line around an offset; the whole text by default.
  virtual TextRange lineAt(std::int64_t offset) const;
  // The offset one line up or down; absent at the first (last) line.
  virtual std::optional<std::int64_t> lineAbove(std::int64_t) const { return std::nullopt; }
  virtual std::optional<std::int64_t> lineBelow(std::int64_t) const { return std::nullopt; }
  // Ends with the editor: a paste that arrives later is dropped then.
  virtual Lifetime::Watch editingLifetime() const = 0;
};

// The offset a move from `from` reaches in `value` (for editors that move
// the caret on their own, as a press with Shift does).
std::int64_t caretMoveTarget(const TextEditingTarget& target, const TextEditingValue& value, std::int64_t from,
                             CaretMovement movement, bool forward);

// Actions for the intents above on the target, which must outlive them
// (the paste checks editingLifetime).
Actions textEditingActions(TextEditingTarget& target);
// The same actions added to an existing map.
void addTextEditingActions(Actions& actions, TextEditingTarget& target);

}  // namespace tk
