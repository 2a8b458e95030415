// LineEditor: the multi-line editor over a LineDocument, for texts of any
// length. Its controller holds a LineEditValue; every change the user makes
// (keys, pointer, the platform's text input) passes one entry that applies
// the text limit and the owner's gate, sets the controller and reports the
// new text. The render box (RenderLineEditor) lays out only the lines
// around the view; the platform's text input sees only a window of whole
// lines around the selection, in its "\n"-only form, and what comes back
// keeps the host's line breaks of the lines it did not change.
//
//   auto controller = std::make_shared<LineEditorController>(u"a\r\nb");
//   make<LineEditor>(LineEditor::Options{.controller = controller, .focusNode = &node, .onLinesChanged = ...})
//
// The editing keys are the toolkit's (textEditingShortcuts) plus Page
// Up/Down; the editor serves them with its own actions: word moves stop at
// line ends, vertical moves keep their x through short lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/editing/line_document.h"
#include "kestrel/src/editing/line_editor_render.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/actions.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class LineEditorController final : public tk::ValueNotifier<LineEditValue> {
 public:
  explicit LineEditorController(std::u16string text = {})
      : tk::ValueNotifier<LineEditValue>(LineEditValue::text(std::move(text))) {}

  const std::u16string& text() const { return value().document()->text(); }
  const LineSelection& selection() const { return value().selection(); }
  // The selection set, nothing composing.
  void setSelection(LineSelection selection) { setValue(value().copyWith(selection, tk::TextRange::empty())); }
};

// A page up or down (Page Up, Page Down; Shift extends).
struct LinePageMoveIntent : tk::Intent {
  LinePageMoveIntent(bool forward, bool extend) : forward(forward), extend(extend) {}
  bool forward;
  bool extend;
};
// The characters around the caret swap places.
struct TransposeCharactersIntent : tk::Intent {};
// A range replaced by a text, as an input method's correction does: the
// text takes the range's place and the caret goes after it.
struct ReplaceLineTextIntent : tk::Intent {
  ReplaceLineTextIntent(tk::TextRange range, std::u16string text) : range(range), text(std::move(text)) {}
  tk::TextRange range;
  std::u16string text;
};

class LineEditor final : public tk::StatefulWidget {
 public:
  struct Options {
    std::shared_ptr<LineEditorController> controller;  // required
    tk::FocusNode* focusNode = nullptr;                // required, owned by the caller
    tk::TextStyle style;
    tk::TextAlign textAlign = tk::TextAlign::start;
    bool readOnly = false;
    bool enabled = true;
    tk::Color cursorColor = tk::colors::black;
    tk::Color selectionColor = 0x663399FF;
    // Grapheme clusters; none or <= 0: no limit.
    std::optional<std::int64_t> textLimit;
    // The owner's verdict on a change of text: the value to apply (the
    // current one holds the change back).
    std::function<LineEditValue(const LineEditValue& current, const LineEditValue& proposed)> gate;
    std::function<void(const std::u16string&)> onLinesChanged;
    std::function<void(std::int64_t start, std::int64_t end)> onWordSelected;
    // Sees every key event that reaches the focused editor, before the
    // editor and its shortcuts act on it; the event goes on to them either way.
    std::function<void(const tk::KeyEvent&)> onKeyEvent;
    bool wrap = false;
    // Keys the render box (RenderLineEditor).
    tk::GlobalKeyPtr viewportKey;
  };
  explicit LineEditor(Options options, tk::KeyPtr key = nullptr)
      : tk::StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  Options options_;
};

// The render box of the editor keyed by `viewportKey`, or null while none is laid out.
RenderLineEditor* lineEditorRender(const tk::GlobalKey& viewportKey);

}  // namespace kestrel
