/*
 * Keeps a host's text and an editable field in step, and decides at each build whether the Text
 * shows as a picture at rest, a text field or the line editor. The controller holds the host's
 * text beside the form the field shows, and maps edits and selections between the two. Host
 * changes enter through extraSetState inside caret_.fromJava; the user's changes enter through the
 * field's listeners and handleTextChanged, which writes the local model and sends Modify. A press
 * or focus on the picture goes through handover_, which runs its callback to set the selection and
 * focus the live node. The controller's own listener must stay ahead of the others, since they
 * read the host text it updates.
 */
#include "kestrel/src/families/text/text_tessel.h"

#include <algorithm>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/editing/line_document.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/input/key_edit_order.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/menus/menu_open_menus.h"
#include "kestrel/src/theme/settings/text_theme_settings.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/input_decorator.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using namespace text_style;

// A model change limited to these three tags skips the full ControlImplOf::setValue and goes
// through extraSetState alone.
constexpr std::int64_t kTextTag = 5447, kSelectionTag = 5446, kEditsTag = 5444;
constexpr std::int64_t kIconCancelDetail = 0x100;
const std::u16string kBullet = u"\u2022";

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Clamps each end on its own, so a backward selection stays backward: base 9, extent 2 in a text
// of length 5 becomes base 5, extent 2.
tk::TextSelection clampedSelection(tk::TextSelection s, std::int64_t length) {
  s.baseOffset = std::clamp<std::int64_t>(s.baseOffset, 0, length);
  s.extentOffset = std::clamp<std::int64_t>(s.extentOffset, 0, length);
  return s;
}

tk::TextAlign alignOf(std::int64_t style) {
  // The first matching bit wins, so left beats center and center beats right when several are set.
  // With none set the alignment is start.
  if ((style & 0x4000) != 0) return tk::TextAlign::left;
  if ((style & 0x1000000) != 0) return tk::TextAlign::center;
  if ((style & 0x20000) != 0) return tk::TextAlign::right;
  return tk::TextAlign::start;
}

// A focus node lies in an open menu when one of its ancestors is a menu's.
bool insideMenu(const tk::FocusNode& node) {
  // The walk begins at the node itself, so a node whose own label starts with "Menu" counts as
  // inside too.
  for (const tk::FocusNode* at = &node; at != nullptr; at = at->parent())
    if (at->debugLabel.rfind("Menu", 0) == 0) return true;
  return false;
}

}  // namespace

// Replaces each unpaired surrogate with U+FFFD, one unit for one unit. The length never changes,
// so an offset in the shown form is the same offset in the text passed in: the units D83D, 'a'
// become FFFD, 'a', and 'a' stays at 1.
std::u16string shownForm(std::u16string text) {
  // Most texts hold no surrogate at all: one pass that needs no branch per
  // unit tells.
  std::size_t surrogates = 0;
  // All surrogates, D800 to DFFF, share their top five bits, so one mask finds both halves.
  for (const char16_t c : text) surrogates += (c & 0xF800) == 0xD800;
  if (surrogates == 0) return text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSurrogate(text[i])) continue;
    if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) {
      // Steps over the low half of a valid pair, which would otherwise be taken for an unpaired
      // one on the next turn.
      ++i;
      continue;
    }
    text[i] = u'\uFFFD';
  }
  return text;
}

// An empty result means the text is not masked by this setting, which holds for an absent or zero
// code. Code 0x2A gives "*", while 0xD800 or 0x1F600 gives the bullet.
std::optional<std::u16string> obscuringCharacterOf(std::optional<std::int64_t> echoCharacter) {
  if (!echoCharacter || *echoCharacter == 0) return std::nullopt;
  const std::int64_t code = *echoCharacter;
  // One unit that is a character; a surrogate half, a code beyond one unit
  // or a negative one shows the bullet.
  if (code < 0 || code > 0xFFFF || isSurrogate(static_cast<char16_t>(code))) return kBullet;
  return std::u16string(1, static_cast<char16_t>(code));
}

// ---- the controller ----

TextFieldController::TextFieldController(std::function<bool()> multi, std::u16string hostText)
    : multi_(std::move(multi)), field_(std::make_shared<tk::TextEditingController>()), hostText_(std::move(hostText)) {
  const auto end = static_cast<std::int64_t>(hostText_.size());
  showHostText(tk::TextSelection::collapsed(end), {});
  // Registered first, so that every other listener sees the host text in line.
  listener_ = field_->addListener([this] { fieldChanged(); });
}

TextFieldController::~TextFieldController() { field_->removeListener(listener_); }

// Maps host text to what the field shows: line breaks and offsets first for a multi-line Text,
// then unpaired surrogates. The second step may come last because it keeps the length and so
// leaves the mapped offsets valid.
tk::TextEditingValue TextFieldController::inputFormOf(std::u16string_view text, const tk::TextSelection& selection,
                                                      const tk::TextRange& composing) const {
  tk::TextEditingValue shown = multi_() ? asInputValue(text, selection, composing)
                                        : tk::TextEditingValue{std::u16string(text), selection, composing};
  shown.text = shownForm(std::move(shown.text));
  return shown;
}

void TextFieldController::setJavaValue(const tk::TextEditingValue& value) {
  hostText_ = value.text;
  showHostText(value.selection, value.composing);
}

// Writes the field from hostText_, so hostText_ must be set before the call. shownText_ remembers
// what was written, and fieldChanged compares against it to tell an edit from a mere selection
// change.
void TextFieldController::showHostText(const tk::TextSelection& selection, const tk::TextRange& composing) {
  const tk::TextEditingValue shown = inputFormOf(hostText_, selection, composing);
  shownText_ = shown.text;
  // The field notifies its listeners during setValue; the flag keeps fieldChanged from taking this
  // write for a user's edit and deriving the host text again.
  writing_ = true;
  field_->setValue(shown);
  writing_ = false;
}

// Returns the field's selection and composing range in host offsets. They are computed against the
// shown form of the host text, which has the same length as hostText_, so the exact host text can
// be put in afterwards.
tk::TextEditingValue TextFieldController::javaValue() const {
  tk::TextEditingValue value = field_->value();
  if (multi_()) value = keepLineBreaks(shownForm(hostText_), value);
  value.text = hostText_;
  return value;
}

// Takes host offsets and drops any composing range. The whole value is written again, which leaves
// the host text as it was.
void TextFieldController::setJavaSelection(const tk::TextSelection& selection) {
  tk::TextEditingValue value = javaValue();
  value.selection = selection;
  value.composing = {};
  setJavaValue(value);
}

tk::TextSelection TextFieldController::javaSelectionOf(const tk::TextSelection& selection) const {
  if (!multi_()) return selection;
  tk::TextEditingValue value = field_->value();
  value.selection = selection;
  return keepLineBreaks(shownForm(hostText_), value).selection;
}

// Rebuilds the host text after an edit of the field. Say the host text is D83D, 'a', 'b', shown as
// FFFD, 'a', 'b', and the user appends 'x': the common prefix is 3 and the suffix 0, so the result
// is the host's first three units plus "x", and D83D survives.
tk::TextEditingValue TextFieldController::hostValueOf(const tk::TextEditingValue& input) const {
  // The new host form in shown units: the platform's middle between the
  // unchanged ends, which keep the host's line breaks.
  const std::u16string shownHost = shownForm(hostText_);
  tk::TextEditingValue next = input;
  if (multi_()) {
    if (input.text.find(u'\r') != std::u16string::npos) return input;
    next = keepLineBreaks(shownHost, input);
  }
  // The unchanged ends come from the host text itself, so that what the
  // field showed as U+FFFD stays as the host sent it.
  const CommonEnds ends = commonEnds(shownHost, next.text);
  const auto hostLength = static_cast<std::int64_t>(hostText_.size());
  const auto nextLength = static_cast<std::int64_t>(next.text.size());
  // Prefix and suffix must not overlap in either text, or the length of the middle would go below
  // zero. The suffix is counted from each text's own end, since the two lengths may differ.
  next.text = hostText_.substr(0, static_cast<std::size_t>(ends.prefix)) +
              next.text.substr(static_cast<std::size_t>(ends.prefix),
                               static_cast<std::size_t>(nextLength - ends.suffix - ends.prefix)) +
              hostText_.substr(static_cast<std::size_t>(hostLength - ends.suffix));
  return next;
}

// Runs on every notification of the field. Its own writes and changes of selection or composing
// alone leave the host text untouched.
void TextFieldController::fieldChanged() {
  if (writing_) return;
  const tk::TextEditingValue& value = field_->value();
  if (value.text == shownText_) return;
  // A carriage return marks text that is not in the field's input form. It becomes the host text
  // whole, and the field is written again in input form; writing_ stops that second write from
  // coming back here.
  if (multi_() && value.text.find(u'\r') != std::u16string::npos) {
    setJavaValue(value);
    return;
  }
  // Only the controller's records change here. The field is not written, so the platform's
  // composing and selection stay as they are.
  hostText_ = hostValueOf(value).text;
  shownText_ = value.text;
}

// ---- the Text ----

TextImpl::TextImpl()
    : caret_(ClientCaretReport::Hooks{
          .reportedCaret = [this]() -> std::optional<std::int64_t> { return state().caretPosition; },
          .setReportedCaret = [this](std::int64_t c) { localModel().caretPosition = c; },
          .sendCaretReport = [this](const VEvent& e) { widget().sendVerifyVerify(state(), e); },
          .mounted = [this] { return mounted(); }}),
      clicks_(DoubleClickWordSelector::kSlop) {}

TextImpl::~TextImpl() = default;

bool TextImpl::hasSize() {
  const auto& b = model().bounds;
  return b && b->width >= 1 && b->height > 0;
}

bool TextImpl::readOnly() { return model().editable == false || (model().style & kReadOnly) != 0; }

// The picture can stand in only for a single-line Text that is not masked and has a real area. Any
// other Text builds an editor from the start.
bool TextImpl::restable() {
  const VText& m = model();
  const auto& b = m.bounds;
  return (m.style & (kMulti | kPassword)) == 0 && !obscuringCharacterOf(m.echoCharacter) && b && b->width > 0 &&
         b->height > 0;
}

// A Text that is not restable is live at once. A restable one becomes live through a hand-over,
// focus or a menu loan, and after its first focus everFocused_ keeps it live.
bool TextImpl::live() { return !restable() || everFocused_ || handover_.live() || liveNode_->hasFocus() || menuLoan_; }

// Has to agree with build's choice between editor and picture, because only the node of the widget
// in use can take the focus.
tk::FocusNode* TextImpl::swtFocusNode() { return usesLines() || live() ? liveNode_.get() : restNode_.get(); }

// Null unless the picture is attached and laid out, so callers may ask it for text offsets without
// further checks.
RenderTextAtRest* TextImpl::atRestBox() const {
  auto* box = dynamic_cast<RenderTextAtRest*>(restKey_->currentRenderObject());
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

void TextImpl::initState() {
  ControlImplOf::initState();
  // A Text that starts in the line editor keeps its text there alone: a
  // long one is not copied and mapped into the field's controller too,
  // which gets the text if the Text ever leaves the line editor.
  usesLines_ = wantsLines();
  // The style is read anew at each question, so the controller follows a Text whose multi-line bit
  // changes later.
  controller_ = std::make_unique<TextFieldController>([this] { return (state().style & kMulti) != 0; },
                                                      usesLines() ? u"" : model().text.value_or(u""));
  const auto& field = controller_->field();
  empty_->setValue(usesLines() ? ensureLines().text().empty() : field->text().empty());
  // Added after the controller's own listener, so updateCaretPosition already finds the new host
  // text when it translates the selection.
  fieldListener_ = field->addListener(life_.guard([this] {
    updateCaretPosition();
    trackEmptiness();
  }));
  liveFocusListener_ = liveNode_->addListener(life_.guard([this] { handleFocusChange(); }));
  restFocusListener_ = restNode_->addListener(life_.guard([this] { handleRestFocus(); }));
  gate_->onLateVerdict = life_.guard([this](bool doit) { revertOptimisticEdit(doit); });
  gate_->attach(type::kText, stateModel()->id);
  // The host's edits made before this Text existed are no steps of its own.
  lastApiEdit_ = largestApiEdit();
  // The first caret is recorded, not reported.
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
    if (mounted()) caret_.fromJava([this] { updateCaretPosition(); });
  }));
  binding.scheduleFrame();
}

// What only an editor needs, set up when the Text first builds one: a Text
// at rest costs about what a Label does.
void TextImpl::prepareEditor() {
  // Both editor builders call this on each build; the flag makes the registrations happen once,
  // and dispose uses it to know whether there is anything to undo.
  if (editorReady_) return;
  editorReady_ = true;
  editableKey_ = std::make_shared<const tk::GlobalKey>();
  linesKey_ = std::make_shared<const tk::GlobalKey>();
  kinds_.route(*liveNode_);
  KeyEditOrder::instance().registerEditor(
      liveNode_.get(), [this, watch = life_.watch()] { return watch.alive() && mounted() && takesTyping(); },
      [this, watch = life_.watch()] {
        return watch.alive() && mounted() && !multi() && !tk::HardwareKeyboard::instance().isShiftPressed();
      });
  // The word selector's selection becomes the field's.
  wordListener_ = wordField_->addListener(life_.guard([this] {
    const FieldSelection& chosen = wordField_->value();
    const auto& f = controller_->field();
    // A selection chosen in another text has offsets that mean nothing here, so it is ignored.
    if (!mounted() || chosen.text != f->text()) return;
    const tk::TextSelection selection{chosen.base, chosen.extent};
    // updateCaretPosition writes the field's selection into wordField_, which notifies this
    // listener in turn. The comparison ends that circle.
    if (selection != f->selection()) f->setSelection(selection);
  }));
}

// Detaches from everything that can call back before life_ ends, and releases the controller last.
// extraSetState checks for the missing controller, so a host change that comes later does nothing.
void TextImpl::dispose() {
  gate_->detach();
  if (lines_) lines_->removeListener(linesListener_);
  const auto& field = controller_->field();
  field->removeListener(fieldListener_);
  if (editorReady_) wordField_->removeListener(wordListener_);
  liveNode_->removeListener(liveFocusListener_);
  restNode_->removeListener(restFocusListener_);
  if (loanListener_) tk::FocusManager::instance().removeListener(*loanListener_);
  loanListener_.reset();
  if (editorReady_) KeyEditOrder::instance().unregisterEditor(liveNode_.get());
  life_.end();
  ControlImplOf::dispose();
  controller_.reset();
}

void TextImpl::keysWithoutDisplay(const tk::KeyEvent& event) {
  // Forwards keys from here only while no display root is mounted.
  if (mountedDisplayRoots() != 0 || !mounted()) return;
  const auto send = [this](std::int64_t channel) {
    // Liveness is checked again at each send, since the handler of one key event may have disposed
    // this Text.
    return [this, channel, watch = life_.watch()](const VEvent& key) {
      if (watch.alive() && mounted()) WidgetSwt::sendEvent(*stateModel(), channel, &key);
    };
  };
  key_forwarding::forwardControlKey(event, send(channel::kKeyKeyDown), send(channel::kKeyKeyUp));
}

// ---- host state ----

void TextImpl::setValue(const VWidget& current) {
  // Text, selection and edits can be applied straight to the controller, so no rebuild of the
  // whole control is needed. An unmounted Text or any other changed property takes the full path.
  if (mounted() && lastChange && lastChange->count >= 0 && lastChange->isOnly({kTextTag, kSelectionTag, kEditsTag})) {
    extraSetState();
    // At rest the picture shows the text: a new one is drawn.
    if (!live() && firstRestText_ && shownForm(controller_->field()->text()) != lastRestText_) setState([] {});
    return;
  }
  ControlImplOf::setValue(current);
}

void TextImpl::extraSetState() {
  if (!controller_) return;
  caret_.fromJava([this] { applyJavaState(); });
}

// Host edits are applied before the text is compared. With the line editor in use, pushToLines
// does the rest by the same rules.
void TextImpl::applyJavaState() {
  applyApiEdits();
  if (usesLines()) {
    pushToLines();
    return;
  }
  const VText& m = model();
  const std::u16string host = m.text.value_or(u"");
  // A host text that only echoes an earlier state of the user's typing is dropped together with
  // its selection; applying it would undo newer input.
  if (echoes_.isStaleTextEcho(host, controller_->hostText())) return;
  const auto length = static_cast<std::int64_t>(host.size());
  if (!sameUnits(controller_->hostText(), host)) {
    // A new text puts the caret at its end, or at the start when read-only. A selection in the
    // model then replaces that, clamped to the new length.
    const std::int64_t caret = readOnly() ? 0 : length;
    controller_->setJavaValue({host, tk::TextSelection::collapsed(caret), {}});
    if (m.selection) controller_->setJavaSelection(clampedSelection({m.selection->x, m.selection->y}, length));
  }
  // Only a real range that fits the text is applied here, and it need not come with new text. With
  // length 5, (2,4) is set, while (3,3) and (2,9) are ignored; after a text change, (2,9) has
  // already been clamped to (2,5) above.
  const bool touched = !lastChange || lastChange->touches(kSelectionTag);
  if (touched && m.selection && m.selection->x != m.selection->y && m.selection->x >= 0 && m.selection->y >= 0 &&
      m.selection->x <= length && m.selection->y <= length) {
    const tk::TextSelection wanted{m.selection->x, m.selection->y};
    if (controller_->javaSelection() != wanted) controller_->setJavaSelection(wanted);
  }
}

tk::TextSelection TextImpl::javaSelectionFor(std::int64_t length) {
  const VText& m = model();
  if (m.selection) return clampedSelection({m.selection->x, m.selection->y}, length);
  return clampedSelection(tk::TextSelection::collapsed(m.caretPosition.value_or(0)), length);
}

// Runs inside fromJava because the selection comes from the model and must not go back to the host
// as the user's caret move.
void TextImpl::selectFromJava() {
  caret_.fromJava([this] {
    controller_->setJavaSelection(javaSelectionFor(static_cast<std::int64_t>(controller_->hostText().size())));
  });
}

bool TextImpl::sizeIsLayoutOnly(const tk::Size& builtSize, double newHeight) {
  // The height is built into the decoration, so a new height needs a build. A new width alone can
  // be left to layout for a single line.
  return builtSize.height == newHeight && !multi();
}

// ---- edits ----

void TextImpl::updateCaretPosition() {
  if (usesLines()) {
    if (lines_) caret_.reportSelection(lines_->selection());
    return;
  }
  const auto& f = controller_->field();
  // The word selector works in the field's offsets, while the caret report below uses the host's.
  wordField_->setValue(FieldSelection{f->text(), f->selection().baseOffset, f->selection().extentOffset});
  caret_.reportSelection(controller_->javaSelection());
}

void TextImpl::trackEmptiness() {
  const bool empty = usesLines() && lines_ ? lines_->text().empty() : controller_->field()->text().empty();
  // Only a switch between empty and not empty rebuilds, since the decoration depends on nothing
  // else in the text.
  if (empty == empty_->value()) return;
  empty_->setValue(empty);
  if (mounted()) setState([] {});
}

void TextImpl::handleTextChanged(const std::u16string&) {
  if (!mounted()) return;
  // The field's text passed in is ignored: the controller has already derived the host form from
  // it. The model gets that form before Modify goes out, so the state sent along holds the new
  // text.
  const std::u16string& host = controller_->hostText();
  localModel().text = host;
  sendModify(host, controller_->javaSelection().baseOffset);
}

void TextImpl::handleSubmitted() {
  if (mounted() && !tk::HardwareKeyboard::instance().isShiftPressed())
    widget().sendSelectionDefaultSelection(state(), VEvent{});
  // Runs even when Shift suppressed the event, so that KeyEditOrder hears of each submission.
  KeyEditOrder::instance().editApplied();
}

void TextImpl::clearField() {
  if (!mounted()) return;
  const auto& f = controller_->field();
  // Read before the clear, because clearing the field also empties the host text. Once the change
  // has been reported, model and controller agree and the check below sends no second Modify.
  const bool hadText = !controller_->hostText().empty();
  f->clear();
  // A field that is not mounted empties without telling: the edit is ours.
  if (hadText && model().text.value_or(u"") != controller_->hostText()) handleTextChanged(f->text());
  VEvent event;
  event.detail = kIconCancelDetail;
  widget().sendSelectionDefaultSelection(state(), event);
}

void TextImpl::wordSelected(std::int64_t start, std::int64_t end) {
  // The line editor's offsets are the host text's already.
  const tk::TextSelection host =
      usesLines() ? tk::TextSelection{start, end} : controller_->javaSelectionOf({start, end});
  auto point = std::make_shared<VPoint>();
  point->x = host.start();
  point->y = host.end();
  localModel().selection = std::move(point);
}

// ---- focus ----

void TextImpl::handleFocusChange() {
  const bool has = liveNode_->hasFocus();
  // The node also notifies without gaining or losing focus; comparing with the last known state
  // keeps the reports to one for each change.
  if (has == liveFocused_ || !mounted()) return;
  liveFocused_ = has;
  // The line editor's frame follows the focus.
  if (usesLines()) setState([] {});
  if (has) {
    everFocused_ = true;
    // The hand-over ends once the live field really has the focus. Until then, handleRestFocus
    // keeps quiet about the rest node's loss.
    if (handover_.handingOver()) setState([this] { handover_.handedOver(); });
    echoes_.seedTextEchoBaseline(currentText());
    undoModel().focused(*this);
    focusReport_.report(*stateModel(), true);
    if (menuLoan_) {
      tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
      // The loan is returned after the frame, and only if the focus is still here by then.
      binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
        if (mounted() && liveNode_->hasFocus()) endMenuLoan();
      }));
      binding.scheduleFrame();
    }
    return;
  }
  // The held edits go with the focus; the host arms the gate again when it still vetoes.
  dropHeldEdits();
  echoes_.clearSentTextEchoes();
  focusReport_.report(*stateModel(), false);
  const OpenMenus& menus = OpenMenus::instance();
  // Focus that goes to a menu, open or about to open, is on loan: live() stays true, so the field
  // is not swapped for the picture while the menu is up.
  if ((menus.any() || menus.opening()) && !menuLoan_) {
    setState([this] { menuLoan_ = true; });
    watchMenuLoan();
  }
}

void TextImpl::watchMenuLoan() {
  if (loanListener_) return;
  loanListener_ = tk::FocusManager::instance().addListener(life_.guard([this] {
    const tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
    // The loan lasts while the focus is in a menu or back on this field. It ends when the focus is
    // nowhere or on another control.
    if (primary == nullptr || (primary != liveNode_.get() && !insideMenu(*primary))) endMenuLoan();
  }));
}

void TextImpl::endMenuLoan() {
  if (loanListener_) {
    const tk::FocusNode::ListenerId id = *loanListener_;
    // Cleared before the removal, so a call that arrives meanwhile does not remove the same
    // listener twice.
    loanListener_.reset();
    tk::FocusManager::instance().removeListener(id);
  }
  if (menuLoan_ && mounted()) setState([this] { menuLoan_ = false; });
}

void TextImpl::handleRestFocus() {
  if (!mounted()) return;
  if (restNode_->hasPrimaryFocus()) {
    focusReport_.report(*stateModel(), true);
    handOver();
  } else if (!liveNode_->hasFocus() && !handover_.handingOver()) {
    // During a hand-over the rest node leaves with the picture; the live
    // field takes the focus after the frame.
    focusReport_.report(*stateModel(), false);
  }
}

void TextImpl::prepareForRequestedFocus() {
  // Only a Text whose rest node would take the focus needs preparing; a live one can be focused
  // directly.
  if (swtFocusNode() != restNode_.get()) return;
  if (tk::WidgetsBinding::instance().inFrame()) return;
  handover_.handOver(life_.guard([this] {
    selectFromJava();
    // A hidden Text builds no field that could take the focus, so its hand-over is finished at
    // once.
    if (model().visible == false) handover_.handedOver();
  }));
}

// ---- the hand-over ----

void TextImpl::handOverOnPress(const tk::PointerEvent& press) {
  // Each press counts, even one that sets no caret. The detector is shared with the live field's
  // word selector, so a double click may begin on the picture and end on the field.
  const int count = clicks_.registerTap(std::nullopt, std::nullopt, press.position);
  const std::int64_t button = swtButtonOf(press.buttons);
  std::optional<std::int64_t> offset;
  RenderTextAtRest* box = atRestBox();
  if (!isMenuDetectTrigger(button) && !tk::HardwareKeyboard::instance().isControlPressed() && box != nullptr)
    offset = box->offsetAt(press.position);
  if (offset) restPress_ = RestPress{*offset, press.pointer};
  dragPosition_.reset();
  handOver(offset, count);
}

// Without an offset the model's selection is used; with one, the click decides. The selection is
// set before the focus is requested, so the focus handlers already see it.
void TextImpl::handOver(std::optional<std::int64_t> offset, int count) {
  handover_.handOver(life_.guard([this, offset, count] {
    if (!offset) {
      selectFromJava();
    } else {
      const auto length = static_cast<std::int64_t>(controller_->field()->text().size());
      // The text may have changed since the press was measured, so the offset is clamped to the
      // present length.
      controller_->field()->setSelection(clickSelection(std::clamp<std::int64_t>(*offset, 0, length), count));
      // Replays a drag that moved before the field existed; it comes after the click's selection
      // in order to replace it.
      if (restPress_ && dragPosition_) selectDragFromRest(restPress_->offset);
    }
    liveNode_->requestFocus();
  }));
}

// In "ab cd" with offset 4, one click gives the caret (4,4) and three or more give (0,5). Two
// select the word around the offset and also record it in the model.
tk::TextSelection TextImpl::clickSelection(std::int64_t offset, int count) {
  const std::u16string& text = controller_->field()->text();
  if (count == 2) {
    const auto [start, end] = getWordBoundaries(text, offset);
    wordSelected(start, end);
    return {start, end};
  }
  if (count >= 3) return {0, static_cast<std::int64_t>(text.size())};
  return tk::TextSelection::collapsed(offset);
}

void TextImpl::dragFromRest(const tk::PointerEvent& move) {
  if (!restPress_ || restPress_->pointer != move.pointer) return;
  // Kept even when the selection can't be made yet, so that handOver can use the latest position
  // once the field is there.
  dragPosition_ = move.position;
  selectDragFromRest(restPress_->offset);
}

void TextImpl::selectDragFromRest(std::int64_t from) {
  if (!editableKey_) return;
  const tk::RenderEditableQueries* queries = tk::editableQueries(*editableKey_);
  if (queries == nullptr || !dragPosition_ || !mounted()) return;
  const auto length = static_cast<std::int64_t>(controller_->field()->text().size());
  const std::int64_t to = queries->positionAtGlobal(*dragPosition_).offset;
  // The press stays the base and the pointer the extent, so dragging from 5 back to 2 gives a
  // backward selection.
  controller_->field()->setSelection(
      {std::clamp<std::int64_t>(from, 0, length), std::clamp<std::int64_t>(to, 0, length)});
}

void TextImpl::releaseFromRest(const tk::PointerEvent& event) {
  // Only the pointer that pressed can end the drag. With restPress_ gone, a pending hand-over no
  // longer applies the dragged position.
  if (restPress_ && restPress_->pointer == event.pointer) restPress_.reset();
}

// ---- build ----

tk::TextStyle TextImpl::fieldStyle(const FieldLook& look) {
  return getTextFieldTextStyle(look.place, model(), look.theme);
}

tk::InputDecoration TextImpl::decoration(tk::BuildContext& context, const FieldLook& look, bool sized, bool atRest) {
  const VText& m = model();
  tk::InputDecoration d = getInputDecoration(look.place, m, look.theme, life_.guard([this] { clearField(); }));
  const bool bordered = (m.style & kBorder) != 0;
  // A read-only Text without a border takes its parent's background in place of the theme's fill.
  if (const std::optional<tk::Color> parent = ParentBackgroundScope::backgroundOf(context);
      parent && readOnly() && !bordered) {
    d.filled = true;
    d.fillColor = *parent;
  }
  if (sized) {
    // A side with an icon or button gets no padding, the other gets 3. A search icon without a
    // clear button gives left 0, right 3.
    const double left = d.searchIcon ? 0 : 3, right = d.clearButton ? 0 : 3;
    if (multi() && !password()) {
      d.contentPadding = tk::EdgeInsets{left, 4, right, 4};
    } else {
      d.contentPadding = tk::EdgeInsets{left, 0, right, 0};
      // sized comes from hasSize, which has checked that bounds exist.
      d.height = static_cast<double>(m.bounds->height);
      if ((m.style & kSearch) == 0)
        for (tk::InputOutline* o : {&d.border, &d.enabledBorder, &d.focusedBorder, &d.disabledBorder}) o->gap = 0;
    }
  }
  d.enabled = enabledOf(m, AbsentEnabled::disabled);
  if (atRest && !d.hintMaxLines) d.hintMaxLines = 1;
  return d;
}

tk::WidgetPtr TextImpl::buildTextField(tk::BuildContext& context, const FieldLook& look, bool enabled,
                                       tk::TextAlign align, bool sized) {
  prepareEditor();
  const VText& m = model();
  const TextThemeExtension& theme = look.theme;
  const bool p = password(), mu = multi(), wrapped = (m.style & kWrap) != 0;
  const std::optional<std::u16string> echo = obscuringCharacterOf(m.echoCharacter);
  tk::TextField::Options o;
  o.controller = controller_->field();
  o.focusNode = liveNode_.get();
  o.style = fieldStyle(look);
  o.textAlign = align;
  o.verticalAlign = p || !mu ? tk::InputVerticalAlign::center : tk::InputVerticalAlign::top;
  // The echo character masks a single line only. A password is masked whatever its style, and
  // shows the bullet even when an echo character is set.
  o.obscureText = p || (!mu && echo);
  o.obscuringCharacter = !p && !mu && echo ? *echo : kBullet;
  // No value means no limit on the lines of a multi-line field.
  o.maxLines = p || !mu ? std::optional<int>(1) : std::nullopt;
  o.expands = sized && mu && !p;
  o.wrap = wrapped;
  o.keyboardType = mu && !p ? tk::TextInputType::multiline : tk::TextInputType::text;
  o.textInputAction = mu && !p ? tk::TextInputAction::newline : tk::TextInputAction::unspecified;
  o.readOnly = readOnly();
  o.enableInteractiveSelection = !(o.readOnly && o.obscureText);
  o.autocorrect = o.enableSuggestions = !o.obscureText;
  // A limit of zero or less sets no maximum.
  if (m.textLimit && *m.textLimit > 0) o.maxLength = *m.textLimit;
  o.enabled = enabled;
  o.decoration = decoration(context, look, sized, false);
  o.decorationStates = tk::InputStates{false, handover_.hovered(), empty_->value()};
  o.cursorColor = foregroundColor(theme.textColor, m.foreground, std::max(4.5, theme.minTextContrast));
  o.selectAllOnFocus = false;
  o.autofocus = false;
  o.onChanged = life_.guard([this](const std::u16string& text) { handleTextChanged(text); });
  o.onEditingComplete = life_.guard([this] { controller_->field()->clearComposing(); });
  o.onSubmitted = life_.guard([this](const std::u16string&) { handleSubmitted(); });
  // The pipeline is the field's only input filter.
  o.inputFilter = [this](const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
    return gateTextField(before, proposed);
  };
  o.editableKey = editableKey_;
  // The Text's own layer holds the field, so that it paints as the picture at rest did.
  o.editableInOwnLayer = false;
  // Seen only while the field has the focus; the field has the key too.
  o.onKeyEvent = life_.guard([this](const tk::KeyEvent& event) {
    kinds_.keyDown(event, tk::HardwareKeyboard::instance());
    keysWithoutDisplay(event);
  });
  tk::WidgetPtr field = tk::make<tk::TextField>(std::move(o));
  DoubleClickWordSelector::Options words;
  words.selection = wordField_;
  words.focusNode = liveNode_.get();
  words.onWordSelected = life_.guard([this](std::int64_t start, std::int64_t end) { wordSelected(start, end); });
  words.onSecondaryPress = life_.guard([this] {
    const auto& f = controller_->field();
    caret_.keepCaretOnSecondaryPress(
        f->selection(), [&f](const tk::TextSelection& s) { f->setSelection(s); },
        static_cast<std::int64_t>(f->text().size()));
  });
  words.sharedDetector = &clicks_;
  return tk::make<DoubleClickWordSelector>(std::move(words), std::move(field));
}

tk::WidgetPtr TextImpl::build(tk::BuildContext& context) {
  const VText& m = model();
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  const tk::ThemeExtensions& records = theme == nullptr ? baselineRecords() : theme->data().extensions;
  const auto* record = records.get<TextThemeExtension>();
  // Without a theme record for the Text, or while hidden, it takes no space and builds no editor.
  if (record == nullptr || m.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  const tk::TextAlign align = alignOf(m.style);
  const bool sized = hasSize();
  const bool enabled = enabledOf(m, AbsentEnabled::disabled);
  // Has to run before usesLines() is read below: it settles the editor for this build and moves
  // the content across when the choice flips.
  chooseEditor();
  FieldLook look{*record, {}};
  look.place.controlClass = SwtControlScope::nameOf(context);
  const bool editor = usesLines() || live();
  std::optional<tk::Size> size;
  if (sized) size = tk::Size{static_cast<double>(m.bounds->width), static_cast<double>(m.bounds->height)};
  tk::WidgetPtr content = usesLines() ? buildLineEditor(context, look, enabled, align, sized)
                          : editor    ? buildTextField(context, look, enabled, align, sized)
                                      : buildAtRest(context, look, enabled, align, size);
  // At rest the rest node takes the undo keys and the box its size itself (buildAtRest).
  if (editor) content = withUndo(std::move(content));
  if (editor && size) content = tk::make<tk::SizedBox>(size->width, size->height, std::move(content));
  content = hoverRegion(life_.guard([this](bool on) {
    if (mounted()) handover_.setHovered(on);
  }),
                        std::move(content));
  return tk::make<LayerOnceLive>(usesLines() || live(), wrap(context, std::move(content)));
}

}  // namespace kestrel
