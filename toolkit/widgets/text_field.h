// The toolkit's text field: an editable text with its controller, caret,
// selection gestures, editing shortcuts, clipboard and input method, framed
// by an InputDecorator.
//
//   auto controller = std::make_shared<TextEditingController>(u"name");
//   make<TextField>(TextField::Options{.controller = controller, .focusNode = node, .onChanged = ...})
//
// Edits by the user go through the input filter, then into the controller,
// then onChanged. Setting the controller's value from outside reports no
// change. Offsets are UTF-16 code units; deletion, caret moves and the
// length limit work on grapheme clusters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/services/text_input.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/input_decorator.h"

namespace tk {

class TextEditingController final : public ValueNotifier<TextEditingValue> {
 public:
  explicit TextEditingController(std::u16string text = {});

  const std::u16string& text() const { return value().text; }
  const TextSelection& selection() const { return value().selection; }
  const TextRange& composing() const { return value().composing; }
  // A new text with the caret at its end and nothing composing.
  void setText(std::u16string text);
  void setSelection(TextSelection selection);
  void clearComposing();
  // Empties the field as a user edit would (the field reports onChanged).
  // Without a mounted field it is a plain setText("").
  void clear();

 private:
  friend class TextFieldState;
  std::function<void()> userClear_;
};

// Decides what a user edit leaves: given the value before and the value the
// edit proposes, the value to take (the old one refuses the edit).
using TextInputFilter =
    std::function<TextEditingValue(const TextEditingValue& before, const TextEditingValue& proposed)>;

class RenderEditable;

class TextField final : public StatefulWidget {
 public:
  struct Options {
    std::shared_ptr<TextEditingController> controller;  // required
    FocusNode* focusNode = nullptr;                     // required, owned by the caller
    TextStyle style;
    TextAlign textAlign = TextAlign::start;
    InputVerticalAlign verticalAlign = InputVerticalAlign::center;
    bool obscureText = false;
    std::u16string obscuringCharacter = u"\u2022";
    // Lines shown; none: as many as the text has (multi-line).
    std::optional<int> maxLines = 1;
    // Fills the height it is given (a multi-line field in its bounds).
    bool expands = false;
    // Wraps long lines (multi-line only); off, lines scroll sideways.
    bool wrap = true;
    TextInputType keyboardType = TextInputType::text;
    // unspecified or done: Enter submits; newline: Enter inserts "\n".
    TextInputAction textInputAction = TextInputAction::unspecified;
    bool readOnly = false;
    bool enableInteractiveSelection = true;
    bool autocorrect = true;
    bool enableSuggestions = true;
    // Grapheme clusters; longer input is cut to fit. None, 0 or below: no limit.
    std::optional<std::int64_t> maxLength;
    bool enabled = true;
    // None: no frame at all (the owner draws one around the field).
    std::optional<InputDecoration> decoration;
    InputStates decorationStates;  // focused is the field's own; hovered and empty from the owner
    Color cursorColor = colors::black;
    Color selectionColor = 0x663399FF;
    bool selectAllOnFocus = false;
    bool autofocus = false;
    std::function<void(const std::u16string&)> onChanged;
    std::function<void()> onEditingComplete;
    std::function<void(const std::u16string&)> onSubmitted;
    TextInputFilter inputFilter;
    // Sees every key event that reaches the focused field, before the field
    // and its shortcuts act on it; the event goes on to them either way.
    std::function<void(const KeyEvent&)> onKeyEvent;
    // Keys the editable text's render object (RenderEditable).
    GlobalKeyPtr editableKey;
    // The editable text in a layer of its own, so that a blink repaints it
    // alone. Off, it paints in its owner's layer, as a picture of the field
    // painted there would: at the same sub-pixel offset, not one resampled.
    bool editableInOwnLayer = true;
  };
  explicit TextField(Options options, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<State> createState() const override;

 private:
  Options options_;
};

// What owners ask of a field's editable text, found through editableKey.
class RenderEditableQueries {
 public:
  virtual ~RenderEditableQueries() = default;
  // The text position under a point in global coordinates.
  virtual TextPosition positionAtGlobal(Offset global) const = 0;
  // The caret's rectangle in global coordinates.
  virtual Rect caretRectGlobal() const = 0;
  // The word around an offset (UAX #29).
  virtual TextRange wordAt(std::int64_t offset) const = 0;
};
// The queries of the editable text keyed by `key`, or null while none is laid out.
const RenderEditableQueries* editableQueries(const GlobalKey& key);

}  // namespace tk
