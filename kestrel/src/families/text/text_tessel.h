// The SWT Text: the toolkit's text field, one-line or multi-line, framed by
// the theme's decoration. A one-line Text that was never focused and is not
// hovered is painted at rest (TextAtRest): the same pixels as the blurred
// field, without its editing machinery; the first hover, press, traversal
// or host focus request hands it over to the live field, and once focused
// it stays live.
//
// The host's text keeps its own line breaks ("\r\n", "\r"); the field edits
// an input form with "\n" only, and TextFieldController maps offsets and
// texts between the two. A MULTI Text with bounds edits in the LineEditor
// instead, which holds texts of any length.
//
// Every user edit passes the edit pipeline (text_edit_pipeline.cpp): it is
// reported as Modify (65) with the whole host-form text and the caret, at
// once, or, while the host has armed the modify gate, as a proposal that
// shows only after the host's verdict. Undo is the Shell's history of those
// edits (text_undo.h) and an undo is an edit like any other. Caret moves go
// out as Verify (107), Enter in a one-line Text as DefaultSelection (86),
// the clear icon as Modify "" then DefaultSelection with detail 256.
// Host texts that echo an older Modify of the user's are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/editing/client_caret_report.h"
#include "kestrel/src/editing/line_editor.h"
#include "kestrel/src/editing/pending_text_echoes.h"
#include "kestrel/src/editing/text_undo.h"
#include "kestrel/src/families/text/text_at_rest.h"
#include "kestrel/src/families/text/text_edit_pipeline.h"
#include "kestrel/src/input/veto_gate.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/scrolling/at_rest_handover.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "kestrel/src/theme/settings/text_theme_settings.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/text/text_painter.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel {

// SWT style bits the Text reads.
namespace text_style {
inline constexpr std::int64_t kMulti = 0x2;
inline constexpr std::int64_t kReadOnly = 0x8;
inline constexpr std::int64_t kWrap = 0x40;
inline constexpr std::int64_t kSearch = 0x80;
inline constexpr std::int64_t kIconCancel = 0x100;
inline constexpr std::int64_t kIconSearch = 0x200;
inline constexpr std::int64_t kBorder = 0x800;
inline constexpr std::int64_t kPassword = 0x400000;
}  // namespace text_style

// The obscuring character of an echoCharacter: none for none or 0; the
// character when the code makes one UTF-16 unit that is a character
// (not a lone surrogate); "•" otherwise.
std::optional<std::u16string> obscuringCharacterOf(std::optional<std::int64_t> echoCharacter);

// The text as shown: lone surrogates become U+FFFD, one unit for one, so
// offsets stay as they are.
std::u16string shownForm(std::u16string text);

// The toolkit field's controller with the host-form text beside it. The
// field shows the input form ("\n" breaks) of a MULTI Text; the host form
// keeps the breaks the host sent, and a user's edit changes the host form
// only where it changed the input form.
class TextFieldController {
 public:
  TextFieldController(std::function<bool()> multi, std::u16string hostText);
  TextFieldController(const TextFieldController&) = delete;
  TextFieldController& operator=(const TextFieldController&) = delete;
  ~TextFieldController();

  const std::shared_ptr<tk::TextEditingController>& field() const { return field_; }
  const std::u16string& hostText() const { return hostText_; }

  // The field's value in host form.
  tk::TextEditingValue javaValue() const;
  // Shows a host-form value (its input form with MULTI).
  void setJavaValue(const tk::TextEditingValue& value);
  tk::TextSelection javaSelection() const { return javaValue().selection; }
  void setJavaSelection(const tk::TextSelection& selection);
  // The host-form selection of an input-form one.
  tk::TextSelection javaSelectionOf(const tk::TextSelection& selection) const;
  // The host-form value that an input-form value of the field stands for.
  tk::TextEditingValue hostValueOf(const tk::TextEditingValue& input) const;

 private:
  void fieldChanged();
  tk::TextEditingValue inputFormOf(std::u16string_view text, const tk::TextSelection& selection,
                                   const tk::TextRange& composing) const;
  // Shows hostText_ in the field with a host-form selection.
  void showHostText(const tk::TextSelection& selection, const tk::TextRange& composing);

  std::function<bool()> multi_;
  std::shared_ptr<tk::TextEditingController> field_;
  std::u16string hostText_;
  std::u16string shownText_;  // the field's text when the host text was last brought in line
  bool writing_ = false;
  tk::ListenerId listener_ = 0;
};

class TextImpl : public ControlImplOf<TextSwt, VText>, public UndoableTextField {
 public:
  TextImpl();
  ~TextImpl() override;

  void initState() override;
  void activate() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;
  bool sizeIsLayoutOnly(const tk::Size& builtSize, double newHeight) override;
  tk::FocusNode* swtFocusNode() override;
  void prepareForRequestedFocus() override;
  // Its layer is its own once live (LayerOnceLive): a keystroke, the caret's
  // blink and hover repaint this Text alone.
  bool drawsInOwnLayer() const override { return false; }
  // Keys go to the host from the field's own key listener (keysWithoutDisplay).
  bool forwardsKeysFromWrap() const override { return false; }
  void dispose() override;

  // Read by tests and the benchmark.
  bool live();
  bool restable();
  bool everFocused() const { return everFocused_; }
  bool menuLoan() const { return menuLoan_; }
  const TextFieldController& controller() const { return *controller_; }
  const PendingTextEchoes& echoes() const { return echoes_; }
  tk::FocusNode& liveNode() { return *liveNode_; }
  tk::FocusNode& restNode() { return *restNode_; }
  RenderTextAtRest* atRestBox() const;
  bool restInOwnLayer() const { return restLayered_; }
  VetoGate& modifyGate() { return *gate_; }
  std::size_t heldEdits() const { return held_.size(); }
  // The kind the last derived undo step was given.
  std::optional<TextEditKind> lastEditKind() const { return lastKind_; }
  // The line editor is this Text's editor (MULTI with bounds).
  bool usesLines() const { return usesLines_.value_or(false); }
  const std::shared_ptr<LineEditorController>& lines() const { return lines_; }
  TextUndo& undoModel();

  // UndoableTextField
  std::u16string undoText() const override;
  void applyUndo(std::int64_t start, std::int64_t end, std::u16string_view text, tk::TextSelection selection) override;
  bool undoReadOnly() const override;
  bool undoSingleLine() const override;
  bool undoFocused() const override;
  bool undoMounted() const override;
  tk::Lifetime::Watch undoLifetime() const override;

 private:
  const VText& model() { return state(); }
  VText& localModel() { return const_cast<VText&>(state()); }
  bool multi() { return (model().style & text_style::kMulti) != 0; }
  bool password() { return (model().style & text_style::kPassword) != 0; }
  bool hasSize();
  bool readOnly();
  bool takesTyping() { return !readOnly(); }

  // The theme record and the place a build reads the Text's looks from.
  struct FieldLook {
    const TextThemeExtension& theme;
    ColorPlace place;
  };
  tk::WidgetPtr buildTextField(tk::BuildContext& context, const FieldLook& look, bool enabled, tk::TextAlign align,
                               bool hasSize);
  // With the Text's size when it has one.
  tk::WidgetPtr buildAtRest(tk::BuildContext& context, const FieldLook& look, bool enabled, tk::TextAlign align,
                            std::optional<tk::Size> size);
  tk::InputDecoration decoration(tk::BuildContext& context, const FieldLook& look, bool hasSize, bool atRest);
  tk::TextStyle fieldStyle(const FieldLook& look);
  tk::InputStates decorationStates(bool focused);

  void handleTextChanged(const std::u16string& text);
  void handleSubmitted();
  void clearField();
  void updateCaretPosition();
  void trackEmptiness();
  void handleFocusChange();
  void handleRestFocus();
  void endMenuLoan();
  void watchMenuLoan();

  void handOverOnPress(const tk::PointerEvent& press);
  void handOver(std::optional<std::int64_t> offset = std::nullopt, int count = 1);
  tk::TextSelection clickSelection(std::int64_t offset, int count);
  void dragFromRest(const tk::PointerEvent& move);
  void selectDragFromRest(std::int64_t from);
  void releaseFromRest(const tk::PointerEvent& event);
  void wordSelected(std::int64_t start, std::int64_t end);

  // The edit pipeline (text_edit_pipeline.cpp).
  struct Baseline {
    std::u16string text;
    tk::TextSelection selection;
  };
  struct KnownEdit {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t insertedLength = 0;
  };
  tk::TextEditingValue gateTextField(const tk::TextEditingValue& before, const tk::TextEditingValue& input);
  // Whether the host-form change may show now; a withheld one is proposed or queued.
  bool gateEdit(const tk::TextEditingValue& old, const tk::TextEditingValue& next);
  LineEditValue gateLines(const LineEditValue& old, const LineEditValue& next);
  void handleLinesChanged(const std::u16string& text);
  void holdEdit(const std::u16string& oldText, const tk::TextSelection& oldSelection, const std::u16string& newText,
                const tk::TextSelection& newSelection, std::function<void()> apply, std::function<void()> undo);
  void proposeModify(std::shared_ptr<ProposedEdit> edit);
  void proposeHeld();
  void sendModify(const std::u16string& text, std::int64_t caret);
  // The same for the line editor's text, kept in `lent` (the model's own
  // copy) with its echo: the event writes from that buffer instead of a
  // copy of its own.
  void sendLinesModify(std::u16string& lent, const TextEcho& echo, std::int64_t caret);
  void revertOptimisticEdit(bool doit);
  void dropHeldEdits();
  std::function<void()> undoRecorder(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                                     const std::u16string& newText, const tk::TextSelection& newSelection,
                                     const tk::TextRange& composing, std::optional<KnownEdit> known = std::nullopt);
  std::int64_t largestApiEdit();
  void applyApiEdits();
  tk::KeyEventResult undoKeys(const tk::KeyEvent& event);
  tk::FocusNode::KeyHandler undoKeyHandler();
  tk::WidgetPtr withUndo(tk::WidgetPtr editor);
  void prepareEditor();
  void findShell(tk::BuildContext& context);
  std::u16string currentText() const { return undoText(); }

  // The line editor (text_lines.cpp).
  bool wantsLines();
  void chooseEditor();
  LineEditorController& ensureLines();
  void updateLinesCaret();
  tk::WidgetPtr buildLineEditor(tk::BuildContext& context, const FieldLook& look, bool enabled, tk::TextAlign align,
                                bool hasSize);
  void pushToLines();

  void applyJavaState();
  void selectFromJava();
  tk::TextSelection javaSelectionFor(std::int64_t length);
  void keysWithoutDisplay(const tk::KeyEvent& event);

  std::unique_ptr<TextFieldController> controller_;
  std::unique_ptr<tk::FocusNode> liveNode_ = std::make_unique<tk::FocusNode>("Text");
  std::unique_ptr<tk::FocusNode> restNode_ = std::make_unique<tk::FocusNode>("Text at rest");
  AtRestHandover handover_{*this};
  PendingTextEchoes echoes_;
  ClientCaretReport caret_;
  FocusReport focusReport_;
  DoubleTapDetector clicks_;
  std::shared_ptr<FieldSelectionNotifier> wordField_ = std::make_shared<FieldSelectionNotifier>(FieldSelection{});
  std::shared_ptr<tk::ValueNotifier<bool>> empty_ = std::make_shared<tk::ValueNotifier<bool>>(true);
  tk::GlobalKeyPtr restKey_ = std::make_shared<const tk::GlobalKey>();
  tk::GlobalKeyPtr editableKey_;  // made by prepareEditor, as linesKey_
  bool everFocused_ = false;
  bool menuLoan_ = false;
  bool liveFocused_ = false;  // the live node's focus, as last seen
  std::optional<std::u16string> firstRestText_;
  std::u16string lastRestText_;
  bool restLayered_ = false;
  struct RestPress {
    std::int64_t offset = 0;
    std::int64_t pointer = 0;
  };
  std::optional<RestPress> restPress_;
  std::optional<tk::Offset> dragPosition_;
  tk::ListenerId fieldListener_ = 0, wordListener_ = 0;  // fieldListener_: the caret report, then the emptiness
  tk::FocusNode::ListenerId liveFocusListener_ = 0, restFocusListener_ = 0;
  std::optional<tk::FocusNode::ListenerId> loanListener_;

  VEvent modifyEvent_;                  // sendModify's, kept for its text's buffer
  std::optional<TextEcho> modifyEcho_;  // the echo of the last Modify's text
  // The line editor's document whose text the last Modify sent (its text
  // is then not in modifyEvent_); null after any other Modify.
  std::shared_ptr<const LineDocument> modifyDocument_;
  // The model (at its version) and the line editor's document last known to
  // hold one text: while the editor shows that document and the model has
  // had no record since, the host's text is not compared with it again.
  // (The registry applies a record to the model in place: its version tells.)
  std::weak_ptr<VWidget> linesModel_;
  std::int64_t linesModelVersion_ = 0;
  std::weak_ptr<const LineDocument> linesDocument_;
  void noteLinesSynced();
  bool linesKnownSynced();
  std::unique_ptr<VetoGate> gate_ = VetoGate::modify();
  std::shared_ptr<ProposedEdit> pending_;
  std::vector<EditAtSelection> held_;  // few at a time; a deque would allocate for every Text
  bool undoInProgress_ = false;
  std::optional<Baseline> baseline_;  // from before a composing range began
  std::int64_t lastApiEdit_ = 0;
  TextEditKindDispatcher kinds_;
  std::optional<TextEditKind> lastKind_;
  std::optional<TextUndoKey> shellKey_;
  bool shellSearched_ = false;
  bool editorReady_ = false;  // prepareEditor ran

  std::shared_ptr<LineEditorController> lines_;
  tk::ListenerId linesListener_ = 0;
  std::optional<bool> usesLines_;
  tk::GlobalKeyPtr linesKey_;
  tk::Lifetime life_;
};

}  // namespace kestrel
