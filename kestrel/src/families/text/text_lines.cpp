// The Text in the LineEditor: a MULTI Text with bounds. The editor's gate is
// the edit pipeline's, its changes are reported as the field's are, and the
// host's texts and selections reach it through the same rules.
#include <algorithm>

#include "kestrel/src/families/text/text_tessel.h"
#include "kestrel/src/theme/settings/text_theme_settings.h"
#include "toolkit/widgets/input_decorator.h"
#include "toolkit/widgets/semantics.h"

namespace kestrel {
namespace {

constexpr std::int64_t kSelectionTag = 5446;

}  // namespace

bool TextImpl::wantsLines() {
  const auto& b = model().bounds;
  return multi() && !password() && b && b->width > 0 && b->height > 0 &&
         !tk::SemanticsBinding::instance().semanticsEnabled();
}

namespace {

// Whether a still refers to b's object (never to a later one at its address).
template <class T, class U>
bool sameObject(const std::weak_ptr<T>& a, const std::shared_ptr<U>& b) {
  return b && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

LineEditorController& TextImpl::ensureLines() {
  if (!lines_) {
    lines_ = std::make_shared<LineEditorController>(model().text.value_or(u""));
    noteLinesSynced();
    linesListener_ = lines_->addListener(life_.guard([this] {
      updateLinesCaret();
      trackEmptiness();
    }));
  }
  return *lines_;
}

void TextImpl::noteLinesSynced() {
  const std::shared_ptr<VWidget>& m = stateModel();
  linesModel_ = m;
  linesModelVersion_ = m ? m->version : 0;
  linesDocument_ = lines_ ? lines_->value().document() : nullptr;
}

bool TextImpl::linesKnownSynced() {
  const std::shared_ptr<VWidget>& m = stateModel();
  return lines_ && sameObject(linesModel_, m) && m->version == linesModelVersion_ &&
         sameObject(linesDocument_, lines_->value().document());
}

void TextImpl::updateLinesCaret() {
  if (usesLines() && lines_) caret_.reportSelection(lines_->selection());
}

void TextImpl::chooseEditor() {
  const bool wants = wantsLines();
  const bool flips = usesLines_ && *usesLines_ != wants;
  usesLines_ = wants;
  if (!flips) return;
  // The content moves across as the host's would: no caret report.
  caret_.fromJava([this, wants] {
    if (wants) {
      LineEditorController& lines = ensureLines();
      const std::u16string& text = controller_->hostText();
      tk::TextSelection selection = controller_->javaSelection();
      if (!selection.isValid()) selection = tk::TextSelection::collapsed(static_cast<std::int64_t>(text.size()));
      lines.setValue(lines.value().editedTo(text, LineSelection(selection)));
    } else if (lines_) {
      controller_->setJavaValue({lines_->text(), lines_->selection(), {}});
    }
  });
}

void TextImpl::pushToLines() {
  LineEditorController& lines = ensureLines();
  const VText& m = model();
  // Read in place: the model's text may be long.
  const std::u16string_view host = m.text ? std::u16string_view(*m.text) : std::u16string_view();
  // Each long text compared at most once, and not at all while nothing has
  // changed since the two were last equal; the echo of the latest Modify is
  // known by the document it sent, not digested again.
  const bool same = linesKnownSynced() || sameUnits(lines.text(), host);
  std::optional<TextEcho> known;
  if (modifyEcho_ && modifyDocument_) {
    // The document is immutable: while the editor still shows the one the
    // last Modify sent, a host text equal to the shown one is that Modify's.
    if (same && lines.value().document() == modifyDocument_) known = modifyEcho_;
  } else if (modifyEcho_ && modifyEvent_.text && sameUnits(*modifyEvent_.text, host)) {
    known = modifyEcho_;
  }
  if (echoes_.isStaleTextEcho(host, same, known)) return;
  const auto length = static_cast<std::int64_t>(host.size());
  if (!same) {
    tk::TextSelection selection = tk::TextSelection::collapsed(readOnly() ? 0 : length);
    if (m.selection)
      selection = {std::clamp<std::int64_t>(m.selection->x, 0, length),
                   std::clamp<std::int64_t>(m.selection->y, 0, length)};
    lines.setValue(lines.value().editedTo(std::u16string(host), LineSelection(selection)));
  }
  noteLinesSynced();
  const bool touched = !lastChange || lastChange->touches(kSelectionTag);
  if (touched && m.selection && m.selection->x != m.selection->y && m.selection->x >= 0 && m.selection->y >= 0 &&
      m.selection->x <= length && m.selection->y <= length) {
    const LineSelection wanted(tk::TextSelection{m.selection->x, m.selection->y});
    if (lines.selection() != wanted) lines.setSelection(wanted);
  }
}

tk::WidgetPtr TextImpl::buildLineEditor(tk::BuildContext& context, const FieldLook& look, bool enabled,
                                        tk::TextAlign align, bool sized) {
  prepareEditor();
  const VText& m = model();
  const TextThemeExtension& theme = look.theme;
  LineEditor::Options o;
  ensureLines();
  o.controller = lines_;
  o.focusNode = liveNode_.get();
  o.style = fieldStyle(look);
  o.textAlign = align;
  o.readOnly = readOnly();
  o.enabled = enabled;
  o.cursorColor = foregroundColor(theme.textColor, m.foreground, std::max(4.5, theme.minTextContrast));
  o.textLimit = m.textLimit;
  o.gate = [this](const LineEditValue& current, const LineEditValue& proposed) { return gateLines(current, proposed); };
  o.onLinesChanged = life_.guard([this](const std::u16string& text) { handleLinesChanged(text); });
  o.onWordSelected = life_.guard([this](std::int64_t start, std::int64_t end) { wordSelected(start, end); });
  o.onKeyEvent = life_.guard([this](const tk::KeyEvent& event) {
    kinds_.keyDown(event, tk::HardwareKeyboard::instance());
    keysWithoutDisplay(event);
  });
  o.wrap = (m.style & text_style::kWrap) != 0;
  o.viewportKey = linesKey_;
  tk::WidgetPtr editor = tk::make<LineEditor>(std::move(o));
  tk::InputDecorator::Options frame;
  frame.decoration = decoration(context, look, sized, false);
  frame.states = tk::InputStates{liveNode_->hasFocus(), handover_.hovered(), empty_->value()};
  frame.verticalAlign = tk::InputVerticalAlign::top;
  frame.expands = sized;
  frame.style = fieldStyle(look);
  frame.textAlign = align;
  return tk::make<tk::InputDecorator>(std::move(frame), std::move(editor));
}

}  // namespace kestrel
