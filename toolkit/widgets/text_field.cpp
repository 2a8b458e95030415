/*
 * Implements an editable text field: its controller, the render box with its widget, and the state
 * that ties keyboard, pointer, clipboard, focus and platform input together. Changes of text made
 * by the user pass through userEdit, which filters and limits them before they reach the
 * controller. The controller then notifies valueChanged, which restarts the caret, updates the
 * platform and rebuilds. Gaining focus opens the platform connection and losing it closes that
 * connection. Callbacks that may run after the field is gone are guarded by its Lifetime.
 */
#include "toolkit/widgets/text_field.h"

#include <algorithm>
#include <cmath>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/constants.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/caret.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace tk {

// ------------------------------------------------------------ controller

namespace {

TextEditingValue valueWithCaretAtEnd(std::u16string text) {
  // The length is taken before the text is moved into the result.
  const auto length = static_cast<std::int64_t>(text.size());
  return {std::move(text), TextSelection::collapsed(length), TextRange::empty()};
}

std::int64_t lengthOf(const TextEditingValue& value) { return static_cast<std::int64_t>(value.text.size()); }

}  // namespace

TextEditingController::TextEditingController(std::u16string text)
    : ValueNotifier<TextEditingValue>(valueWithCaretAtEnd(std::move(text))) {}

// A change by the program: it goes straight to the value, past the field's filter, length limit
// and onChanged, and drops composing.
void TextEditingController::setText(std::u16string text) { setValue(valueWithCaretAtEnd(std::move(text))); }

// Offsets beyond the text are accepted, since the value is clamped before it is set.
void TextEditingController::setSelection(TextSelection selection) {
  TextEditingValue v = value();
  v.selection = selection;
  setValue(v.clamped());
}

void TextEditingController::clearComposing() {
  TextEditingValue v = value();
  v.composing = TextRange::empty();
  setValue(std::move(v));
}

// While a field is attached, clearing counts as a user edit: it runs the field's filter and
// onChanged, and a read-only field refuses it. Without a field the text is simply emptied.
void TextEditingController::clear() {
  if (userClear_) {
    // Copied: the edit may replace the field's callback.
    const std::function<void()> clearing = userClear_;
    clearing();
  } else {
    setText(u"");
  }
}

// ------------------------------------------------------ the editable box

namespace {

// The editable text's render object with the queries owners ask of it.
class RenderEditableBox final : public RenderEditable, public RenderEditableQueries {
 public:
  RenderEditableBox(TextEditingValue value, EditableOptions options, bool ownLayer)
      : RenderEditable(std::move(value), std::move(options)), ownLayer_(ownLayer) {}

  bool isRepaintBoundary() const override { return ownLayer_; }
  void setOwnLayer(bool ownLayer) {
    if (ownLayer == ownLayer_) return;
    ownLayer_ = ownLayer;
    // Whether the box is a repaint boundary can change during its life, so the render tree has to
    // be told; the early return above keeps ordinary rebuilds from doing that.
    repaintBoundaryChanged();
  }

  Offset toLocal(Offset global) const {
    const std::optional<Matrix> inverse = getTransformTo(nullptr).invert();
    // A transform that can't be inverted, such as a scale to zero, leaves the point as it came.
    return inverse ? inverse->mapPoint(global) : global;
  }
  TextPosition positionAtGlobal(Offset global) const override { return positionForPoint(toLocal(global)); }
  Rect caretRectGlobal() const override { return getTransformTo(nullptr).mapRect(caretRect()); }
  TextRange wordAt(std::int64_t offset) const override { return RenderEditable::wordAt(offset); }
  std::string typeName() const override { return "RenderEditable"; }

 private:
  bool ownLayer_;
};

// Carries a snapshot of the value and the focus and cursor flags to the render box. The box learns
// of a new text only when this widget is rebuilt, so until then it may lag behind the controller.
class Editable final : public LeafRenderObjectWidget {
 public:
  Editable(TextEditingValue value, EditableOptions options, bool hasFocus, bool showCursor, bool ownLayer, KeyPtr key)
      : LeafRenderObjectWidget(std::move(key)),
        value_(std::move(value)),
        options_(std::move(options)),
        hasFocus_(hasFocus),
        showCursor_(showCursor),
        ownLayer_(ownLayer) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto box = std::make_unique<RenderEditableBox>(value_, options_, ownLayer_);
    box->setHasFocus(hasFocus_);
    box->setShowCursor(showCursor_);
    return box;
  }
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    auto& box = static_cast<RenderEditableBox&>(renderObject);
    box.setOptions(options_);
    box.setValue(value_);
    box.setHasFocus(hasFocus_);
    box.setShowCursor(showCursor_);
    box.setOwnLayer(ownLayer_);
  }

 private:
  TextEditingValue value_;
  EditableOptions options_;
  bool hasFocus_;
  bool showCursor_;
  bool ownLayer_;
};

// Gives null until the box is attached and laid out, because its offset and caret queries depend
// on layout. Callers need a fallback for that case.
const RenderEditableBox* editableBox(const GlobalKey& key) {
  const auto* box = dynamic_cast<const RenderEditableBox*>(key.currentRenderObject());
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

// Characters beyond U+FFFF take two UTF-16 units, a high one followed by a low one; these tests
// let limitLength avoid cutting between them.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The proposed value cut to `most` grapheme clusters: of the text it
// inserts, as much as fits. A proposal that shrinks the text passes.
TextEditingValue limitLength(const TextEditingValue& before, const TextEditingValue& proposed, std::int64_t most) {
  // The steps below find the inserted part by comparing both texts from each end. With a limit of
  // 5, "abcd" changed to "abXYZcd" has prefix 2 and suffix 2, so "XYZ" was inserted. Head and tail
  // take 4 clusters, leaving room for 1, and the result is "abXcd" with the caret at 3.
  if (graphemeCount(proposed.text) <= most) return proposed;
  const std::u16string& a = before.text;
  const std::u16string& b = proposed.text;
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The suffix may not reach into the prefix. For "aa" becoming "aaa" the prefix already takes
  // both old letters, so the suffix stays 0 and one "a" counts as inserted.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  // Never between the halves of a pair.
  if (prefix > 0 && isHighSurrogate(b[prefix - 1])) --prefix;
  if (suffix > 0 && isLowSurrogate(b[b.size() - suffix])) --suffix;
  const std::u16string inserted = b.substr(prefix, b.size() - prefix - suffix);
  // Nothing was inserted, so this is a deletion from a text that was already too long; it passes,
  // or the user could never shorten it.
  if (inserted.empty()) return proposed;
  const std::u16string head = b.substr(0, prefix), tail = b.substr(b.size() - suffix);
  // Head and tail are counted joined, since clusters can merge where they meet.
  const std::int64_t room = most - graphemeCount(head + tail);
  const std::u16string fitted(firstGraphemes(inserted, room));
  TextEditingValue cut;
  cut.text = head + fitted + tail;
  const auto caret = static_cast<std::int64_t>(head.size() + fitted.size());
  cut.selection = TextSelection::collapsed(caret);
  // The composing range shrinks to the inserted part that was kept; with nothing kept there is no
  // range.
  if (proposed.composing.isValid() && !proposed.composing.isCollapsed() && !fitted.empty())
    cut.composing = {static_cast<std::int64_t>(head.size()), caret};
  // Returning `before` unchanged lets userEdit recognise the edit as refused, so the caret stays
  // where it was.
  return cut.text == before.text ? before : cut;
}

}  // namespace

const RenderEditableQueries* editableQueries(const GlobalKey& key) { return editableBox(key); }

// ----------------------------------------------------------------- state

class TextFieldState final : public StateOf<TextField>, public TextInputClient, public TextEditingTarget {
 public:
  void initState() override {
    editableKey_ = widget().options().editableKey ? widget().options().editableKey : std::make_shared<GlobalKey>();
    listenTo(widget().options().controller);
    addTextEditingActions(actions_, *this);
    // Blinking sets the cursor directly on the render box, so it needs no rebuild of the field.
    blinkListener_ = blink_->addListener([this] {
      if (RenderEditable* box = renderEditable()) box->setShowCursor(blink_->visible());
    });
    // An owner's node may already hold the focus when the field mounts, and no change would then
    // be reported, so the focus is taken up by hand. This comes last because gainFocus uses the
    // controller.
    FocusNode& n = node();
    hasFocus_ = n.hasFocus();
    if (hasFocus_) gainFocus();
  }

  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    const TextField::Options& old = static_cast<const TextField&>(oldWidget).options();
    const TextField::Options& now = widget().options();
    // The old controller must be released before controller_ is overwritten, or its listener and
    // clear hook would stay behind. When the owner takes its controller away, the field goes on
    // with a new, empty one of its own.
    if (old.controller != now.controller) {
      unlisten();
      listenTo(now.controller);
      syncPlatform();
    }
    // A key that is taken away is not replaced, so the box keeps the identity it has.
    if (now.editableKey && now.editableKey != editableKey_) editableKey_ = now.editableKey;
    // The new node may differ in focus from the old one, so the state is read afresh and the
    // connection opened or closed to match.
    if (old.focusNode != now.focusNode) {
      hasFocus_ = node().hasFocus();
      hasFocus_ ? gainFocus() : loseFocus();
    }
    if (!now.enabled && hasFocus_) node().unfocus();
    if (connection_ && (old.readOnly != now.readOnly || old.obscureText != now.obscureText ||
                        old.textInputAction != now.textInputAction || old.keyboardType != now.keyboardType)) {
      connection_->updateConfig(configuration());
    }
  }

  // The connection, the controller and the blinker all hold ways back into this object, so each is
  // cut here. The controller may belong to the owner and live on. Ending the lifetime turns off
  // the guarded callbacks still waiting, such as a paste or a caret report.
  void dispose() override {
    closeConnection();
    unlisten();
    blink_->removeListener(blinkListener_);
    life_.end();
  }

  WidgetPtr build(BuildContext& context) override {
    const TextField::Options& o = widget().options();
    // Kept in a field because the caret report sent after the frame needs it too; without a
    // MediaQuery the scale is 1.
    ratio_ = MediaQuery::maybeOf(context) ? MediaQuery::maybeOf(context)->devicePixelRatio : 1.0;
    WidgetPtr child = make<Editable>(controller_->value(), editableOptions(), hasFocus_, blink_->visible(),
                                     o.editableInOwnLayer, editableKey_);
    if (o.decoration) {
      InputStates states = o.decorationStates;
      states.focused = hasFocus_;
      child = make<InputDecorator>(InputDecorator::Options{*o.decoration, states, o.verticalAlign, o.expands, o.style},
                                   std::move(child));
    }
    if (o.enabled) child = make<MouseRegion>(MouseRegion::Callbacks{}, std::move(child), SystemMouseCursor::text);
    // Wraps the decoration as well, so a press on the border or padding also focuses the field and
    // places the caret.
    child = make<Listener>(Listener::Callbacks{.onPointerDown = [this](const PointerEvent& e) { pointerDown(e); },
                                               .onPointerMove = [this](const PointerEvent& e) { pointerMove(e); },
                                               .onPointerUp = [this](const PointerEvent& e) { pointerEnd(e); },
                                               .onPointerCancel = [this](const PointerEvent& e) { pointerEnd(e); }},
                           std::move(child), HitTestBehavior::opaque);
    child = make<Focus>(FocusOptions{.debugLabel = "TextField",
                                     .focusNode = &node(),
                                     .autofocus = o.autofocus && o.enabled,
                                     .canRequestFocus = o.enabled,
                                     .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return handleKey(e); },
                                     .onFocusChange = [this](bool has) { focusChanged(has); }},
                        std::move(child));
    // The caret may have moved with this build, but its place is known only after layout, so the
    // report is put off to the end of the frame.
    if (hasFocus_) scheduleCaretRect();
    // The editing actions sit around the field's node, so that actions the
    // owner puts on the node itself come first.
    child = make<ActionsWidget>(actions_, std::move(child));
    // The bindings are kept between builds and made again only when the field turns from
    // single-line to multi-line or back.
    if (!shortcuts_ || shortcutsMultiline_ != multiline()) {
      shortcutsMultiline_ = multiline();
      shortcuts_ = textEditingShortcuts(shortcutsMultiline_);
    }
    return make<Shortcuts>(*shortcuts_, std::move(child), "Text editing shortcuts");
  }

  // TextInputClient: the platform's typing and composing.
  TextEditingValue currentTextEditingValue() const override { return controller_->value(); }
  // The platform sends whole values. A new text is treated as a user edit, while a change of caret
  // or composing alone is set directly, without the filter or onChanged.
  void updateEditingValue(const TextEditingValue& value) override {
    if (value.text != controller_->text()) {
      userEdit(value);
    } else {
      controller_->setValue(value.clamped());
    }
  }
  // The action the platform names is ignored; enter() goes by the field's own option.
  void performAction(TextInputAction) override { enter(); }
  // Only drops the pointer: the other side has already closed, so close() isn't called again.
  void connectionClosed() override { connection_.reset(); }

  // TextEditingTarget: the editing shortcuts.
  TextEditingValue editingValue() const override { return controller_->value(); }
  void userSelect(const TextSelection& selection) override {
    // Without interactive selection the user only moves the caret.
    controller_->setSelection(widget().options().enableInteractiveSelection
                                  ? selection
                                  : TextSelection::collapsed(selection.extentOffset, selection.affinity));
    // During a drag the selection changes with each move, so publishing waits for pointerEnd.
    // Selections made by keyboard are published at once.
    if (!dragPointer_) publishPrimary();
  }
  void userReplace(TextRange range, const std::u16string& text) override {
    userEdit(controller_->value().replaced(range, text));
  }
  bool readOnly() const override { return widget().options().readOnly || !widget().options().enabled; }
  bool obscured() const override { return widget().options().obscureText; }
  // Before the first layout there are no visual lines, so the whole text counts as one.
  TextRange lineAt(std::int64_t offset) const override {
    const RenderEditable* box = renderEditable();
    return box ? box->lineAt(offset) : TextEditingTarget::lineAt(offset);
  }
  std::optional<std::int64_t> lineAbove(std::int64_t offset) const override {
    const RenderEditable* box = renderEditable();
    return box ? box->offsetAbove(offset) : std::nullopt;
  }
  std::optional<std::int64_t> lineBelow(std::int64_t offset) const override {
    const RenderEditable* box = renderEditable();
    return box ? box->offsetBelow(offset) : std::nullopt;
  }
  Lifetime::Watch editingLifetime() const override { return life_.watch(); }

 private:
  FocusNode& node() { return widget().options().focusNode ? *widget().options().focusNode : ownNode_; }
  // No maximum counts as multi-line, just as a maximum above 1 does.
  bool multiline() const { return !widget().options().maxLines || *widget().options().maxLines > 1; }
  RenderEditableBox* renderEditable() const { return const_cast<RenderEditableBox*>(editableBox(*editableKey_)); }

  EditableOptions editableOptions() const {
    const TextField::Options& o = widget().options();
    return EditableOptions{.style = o.style,
                           .textAlign = o.textAlign,
                           .verticalAlign = o.verticalAlign == InputVerticalAlign::center
                                                ? EditableVerticalAlign::center
                                                : EditableVerticalAlign::top,
                           .obscureText = o.obscureText,
                           .obscuringCharacter = o.obscuringCharacter.empty() ? u"\u2022" : o.obscuringCharacter,
                           .maxLines = o.maxLines,
                           .expands = o.expands,
                           .wrap = o.wrap,
                           .cursorColor = o.cursorColor,
                           .selectionColor = o.selectionColor};
  }

  // An obscured text turns off correction and suggestions whatever the options say, and a disabled
  // field is reported as read-only.
  TextInputConfiguration configuration() const {
    const TextField::Options& o = widget().options();
    return TextInputConfiguration{.inputType = o.keyboardType,
                                  .inputAction = o.textInputAction,
                                  .readOnly = readOnly(),
                                  .obscureText = o.obscureText,
                                  .autocorrect = o.autocorrect && !o.obscureText,
                                  .enableSuggestions = o.enableSuggestions && !o.obscureText};
  }

  // ---- controller

  void listenTo(std::shared_ptr<TextEditingController> controller) {
    controller_ = controller ? std::move(controller) : std::make_shared<TextEditingController>();
    // The starting point for valueChanged, so that the first notification is compared with this
    // controller's value and not with the previous one's.
    listenedValue_ = controller_->value();
    controllerListener_ = controller_->addListener([this] { valueChanged(); });
    // Makes controller.clear() run as a user edit of this field. The guard keeps the hook from
    // reaching a field that has ended.
    controller_->userClear_ = life_.guard([this] { userReplace({0, lengthOf(controller_->value())}, u""); });
  }
  void unlisten() {
    if (!controller_) return;
    controller_->removeListener(controllerListener_);
    controller_->userClear_ = nullptr;
  }

  void valueChanged() {
    const TextEditingValue& now = controller_->value();
    // A move or an edit shows the caret at once.
    if (hasFocus_ && (now.selection != listenedValue_.selection || now.text != listenedValue_.text))
      blink_->restart(now.selection.isCollapsed());
    listenedValue_ = now;
    syncPlatform();
    setState();
  }

  void syncPlatform() {
    if (connection_) connection_->setEditingState(controller_->value());
  }

  // The order of a user edit: the input filter, the length limit, the
  // controller, then onChanged. A refused edit puts the platform back.
  void userEdit(const TextEditingValue& proposed) {
    const TextField::Options& o = widget().options();
    const TextEditingValue before = controller_->value();
    TextEditingValue next = proposed.clamped();
    // Read-only turns the proposal into the old value, so it takes the refusal path below and the
    // platform's copy is set back.
    if (readOnly()) next = before;
    if (o.inputFilter && next != before) next = o.inputFilter(before, next).clamped();
    // A limit of 0 or less means no limit. It runs after the filter, so text the filter adds is
    // counted too.
    if (o.maxLength && *o.maxLength > 0 && next != before) next = limitLength(before, next, *o.maxLength);
    // The platform may already show the text it proposed, so it is sent the kept value even though
    // nothing changed here.
    if (next == before) {
      syncPlatform();
      return;
    }
    const bool changed = next.text != before.text;
    // Listeners run inside this call, so by the time onChanged is called the controller and the
    // platform already have the new value.
    controller_->setValue(next);
    // Moving only the caret is not reported; the filter may also have turned an edit into just
    // that.
    if (changed && o.onChanged) o.onChanged(controller_->text());
  }

  // A newline action inserts a line break and submits nothing. With other actions the text goes to
  // onSubmitted first and then onEditingComplete runs, on a read-only field too.
  void enter() {
    const TextField::Options& o = widget().options();
    if (o.textInputAction == TextInputAction::newline) {
      if (!readOnly()) userReplace(controller_->value().replacementRange(), u"\n");
      return;
    }
    if (o.onSubmitted) o.onSubmitted(controller_->text());
    if (o.onEditingComplete) o.onEditingComplete();
  }

  KeyEventResult handleKey(const KeyEvent& e) {
    if (widget().options().onKeyEvent) {
      // Copied: the owner may rebuild the field while it looks at the key.
      const std::function<void(const KeyEvent&)> look = widget().options().onKeyEvent;
      // The owner's callback may remove the field. After that no member may be touched, so the key
      // is reported as handled at once.
      const Lifetime::Watch watch = life_.watch();
      look(e);
      if (!watch.alive()) return KeyEventResult::handled;
    }
    // Key releases are ignored here, but only after the owner's callback has seen them.
    if (e.type == KeyEventType::up || !widget().options().enabled) return KeyEventResult::ignored;
    if (e.logicalKey == LogicalKeyboardKey::enter || e.logicalKey == LogicalKeyboardKey::numpadEnter) {
      const HardwareKeyboard& k = HardwareKeyboard::instance();
      // Enter with Control, Alt or Meta is someone else's (a default button).
      if (k.isControlPressed() || k.isAltPressed() || k.isMetaPressed()) return KeyEventResult::ignored;
      enter();
      return KeyEventResult::handled;
    }
    // Other keys are left to the Shortcuts around the field, which turn them into editing intents.
    return KeyEventResult::ignored;
  }

  // ---- focus and the platform's text input

  void focusChanged(bool has) {
    // initState or didUpdateWidget may already have taken up this state; without the check the
    // field would attach to the platform a second time.
    if (has == hasFocus_) return;
    hasFocus_ = has;
    has ? gainFocus() : loseFocus();
    setState();
  }

  void gainFocus() {
    const TextField::Options& o = widget().options();
    // The selection is settled before the connection opens, so the first state the platform
    // receives is the final one. An existing valid selection is kept unless selectAllOnFocus is
    // set.
    if (o.selectAllOnFocus) {
      controller_->setSelection({0, lengthOf(controller_->value())});
    } else if (!controller_->selection().isValid()) {
      controller_->setSelection(TextSelection::collapsed(lengthOf(controller_->value())));
    }
    blink_->setFocused(true);
    blink_->restart(controller_->selection().isCollapsed());
    connection_ = TextInput::instance().attach(*this, configuration());
    connection_->setEditingState(controller_->value());
    connection_->show();
    // A new connection knows no caret position, so the next report must go out even if the caret
    // hasn't moved.
    sentCaretRect_.reset();
  }

  void loseFocus() {
    blink_->setFocused(false);
    // Closed before composing is cleared, so that the change which follows isn't sent to a
    // connection that is ending.
    closeConnection();
    if (controller_->composing().isValid()) controller_->clearComposing();
  }

  // Can be called repeatedly: after the first call there is no connection left to close.
  void closeConnection() {
    if (connection_) connection_->close();
    connection_.reset();
  }

  // The candidate window follows the caret, once per frame at most.
  void scheduleCaretRect() {
    // Several builds before the callback runs share one report; the flag is cleared when it runs.
    if (caretRectScheduled_) return;
    caretRectScheduled_ = true;
    WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](Micros) {
      caretRectScheduled_ = false;
      const RenderEditableBox* box = renderEditable();
      // Focus may have gone, or the box been detached, between the build and the end of the frame.
      if (!connection_ || box == nullptr) return;
      const Rect r = box->caretRectGlobal();
      // Logical pixels become device pixels: at a ratio of 1.5, a caret at left 10 is reported at
      // 15.
      const TextInputRect rect{r.left * ratio_, r.top * ratio_, r.width() * ratio_, r.height() * ratio_};
      if (sentCaretRect_ && sentCaretRect_->x == rect.x && sentCaretRect_->y == rect.y &&
          sentCaretRect_->width == rect.width && sentCaretRect_->height == rect.height)
        return;
      sentCaretRect_ = rect;
      connection_->setCaretRect(rect);
    }));
  }

  // ---- pointer

  std::int64_t offsetAt(const PointerEvent& e) const {
    const RenderEditableBox* box = renderEditable();
    // Without a laid-out box a press counts as one after the last character.
    if (box == nullptr) return lengthOf(controller_->value());
    // The box may still show an older, longer text than the controller holds, so its offset is
    // limited to the current length.
    return std::clamp<std::int64_t>(box->positionAtGlobal(e.position).offset, 0, lengthOf(controller_->value()));
  }
  TextRange wordAround(std::int64_t offset) const {
    const RenderEditableBox* box = renderEditable();
    return box ? box->wordAt(offset) : TextRange{offset, offset};
  }

  void pointerDown(const PointerEvent& e) {
    const TextField::Options& o = widget().options();
    if (!o.enabled) return;
    // The middle button is checked first and returns, so it neither counts as a click nor starts a
    // drag.
    if ((e.buttons & kMiddleButton) != 0) {
      pastePrimary(e);
      return;
    }
    if ((e.buttons & kPrimaryButton) == 0) return;
    if (!hasFocus_) node().requestFocus();
    // A press continues the series only if it comes soon enough after the last one and within 4
    // units of it.
    const bool again = clicks_ > 0 && e.timeStamp - lastClickTime_ <= kDoubleTapTimeout &&
                       (e.position - lastClickAt_).distance() <= kDoubleClickSlop;
    // Runs 1, 2, 3 and then back to 1, so a fourth quick click places the caret again.
    clicks_ = again ? clicks_ % 3 + 1 : 1;
    lastClickTime_ = e.timeStamp;
    lastClickAt_ = e.position;
    const std::int64_t at = offsetAt(e);
    // Only the caret is placed, and since dragPointer_ stays unset, moving the pointer selects
    // nothing.
    if (!o.enableInteractiveSelection) {
      controller_->setSelection(TextSelection::collapsed(at));
      return;
    }
    // Set before userSelect, which would otherwise publish the selection while the button is still
    // down.
    dragPointer_ = e.pointer;
    const TextSelection current = controller_->selection();
    // With the selection's base at 2, Shift and a click at 8 select 2 to 8, and dragging on to 5
    // gives 2 to 5.
    if (clicks_ == 1 && HardwareKeyboard::instance().isShiftPressed() && current.isValid()) {
      // Shift+click moves the extent; a drag from here goes on from the base.
      anchor_ = {current.baseOffset, current.baseOffset};
      userSelect({current.baseOffset, at});
    } else if (clicks_ == 1) {
      anchor_ = {at, at};
      userSelect(TextSelection::collapsed(at));
    } else if (clicks_ == 2) {
      anchor_ = wordAround(at);
      userSelect({anchor_.start, anchor_.end});
    } else {
      // A third click takes the whole text, not just the line. pointerMove has no case for it, so
      // dragging leaves that selection alone.
      anchor_ = {0, lengthOf(controller_->value())};
      userSelect({anchor_.start, anchor_.end});
    }
  }

  void pointerMove(const PointerEvent& e) {
    // Follows only the pointer that began the drag, and only while its primary button is held.
    if (!dragPointer_ || *dragPointer_ != e.pointer || (e.buttons & kPrimaryButton) == 0) return;
    const std::int64_t at = offsetAt(e);
    if (clicks_ == 1) {
      userSelect({anchor_.start, at});
    } else if (clicks_ == 2) {
      // By whole words from the word pressed.
      const TextRange word = wordAround(at);
      // In "hello world again" with "world" (6 to 11) pressed, dragging left to 2 selects from
      // base 11 to 0, and dragging right to 14 gives 6 to 17. The base changes sides so that the
      // pressed word always stays selected.
      userSelect(at < anchor_.start ? TextSelection{anchor_.end, word.start}
                                    : TextSelection{anchor_.start, std::max(word.end, anchor_.end)});
    }
  }

  void pointerEnd(const PointerEvent& e) {
    if (!dragPointer_ || *dragPointer_ != e.pointer) return;
    // Cleared before publishing; from then on userSelect publishes by itself again. A cancelled
    // pointer ends the drag the same way and keeps the selection.
    dragPointer_.reset();
    publishPrimary();
  }

  // A selection the user made becomes the PRIMARY selection.
  void publishPrimary() {
    const TextEditingValue& v = controller_->value();
    // An empty selection returns early, so a plain click doesn't replace the PRIMARY text an
    // earlier selection left. Obscured text is never published.
    if (obscured() || !v.selection.isValid() || v.selection.isCollapsed()) return;
    const std::u16string text = v.text.substr(static_cast<std::size_t>(v.selection.start()),
                                              static_cast<std::size_t>(v.selection.end() - v.selection.start()));
    Clipboard::instance().setPrimaryText(text);
  }

  // A middle click pastes the PRIMARY selection where it lands.
  void pastePrimary(const PointerEvent& e) {
    if (readOnly()) return;
    if (!hasFocus_) node().requestFocus();
    // The offset is fixed at the press, as the pointer may be elsewhere when the text arrives.
    const std::int64_t at = offsetAt(e);
    const Future<std::optional<std::u16string>> text = Clipboard::instance().getPrimaryText();
    text.onComplete(life_.guard([this, at, text] {
      if (text.hasError() || !text.get() || readOnly()) return;
      // The text may have become shorter while waiting: an offset of 12 in a text now 7 long
      // becomes 7. The empty range inserts without replacing the current selection.
      const std::int64_t to = std::min(at, lengthOf(controller_->value()));
      userReplace({to, to}, *text.get());
    }));
  }

  static constexpr double kDoubleClickSlop = 4;

  // Set from initState on, either the owner's or one made here, so the other methods use it
  // without a null check.
  std::shared_ptr<TextEditingController> controller_;
  ListenerId controllerListener_ = 0;
  TextEditingValue listenedValue_;
  // Used only while the options name no focus node.
  FocusNode ownNode_{"TextField"};
  bool hasFocus_ = false;
  Actions actions_;
  std::optional<std::vector<ShortcutBinding>> shortcuts_;
  bool shortcutsMultiline_ = false;
  GlobalKeyPtr editableKey_;
  std::shared_ptr<CaretBlink> blink_ = std::make_shared<CaretBlink>();
  ListenerId blinkListener_ = 0;
  std::shared_ptr<TextInputConnection> connection_;
  std::optional<TextInputRect> sentCaretRect_;
  bool caretRectScheduled_ = false;
  double ratio_ = 1;
  // Clicks in a row (1 to 3) and the press that counted the last one.
  int clicks_ = 0;
  Micros lastClickTime_ = 0;
  Offset lastClickAt_;
  // The pointer whose press began a selection; empty when no drag is under way.
  std::optional<std::int64_t> dragPointer_;
  TextRange anchor_;  // what the press selected; a drag keeps it
  // Ended in dispose; watches and guards taken from it tell late callbacks that the field is gone.
  Lifetime life_;
};

std::unique_ptr<State> TextField::createState() const { return std::make_unique<TextFieldState>(); }

}  // namespace tk
