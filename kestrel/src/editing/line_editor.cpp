/*
 * Holds the state behind a multi-line text editor widget: it turns keys, pointer presses, wheel
 * turns, clipboard text and updates from the platform's text input into new values of a shared
 * controller. User edits and selection changes funnel through userEdit, which applies the
 * read-only rule, the text limit and the owner's gate before it sets the controller. The
 * controller's listener then rebuilds the widget and tells the platform. For a long text the
 * platform sees a window of whole lines around the selection; windowInputValue records that
 * window, and updateEditingValue needs the record to map the answer back to document offsets. Work
 * that depends on layout, such as revealing the caret or reporting its rectangle, waits for a
 * post-frame callback.
 */
#include "kestrel/src/editing/line_editor.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <map>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/services/text_input.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/caret.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace kestrel {

namespace {

using tk::CaretMovement;
using tk::TextAffinity;
using tk::TextPosition;
using tk::TextRange;
using tk::TextSelection;

// What the platform's text input sees of a long text: the selection's lines
// and about this much on each side, widened to whole lines.
constexpr std::int64_t kWindowMargin = 1024;
// A text up to this length is handed over whole, so its window starts at 0 and window offsets
// equal document offsets. The window logic below applies from 4097 units on.
constexpr std::int64_t kWholeTextUpTo = 4096;
// A selection whose window would be longer is clipped: the platform sees
// the lines around its extent, the selection cut at the window's edge, so
// that selecting all of a long text copies none of it.
constexpr std::int64_t kLongestWindow = 65536;

// A clipped selection: the editor's, and the window's (in the window's
// host-form offsets) that stood for it.
struct ClippedSelection {
  // In document offsets, unlike `shown`; subtracting shown.start() from this one's start gives the
  // shift that updateEditingValue applies after the platform replaced the selection.
  LineSelection selection;
  TextSelection shown;
};

// In microseconds, so half a second; both this and the distance are measured from the previous
// press, not from the first of the run.
constexpr tk::Micros kMultiPressTime = 500'000;
constexpr double kMultiPressDistance = 100;
constexpr tk::Micros kRevealTime = 100'000;

// The fast-out-slow-in curve: the cubic from (0, 0) to (1, 1) with control
// points (0.4, 0) and (0.2, 1).
double fastOutSlowIn(double t) {
  // Outside (0, 1) the ends are returned exactly, so the bisection below handles inner values
  // alone and an animation lands on its target without rounding.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // One coordinate of the cubic at parameter u, with the end points 0 and 1 built in; a and b are
  // that coordinate of the two control points. At u = 0.5 the x form gives 0.15 + 0.075 + 0.125 =
  // 0.35 and the y form 0.375 + 0.125 = 0.5, so a time of 0.35 maps to 0.5.
  const auto bezier = [](double a, double b, double u) {
    return 3 * a * (1 - u) * (1 - u) * u + 3 * b * (1 - u) * u * u + u * u * u;
  };
  // The curve gives x and y by u, but the caller has x (the time). As x grows steadily with u,
  // halving the interval finds the u for t; 30 halvings leave an error of about 1e-9.
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(0.4, 0.2, mid) < t ? lo : hi) = mid;
  }
  return bezier(0.0, 1.0, (lo + hi) / 2);
}

bool validSelection(const TextSelection& s) { return s.isValid(); }

// Whether two documents' texts differ; a successor is compared over the
// range its replacement changed only.
bool textsDiffer(const LineDocument& before, const LineDocument& after) {
  // Past this test the lengths are equal, so in a successor the removed range is as long as the
  // inserted one, and the same start and count address the changed part in both texts. Replacing
  // the "b" of "abc" by "b" makes a new document, yet this returns false.
  if (before.length() != after.length()) return true;
  const std::u16string_view a = before.text();
  const std::u16string_view b = after.text();
  if (after.isSuccessorOf(before)) {
    const auto start = static_cast<std::size_t>(after.changeStart());
    const auto count = static_cast<std::size_t>(after.insertedLength());
    return a.substr(start, count) != b.substr(start, count);
  }
  // Unrelated documents, such as one a gate built from a fresh text, record no common change, so
  // the whole texts are compared.
  return a != b;
}

// An action over a callback that is taken only while `enabled` holds.
template <class T>
class EditorAction final : public tk::Action {
 public:
  EditorAction(std::function<bool()> enabled, std::function<void(const T&)> run)
      : enabled_(std::move(enabled)), run_(std::move(run)) {}
  // An empty function means the action has no condition of its own; the method it calls then
  // checks for itself.
  bool isEnabled(const tk::Intent&) const override { return !enabled_ || enabled_(); }
  std::any invoke(const tk::Intent& intent) override {
    // The downcast is unchecked: it holds because buildActions registers each action under the
    // same intent type T it was made for.
    run_(static_cast<const T&>(intent));
    return {};
  }

 private:
  std::function<bool()> enabled_;
  std::function<void(const T&)> run_;
};

// T has to be named at the call, since it cannot be deduced from a lambda passed where a
// std::function is expected.
template <class T>
std::shared_ptr<tk::Action> action(std::function<bool()> enabled, std::function<void(const T&)> run) {
  return std::make_shared<EditorAction<T>>(std::move(enabled), std::move(run));
}

std::vector<tk::ShortcutBinding> editorShortcuts() {
  using K = tk::LogicalKeyboardKey;
  std::vector<tk::ShortcutBinding> bindings = tk::textEditingShortcuts(true);
  // Page up and page down are each bound twice, with and without Shift; Shift becomes the intent's
  // `extend`, which keeps the selection's base in place.
  for (const bool extend : {false, true}) {
    bindings.push_back(
        {{.trigger = K::pageUp, .shift = extend}, std::make_shared<const LinePageMoveIntent>(false, extend)});
    bindings.push_back(
        {{.trigger = K::pageDown, .shift = extend}, std::make_shared<const LinePageMoveIntent>(true, extend)});
  }
  return bindings;
}

}  // namespace

// Null until the viewport is in the tree and has been laid out once, because geometry queries need
// a size. The callers in this file test for null and give up or fall back.
RenderLineEditor* lineEditorRender(const tk::GlobalKey& viewportKey) {
  auto* box = dynamic_cast<RenderLineEditor*>(viewportKey.currentRenderObject());
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

// The value itself lives in the controller; this class keeps what belongs to the session: focus,
// the input connection, the window last computed, the press count and the scroll position.
// Callbacks that may arrive late, from the clipboard or a frame, capture `this` and therefore go
// through life_.guard.
class LineEditorState final : public tk::StateOf<LineEditor>, public tk::TextInputClient {
 public:
  void initState() override {
    // Set before anything else, since render() dereferences the key and the listeners installed
    // below may call it.
    viewportKey_ = widget().options().viewportKey ? widget().options().viewportKey : std::make_shared<tk::GlobalKey>();
    listenTo(widget().options().controller);
    blinkListener_ = blink_->addListener([this] {
      if (RenderLineEditor* box = render()) box->setShowCursor(caretShown());
    });
    // Needs no controller at this point: the lambdas look the current one up when they run, so a
    // later controller swap leaves the actions valid.
    buildActions();
    // The node belongs to the owner and may hold the focus already, in which case the work of
    // gaining it is done here. A later report of the same state is dropped by focusChanged.
    if (node().hasFocus()) focusGained();
  }

  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override {
    const LineEditor::Options& old = static_cast<const LineEditor&>(oldWidget).options();
    const LineEditor::Options& now = widget().options();
    if (old.controller != now.controller) {
      // The old listener goes first, because listenTo overwrites both controller_ and the id
      // needed to remove it.
      unlisten();
      listenTo(now.controller);
    }
    // Options without a key keep the current one, so the viewport is not torn down by a rebuild.
    if (now.viewportKey && now.viewportKey != viewportKey_) viewportKey_ = now.viewportKey;
    // What follows concerns the input connection and the blinking, which depend on these two
    // options alone.
    if (old.readOnly == now.readOnly && old.enabled == now.enabled) return;
    if (!editable()) {
      // A connection exists for an editable editor with focus; losing either closes it, and
      // becoming editable while focused opens it again through openConnection.
      closeConnection();
    } else if (node().hasFocus()) {
      openConnection();
    }
    if (old.readOnly != now.readOnly && node().hasFocus()) restartBlink();
  }

  void dispose() override {
    closeConnection();
    unlisten();
    blink_->removeListener(blinkListener_);
    // Jumping to the present position moves nothing but ends a reveal animation that is still
    // running on it.
    position_->jumpTo(position_->pixels());
    // Ends the lifetime that guards the pending frame and clipboard callbacks, which would
    // otherwise reach into a destroyed state.
    life_.end();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const LineEditor::Options& o = widget().options();
    const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
    // Kept for scheduleGeometry, which runs after the frame without a build context; 1.0 stands in
    // when no media data is above the editor.
    ratio_ = media ? media->devicePixelRatio : 1.0;
    const LineEditValue& v = value();
    const bool focused = hasFocus_;
    // Losing focus keeps the selection but passes no selection colour, and the composing range is
    // passed on just while the editor is editable and focused.
    LineEditorViewport::Config config{
        .document = v.document(),
        .selection = validSelection(v.selection()) ? std::optional<TextSelection>(v.selection()) : std::nullopt,
        .composing = editable() && focused ? v.composing() : TextRange::empty(),
        .look = {.style = o.style,
                 .textAlign = o.textAlign,
                 .cursorColor = o.cursorColor,
                 .selectionColor = focused ? std::optional<tk::Color>(o.selectionColor) : std::nullopt,
                 .wrap = o.wrap},
        .showCursor = caretShown(),
        .hasFocus = focused,
        .devicePixelRatio = ratio_,
        .offset = position_};
    tk::WidgetPtr child = tk::make<LineEditorViewport>(std::move(config), viewportKey_);
    if (o.enabled)
      child = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(child), tk::SystemMouseCursor::text);
    child = tk::make<tk::Listener>(
        tk::Listener::Callbacks{.onPointerDown = [this](const tk::PointerEvent& e) { handlePointerDown(e); },
                                .onPointerMove = [this](const tk::PointerEvent& e) { handlePointerMove(e); },
                                .onPointerUp = [this](const tk::PointerEvent&) { handlePointerUp(); },
                                .onPointerCancel = [this](const tk::PointerEvent&) { handlePointerUp(); },
                                .onPointerSignal = [this](const tk::PointerEvent& e) { scrollByWheel(e); },
                                .onPointerPanZoomUpdate = [this](const tk::PointerEvent& e) { panSideways(e); }},
        std::move(child), tk::HitTestBehavior::opaque);
    child = tk::make<tk::Focus>(
        tk::FocusOptions{.debugLabel = "LineEditor",
                         .focusNode = &node(),
                         .canRequestFocus = o.enabled,
                         .onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return handleKey(e); },
                         .onFocusChange = [this](bool has) { focusChanged(has); }},
        std::move(child));
    // A rebuild can move the caret on screen, through new text or a new style, so its rectangle is
    // measured again after the frame if a platform connection needs it.
    if (connection_) scheduleGeometry();
    child = tk::make<tk::ActionsWidget>(actions_, std::move(child));
    return tk::make<tk::Shortcuts>(shortcuts_, std::move(child), "Line editor shortcuts");
  }

  // ---- the platform's text input

  tk::TextEditingValue currentTextEditingValue() const override { return windowInputValue(); }

  // Maps a value given in window offsets onto the document. The text difference is reduced to one
  // replacement, so the new document is a successor of the current one and its untouched lines
  // keep their layout. The result still passes userEdit, which may cut or refuse it, and the
  // platform is then told of the outcome.
  void updateEditingValue(const tk::TextEditingValue& platform) override {
    // The window state is copied because windowInputValue overwrites these members, while this
    // method must keep comparing against the window the platform edited.
    const std::u16string window = windowText_;
    const std::int64_t s = windowStart_;
    const std::optional<ClippedSelection> clipped = clipped_;
    const tk::TextEditingValue kept = keepLineBreaks(window, platform);
    const LineEditValue current = value();
    LineEditValue next = current;
    // Window offsets to the document's.
    std::int64_t shift = s;
    // An unchanged text keeps the current document, so userEdit sees a mere selection or composing
    // change and skips the limit and the gate.
    if (!sameUnits(kept.text, window)) {
      if (const std::optional<std::u16string_view> typed =
              clipped ? replacedSelection(window, *clipped, kept.text) : std::nullopt) {
        // The platform replaced the part of the selection it saw: the whole
        // selection is replaced.
        const LineSelection& whole = clipped->selection;
        next = current.replaced({whole.start(), whole.end()}, *typed);
        // The caret moves from window to document relative to the selection's start. With [0,
        // 100000) selected and a window from 98900, shown.start() is 0; typing "x" puts the
        // platform's caret at 1, and a shift of 0 keeps it at 1, where the window's start would
        // give 98901.
        shift = whole.start() - clipped->shown.start();
      } else {
        // The stretch between the common ends is what changed. With a window at 5000 holding
        // "ab\ncd" and "ab\ncXd" coming back, the prefix is 4 and the suffix 1, so [5004, 5004) is
        // replaced by "X".
        const CommonEnds ends = commonEnds(window, kept.text);
        const auto windowLength = static_cast<std::int64_t>(window.size());
        const auto keptLength = static_cast<std::int64_t>(kept.text.size());
        const std::u16string_view inserted = std::u16string_view(kept.text).substr(
            static_cast<std::size_t>(ends.prefix), static_cast<std::size_t>(keptLength - ends.suffix - ends.prefix));
        next = current.replaced({s + ends.prefix, s + windowLength - ends.suffix}, inserted);
      }
    }
    // Without a valid selection from the platform, the one already in `next` stands: the caret
    // after the inserted text, or the current selection if the text is the same.
    LineSelection selection = kept.selection.isValid()
                                  ? LineSelection({kept.selection.baseOffset + shift,
                                                   kept.selection.extentOffset + shift, kept.selection.affinity})
                                  : next.selection();
    // The clipped selection handed back unchanged is the editor's own.
    if (clipped && next.document() == current.document() && kept.selection == clipped->shown)
      selection = clipped->selection;
    const TextRange composing = kept.composing.isValid()
                                    ? TextRange{kept.composing.start + shift, kept.composing.end + shift}
                                    : TextRange::empty();
    // While this is set, valueChanged does not send the state; the answer is computed once at the
    // end instead, when the limit and the gate have had their say.
    applyingInput_ = true;
    try {
      userEdit(next.copyWith(selection, composing));
    } catch (...) {
      // The gate or an owner's callback may throw; a flag left set would stop later edits from
      // reaching the platform.
      applyingInput_ = false;
      throw;
    }
    applyingInput_ = false;
    // The platform learns of whatever the editor did differently.
    const tk::TextEditingValue answer = windowInputValue();
    // An answer equal to what the platform sent is not returned to it. Computing the answer has
    // also renewed the window state, so the next update is compared with the text the platform now
    // holds.
    if (answer != platform && connection_ && connection_->attached()) connection_->setEditingState(answer);
  }

  // Nothing is done for an input action; line breaks come in as text through updateEditingValue or
  // from Enter in handleKey.
  void performAction(tk::TextInputAction) override {}

  // Platform command names run the same actions as the shortcuts, including their enabled checks.
  // Names outside the table are ignored.
  void performSelector(const std::string& name) override {
    // Built once and shared by all editors, which works because the factories capture nothing.
    static const std::map<std::string, std::function<std::shared_ptr<const tk::Intent>()>> selectors = {
        {"moveLeft:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::character, false, false); }},
        {"moveRight:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::character, true, false); }},
        {"moveUp:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::verticalLine, false, false); }},
        {"moveDown:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::verticalLine, true, false); }},
        {"moveWordLeft:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::word, false, false); }},
        {"moveWordRight:", [] { return std::make_shared<tk::MoveCaretIntent>(CaretMovement::word, true, false); }},
        {"deleteBackward:", [] { return std::make_shared<tk::DeleteTextIntent>(CaretMovement::character, false); }},
        {"deleteForward:", [] { return std::make_shared<tk::DeleteTextIntent>(CaretMovement::character, true); }},
        {"deleteWordBackward:", [] { return std::make_shared<tk::DeleteTextIntent>(CaretMovement::word, false); }},
        {"deleteWordForward:", [] { return std::make_shared<tk::DeleteTextIntent>(CaretMovement::word, true); }},
        {"pageUp:", [] { return std::make_shared<LinePageMoveIntent>(false, false); }},
        {"pageDown:", [] { return std::make_shared<LinePageMoveIntent>(true, false); }},
        {"selectAll:", [] { return std::make_shared<tk::SelectAllTextIntent>(); }},
        {"transpose:", [] { return std::make_shared<TransposeCharactersIntent>(); }},
    };
    const auto it = selectors.find(name);
    if (it == selectors.end()) return;
    const std::shared_ptr<const tk::Intent> made = it->second();
    // The lookup key is the intent's own type, which typeid yields through a reference to the
    // base; `made` keeps the object alive until the action has run.
    const tk::Intent& intent = *made;
    if (const std::shared_ptr<tk::Action> a = actions_.get(typeid(intent)); a && a->isEnabled(intent))
      a->invoke(intent);
  }

  // The platform has ended the connection itself, so it is dropped without the close() that
  // closeConnection would call.
  void connectionClosed() override { connection_.reset(); }

  // ---- offered to the actions and the owner

  RenderLineEditor* render() const { return lineEditorRender(*viewportKey_); }

  // Acts at once on the layout as it stands, so the position must lie in the text already laid
  // out. scheduleReveal is the counterpart for a change that still has to be laid out.
  void bringIntoView(TextPosition position) {
    if (RenderLineEditor* box = render()) {
      const tk::Rect rect = box->getLocalRectForCaret(position);
      box->revealHorizontally(rect);
      // A jump, which also ends a reveal under way.
      position_->jumpTo(box->offsetToReveal(rect));
    }
  }

  void copySelection() {
    const LineSelection& s = value().selection();
    // An empty selection returns here and leaves the clipboard's content alone.
    if (!s.isValid() || s.isCollapsed()) return;
    tk::Clipboard::instance().setText(selectedText());
  }

  bool cutEnabled() const { return editable() && value().selection().start() != value().selection().end(); }

  void cutSelection() {
    if (!cutEnabled()) return;
    // Copied first, since the replacement leaves a caret and nothing to copy.
    copySelection();
    replaceSelection(u"");
  }

  // The clipboard answers later, and the text then replaces whatever is selected at that moment,
  // not what was selected at the request. userEdit checks again that the editor is still editable.
  void pasteText() {
    if (!editable()) return;
    const tk::Future<std::optional<std::u16string>> text = tk::Clipboard::instance().getText();
    text.onComplete(life_.guard([this, text] {
      // A failed request or a clipboard without text changes nothing, so the selection is not
      // deleted.
      if (text.hasError() || !text.get()) return;
      replaceSelection(*text.get());
    }));
  }

  void selectAll() { setSelection(LineSelection({0, length()})); }

  // ---- pointer

  void handlePointerDown(const tk::PointerEvent& e) {
    const LineEditor::Options& o = widget().options();
    if (!o.enabled) return;
    // Tested before the primary button: a middle press pastes PRIMARY and neither counts as a
    // press of a run nor starts a drag.
    if ((e.buttons & tk::kMiddleButton) != 0) {
      pastePrimary(e);
      return;
    }
    if ((e.buttons & tk::kPrimaryButton) == 0) {
      // A menu press keeps the caret where it is.
      if (!node().hasFocus()) node().requestFocus();
      return;
    }
    RenderLineEditor* box = render();
    if (box == nullptr) return;
    if (!node().hasFocus()) node().requestFocus();
    const TextPosition position = box->getPositionForPoint(toLocal(*box, e.position));
    // Each press is compared with the one before it, so presses at 0, 400 and 800 ms count as 1, 2
    // and 3 although the last comes 800 ms after the first.
    const bool again = lastPressTime_ && e.timeStamp - *lastPressTime_ < kMultiPressTime &&
                       (e.position - lastPressPosition_).distance() < kMultiPressDistance;
    pressCount_ = again ? pressCount_ + 1 : 1;
    lastPressTime_ = e.timeStamp;
    lastPressPosition_ = e.position;
    const LineSelection current = value().selection();
    if (pressCount_ == 1) {
      // Shift with a press keeps the base and moves the extent, and the anchor is set to the base
      // so that a following drag goes on extending from there.
      if (tk::HardwareKeyboard::instance().isShiftPressed() && current.isValid()) {
        setSelection(LineSelection({current.baseOffset, position.offset, position.affinity}, true));
        dragAnchor_ = TextSelection::collapsed(value().selection().baseOffset);
      } else {
        setSelection(LineSelection(TextSelection::collapsed(position.offset, position.affinity)));
        dragAnchor_ = TextSelection::collapsed(position.offset, position.affinity);
      }
    } else if (pressCount_ == 2) {
      const TextSelection word = wordAt(position);
      setSelection(LineSelection(word));
      // Read back from the controller, not taken from `word`, because setSelection clamps the
      // offsets. A drag then grows from the word really selected.
      dragAnchor_ = value().selection();
      if (o.onWordSelected) o.onWordSelected(word.start(), word.end());
    } else {
      // The third press and further ones of the run select the line with its break.
      const TextRange line = lineRange(position.offset);
      setSelection(LineSelection({line.start, line.end}));
      dragAnchor_ = value().selection();
    }
  }

  void handlePointerMove(const tk::PointerEvent& e) {
    RenderLineEditor* box = render();
    // Without an anchor the press did not come from the primary button or has ended, so the move
    // selects nothing.
    if (!dragAnchor_ || box == nullptr || (e.buttons & tk::kPrimaryButton) == 0) return;
    tk::Offset local = toLocal(*box, e.position);
    double scroll = 0;
    // The distance beyond the edge is the scroll step: 12 pixels below the viewport scroll by 12
    // for this event. Scrolling precedes the position lookup, so the selection reaches the rows
    // that just came into view.
    if (local.dy < 0) scroll = local.dy;
    if (local.dy > box->size().height) scroll = local.dy - box->size().height;
    if (scroll != 0) box->setScrollY(box->scrollY() + scroll);
    const TextPosition position = box->getPositionForPoint(local);
    const TextSelection anchor = *dragAnchor_;
    // The drag scrolls by its overhang alone; no reveal adds to it.
    revealHeld_ = true;
    // Clears the flag on each way out of this method, the early return and an exception included;
    // left set, it would stop userEdit from scheduling reveals.
    struct Release {
      bool& held;
      ~Release() { held = false; }
    } release{revealHeld_};
    if (pressCount_ < 2) {
      setSelection(LineSelection({anchor.baseOffset, position.offset, position.affinity}, true));
      return;
    }
    const TextSelection range = pressCount_ == 2 ? wordAt(position) : [&] {
      const TextRange line = lineRange(position.offset);
      return TextSelection{line.start, line.end};
    }();
    // The base is put at the anchor's far side so that the word or line first pressed stays
    // selected. With the anchor [10, 15), a pointer in the word [2, 6) selects from 15 back to 2,
    // and one in [18, 22) selects from 10 to 22.
    if (position.offset < anchor.start()) {
      setSelection(LineSelection({anchor.end(), std::min(range.start(), anchor.start())}, true));
    } else {
      setSelection(LineSelection({anchor.start(), std::max(range.end(), anchor.end())}, true));
    }
  }

  void handlePointerUp() {
    // The anchor marks a primary press, so releasing after a middle or menu press does not
    // publish. A cancelled pointer ends the same way as a released one.
    if (dragAnchor_) publishPrimary();
    dragAnchor_.reset();
  }

  // ---- the one entry of every change

  void userEdit(LineEditValue proposed) {
    // The order matters: read-only check, limit, gate, comparison, controller, the owner's
    // callback, reveal. Both steps before the comparison may hand back the current value, and then
    // nothing is set and nobody is notified.
    const LineEditor::Options& o = widget().options();
    const LineEditValue current = value();
    LineEditValue next = std::move(proposed);
    // Documents are compared by identity, so moving the selection keeps working in a read-only
    // editor and bypasses the limit and the gate.
    if (next.document() != current.document()) {
      if (!editable()) return;
      next = limited(current, next);
      // The gate sees the value after the limit has been applied, and what it returns is not
      // limited again.
      if (o.gate) next = o.gate(current, next);
    }
    if (next == current) return;
    // Typing a character over an equal one gives a new document with the same text; the controller
    // is still updated, but onLinesChanged stays silent.
    const bool textChanged =
        next.document() != current.document() && textsDiffer(*current.document(), *next.document());
    const bool selectionChanged = next.selection() != current.selection();
    controller_->setValue(next);
    if (textChanged && o.onLinesChanged) o.onLinesChanged(controller_->text());
    // A read-only editor does not scroll for a change that leaves the selection alone, and a drag
    // scrolls for itself.
    if ((o.readOnly && !selectionChanged) || revealHeld_) return;
    scheduleReveal();
  }

  void setSelection(LineSelection selection) {
    // Offsets outside the text are clamped, not refused: in a text of 10 units, -1 becomes 0 and
    // 25 becomes 10. The composing range is dropped, as it belonged to the caret's former place.
    const std::int64_t n = length();
    selection.baseOffset = std::clamp<std::int64_t>(selection.baseOffset, 0, n);
    selection.extentOffset = std::clamp<std::int64_t>(selection.extentOffset, 0, n);
    userEdit(value().copyWith(selection, TextRange::empty()));
  }

  void selectFromKeys(LineSelection selection) {
    // Done before the change, as the text and its layout stay the same. The caret is in view at
    // once, and the animated reveal userEdit schedules normally finds nothing left to do.
    bringIntoView({selection.extentOffset, selection.affinity});
    setSelection(selection);
  }

 private:
  // ---- helpers

  tk::FocusNode& node() const { return *widget().options().focusNode; }
  // A reference into the controller, so code that needs the old value after an edit copies it
  // first, as userEdit and moveVertically do.
  const LineEditValue& value() const { return controller_->value(); }
  const LineDocument& document() const { return *value().document(); }
  std::int64_t length() const { return document().length(); }
  bool editable() const { return widget().options().enabled && !widget().options().readOnly; }
  bool caretShown() const { return !widget().options().readOnly && blink_->visible(); }

  static tk::Offset toLocal(const RenderLineEditor& box, tk::Offset global) {
    // The transform leads from the box to the root, and its inverse brings a global point into the
    // box. A transform without an inverse, such as a scale of 0, leaves the point as it is.
    const std::optional<tk::Matrix> inverse = box.getTransformTo(nullptr).invert();
    return inverse ? inverse->mapPoint(global) : global;
  }

  std::u16string selectedText() const {
    const LineSelection& s = value().selection();
    // The controller's owner can set a selection that reaches past the text; substr throws for a
    // start beyond the end, hence the clamping.
    const std::int64_t a = std::clamp<std::int64_t>(s.start(), 0, length());
    const std::int64_t b = std::clamp<std::int64_t>(s.end(), 0, length());
    return document().text().substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
  }

  void replaceSelection(std::u16string_view text) {
    const LineSelection& s = value().selection();
    // Without a valid selection there is no place to put the text, so it is dropped.
    if (!s.isValid()) return;
    userEdit(value().replaced({s.start(), s.end()}, text));
  }

  // The start of the line holding an offset, and the start of the one after.
  std::int64_t lineStartAt(std::int64_t offset) const { return document().lineStart(document().lineAt(offset)); }
  std::int64_t nextLineStartAt(std::int64_t offset) const {
    const std::int32_t line = document().lineAt(offset);
    // The last line has no successor, and the text's end serves instead. In "ab\ncd", offset 1
    // gives 3 and offset 4 gives 5.
    return line + 1 < document().lineCount() ? document().lineStart(line + 1) : length();
  }

  // Grapheme steps, measured over the lines around the offset only (a
  // cluster never spans more than a line and its break).
  std::int64_t nextCluster(std::int64_t offset) const {
    const std::int64_t from = lineStartAt(offset);
    // The slice runs to the end of the following line, so a break and what comes after it are seen
    // together. In "a\nb\nc", offset 1 is measured over [0, 4).
    const std::int64_t to = std::min(length(), nextLineStartAt(nextLineStartAt(offset)));
    const std::u16string_view text(document().text().data() + from, static_cast<std::size_t>(to - from));
    return from + tk::nextGraphemeBoundary(text, offset - from);
  }
  std::int64_t previousCluster(std::int64_t offset) const {
    if (offset <= 0) return 0;
    // Goes back to the line before the one holding offset - 1, since at a line's start the cluster
    // to the left is the previous line's break. In "ab\ncd\nef", offset 6 looks at 5, whose line
    // starts at 3, and so measures from 0.
    const std::int64_t from = lineStartAt(lineStartAt(offset - 1) > 0 ? lineStartAt(offset - 1) - 1 : 0);
    const std::int64_t to = std::min(length(), nextLineStartAt(offset));
    const std::u16string_view text(document().text().data() + from, static_cast<std::size_t>(to - from));
    return from + tk::previousGraphemeBoundary(text, offset - from);
  }
  // The offset snapped back (forward) to a cluster edge.
  std::int64_t clusterEdgeAtOrBefore(std::int64_t offset) const {
    // One step back and one forward again tells whether the offset is an edge. For a two-unit
    // character at [4, 6), offset 5 goes to 4, then 6, which is beyond 5, so 4 is returned; offset
    // 6 comes back to 6 and is kept.
    const std::int64_t before = previousCluster(offset);
    const std::int64_t after = nextCluster(before);
    return after <= offset ? after : before;
  }
  std::int64_t clusterEdgeAtOrAfter(std::int64_t offset) const {
    const std::int64_t edge = clusterEdgeAtOrBefore(offset);
    // An offset already on an edge stays; inside a cluster the result is its end, so 5 in the
    // character at [4, 6) gives 6.
    return edge == offset ? offset : nextCluster(edge);
  }

  TextSelection wordAt(TextPosition position) {
    // Beyond the last character there is no word to ask for, so a double press there leaves a
    // caret at the text's end.
    if (position.offset >= length()) return TextSelection::collapsed(length(), TextAffinity::upstream);
    RenderLineEditor* box = render();
    if (box == nullptr) return TextSelection::collapsed(position.offset);
    const TextRange word = box->getWordBoundary(position);
    return {word.start, word.end};
  }

  // The paragraph around an offset with its break.
  TextRange lineRange(std::int64_t offset) const {
    // At the text's end the last character decides: in "ab\n", offset 3 selects [0, 3), not the
    // empty line after the break. For an empty text the result is [0, 0).
    const std::int64_t at = offset >= length() ? std::max<std::int64_t>(0, offset - 1) : offset;
    return {lineStartAt(at), nextLineStartAt(at)};
  }

  // ---- the text limit

  LineEditValue limited(const LineEditValue& current, const LineEditValue& proposed) const {
    // The limit counts grapheme clusters, not code units; none, zero or a negative one means no
    // limit.
    const std::optional<std::int64_t> limit = widget().options().textLimit;
    if (!limit || *limit <= 0) return proposed;
    const std::u16string& now = current.document()->text();
    const std::u16string& wanted = proposed.document()->text();
    // A text that does not grow in code units passes even if it is over the limit, so an overlong
    // text can still be shortened. It also spares counting the clusters of the whole text on a
    // deletion.
    if (wanted.size() <= now.size()) return proposed;
    const std::int64_t wantedCount = tk::graphemeCount(wanted);
    if (wantedCount <= *limit) return proposed;
    // With no room left the change is refused whole. The same happens to an overlong proposal that
    // is not a single replacement of the current document, as there is then no one insertion to
    // cut.
    if (tk::graphemeCount(now) >= *limit || !proposed.document()->isSuccessorOf(*current.document())) return current;
    const LineSelection& s = current.selection();
    const std::int64_t d = s.isValid() ? s.start() : static_cast<std::int64_t>(now.size());
    const std::int64_t replaced = s.isValid() ? s.end() - s.start() : 0;
    const auto insertedLength = static_cast<std::int64_t>(wanted.size() - now.size()) + replaced;
    const std::u16string_view inserted =
        std::u16string_view(wanted).substr(static_cast<std::size_t>(d), static_cast<std::size_t>(insertedLength));
    // The clusters above the limit come off the inserted text. With a limit of 5, "abcd" and "xyz"
    // pasted at its end, 3 - (7 - 5) leaves 1, so "x" goes in.
    const std::int64_t keep = tk::graphemeCount(inserted) - (wantedCount - *limit);
    const std::u16string_view cut = keep < 1 ? std::u16string_view() : tk::firstGraphemes(inserted, keep);
    return current.replaced({d, d + replaced}, cut);
  }

  // ---- controller and focus

  void listenTo(std::shared_ptr<LineEditorController> controller) {
    // An editor without a controller gets one of its own, so the rest of the class never meets a
    // null one.
    controller_ = controller ? std::move(controller) : std::make_shared<LineEditorController>();
    // Forgets the former controller's value, so the first notification of the new one counts as a
    // change.
    lastValue_.reset();
    controllerListener_ = controller_->addListener([this] { valueChanged(); });
  }
  void unlisten() {
    if (controller_) controller_->removeListener(controllerListener_);
  }

  void valueChanged() {
    // Notifications that bring an equal value cause no rebuild and nothing sent to the platform.
    // The comparison is cheap, since values compare their documents by identity.
    if (lastValue_ && *lastValue_ == value()) return;
    lastValue_ = value();
    setState();
    if (connection_ && !applyingInput_) sendEditingState();
    // The caret starts a fresh blink with each change while the editor has focus.
    if (hasFocus_) restartBlink();
  }

  void focusChanged(bool has) {
    // initState may have handled the focus already; without this test the connection and the
    // blinking would be started twice.
    if (has == hasFocus_) return;
    has ? focusGained() : focusLost();
    setState();
  }

  void focusGained() {
    hasFocus_ = true;
    // An editor never given a selection gets a caret at the text's end. It is set on the
    // controller directly, so it does not pass the gate, and before the connection opens, so the
    // first state sent holds a valid selection.
    if (!value().selection().isValid())
      controller_->setValue(value().copyWith(LineSelection(TextSelection::collapsed(length()))));
    if (editable()) {
      openConnection();
      scheduleReveal();
    }
    blink_->setFocused(true);
    restartBlink();
  }

  void focusLost() {
    hasFocus_ = false;
    // The selection stays in the controller, so coming back to the editor finds it as it was left.
    closeConnection();
    blink_->setFocused(false);
  }

  void restartBlink() {
    if (widget().options().readOnly) return;
    const LineSelection& s = value().selection();
    blink_->restart(s.start() == s.end());
  }

  // After the next frame, once the change is laid out: the caret comes
  // into view sideways at once and vertically over 100 ms. Many changes in
  // one frame reveal once.
  void scheduleReveal() {
    if (revealPending_) return;
    revealPending_ = true;
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
      // Cleared before the early returns below, or a frame without a render box would block later
      // reveals.
      revealPending_ = false;
      RenderLineEditor* box = render();
      // Read now and not when scheduled, so several changes in a frame are answered by revealing
      // the last caret.
      const LineSelection& s = value().selection();
      if (box == nullptr || !s.isValid()) return;
      const tk::Rect rect = box->getLocalRectForCaret({s.extentOffset, s.affinity});
      box->revealHorizontally(rect);
      const double target = box->offsetToReveal(rect);
      if (target == box->scrollY()) return;
      position_->animateTo(target, kRevealTime, fastOutSlowIn);
    }));
  }

  // ---- the platform's text input

  tk::TextInputConfiguration configuration() const {
    // Handed over when a connection is attached; a later change of readOnly works by closing and
    // reopening the connection, not by sending this again.
    return {.inputType = tk::TextInputType::multiline,
            .inputAction = tk::TextInputAction::newline,
            .readOnly = widget().options().readOnly,
            .obscureText = false,
            .autocorrect = true,
            .enableSuggestions = true};
  }

  void openConnection() {
    // Safe to repeat: an attached connection is kept, while one the platform has detached is
    // replaced.
    if (connection_ && connection_->attached()) return;
    connection_ = tk::TextInput::instance().attach(*this, configuration());
    sendEditingState();
    connection_->show();
    // A new connection knows no caret rectangle, so the old one is forgotten, or scheduleGeometry
    // would take an equal rectangle as already sent.
    sentCaretRect_.reset();
    scheduleGeometry();
  }

  void closeConnection() {
    if (connection_) connection_->close();
    connection_.reset();
  }

  void sendEditingState() {
    if (connection_) connection_->setEditingState(windowInputValue());
  }

  // The platform's value: the window of whole lines it sees, in its form.
  // The window is copied into the kept buffer, which a window of the same
  // size finds allocated.
  tk::TextEditingValue windowInputValue() const {
    // Although const, this renews windowStart_, windowText_ and clipped_. Whatever goes to the
    // platform has to come from here, because updateEditingValue reads the next answer against
    // these three.
    const LineEditValue& v = value();
    const LineDocument& doc = *v.document();
    clipped_.reset();
    if (doc.length() <= kWholeTextUpTo) {
      windowStart_ = 0;
      windowText_ = doc.text();
      return asInputValue(doc.text(), v.selection(), v.composing());
    }
    // Without a valid selection the window is taken at the end of the text, though the value
    // returned still carries no selection.
    const TextSelection s =
        v.selection().isValid() ? TextSelection(v.selection()) : TextSelection::collapsed(doc.length());
    const auto around = [&](std::int64_t start, std::int64_t end) {
      // Widening to whole lines starts from the margin: a caret at 10000 gives the lines from the
      // one holding 8976 to the one holding 11024. The unit that ends the last line is left out,
      // unless the window reaches the text's end.
      const std::int64_t from = lineStartAt(std::max<std::int64_t>(start - kWindowMargin, 0));
      const std::int32_t last = doc.lineAt(std::min<std::int64_t>(end + kWindowMargin, doc.length()));
      return TextRange{from, last + 1 < doc.lineCount() ? doc.lineStart(last + 1) - 1 : doc.length()};
    };
    TextRange window = around(s.start(), s.end());
    const bool clips = window.end - window.start > kLongestWindow;
    // Centred on the extent, the end that moves. As whole lines are taken, a window over very long
    // lines can still exceed kLongestWindow.
    if (clips) window = around(s.extentOffset, s.extentOffset);
    const std::int64_t from = window.start;
    const std::int64_t to = window.end;
    windowStart_ = from;
    windowText_.assign(doc.text(), static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // The extent lies inside the window, so clamping matters for the base of a clipped selection.
    // With [0, 200000) selected and a window from 198900, the base becomes 0 and the extent 1100.
    const TextSelection selection{std::clamp(v.selection().baseOffset, from, to) - from,
                                  v.selection().extentOffset - from, v.selection().affinity};
    if (clips && v.selection().isValid()) clipped_ = ClippedSelection{v.selection(), selection};
    const TextRange c = v.composing();
    // A composing range that sticks out of the window is not sent at all, as part of one would
    // mark the wrong text as being composed.
    const bool inside = c.isValid() && c.start >= from && c.end <= to;
    return asInputValue(windowText_, v.selection().isValid() ? selection : TextSelection(),
                        inside ? TextRange{c.start - from, c.end - from} : TextRange::empty());
  }

  // What the platform typed over the clipped selection, when its text is the
  // window with exactly the shown part of the selection replaced.
  static std::optional<std::u16string_view> replacedSelection(std::u16string_view window,
                                                              const ClippedSelection& clipped,
                                                              std::u16string_view text) {
    // With the window "abcdef" and [2, 4) shown as selected, "abXef" keeps 2 units at each end and
    // yields "X", while "abef" yields an empty string, a deletion. Any other change gives no
    // value, and the caller then compares the common ends.
    const auto before = static_cast<std::size_t>(clipped.shown.start());
    const std::size_t after = window.size() - static_cast<std::size_t>(clipped.shown.end());
    // The length test comes first: a shorter text would let the two ends overlap and make the
    // unsigned subtraction below wrap around.
    if (text.size() < before + after || !sameUnits(text.substr(0, before), window.substr(0, before)) ||
        !sameUnits(text.substr(text.size() - after), window.substr(window.size() - after)))
      return std::nullopt;
    // A view into the caller's text, which has to outlive its use.
    return text.substr(before, text.size() - before - after);
  }

  // The candidate window follows the caret, once per frame at most.
  void scheduleGeometry() {
    if (geometryScheduled_) return;
    geometryScheduled_ = true;
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
      // Cleared first, so that a frame without a connection or a render box does not block later
      // measurements.
      geometryScheduled_ = false;
      RenderLineEditor* box = render();
      if (!connection_ || !connection_->attached() || box == nullptr || !value().selection().isValid()) return;
      const tk::Rect local =
          box->getLocalRectForCaret({value().selection().extentOffset, value().selection().affinity});
      // From the box to the root and then by the device pixel ratio: at a ratio of 2, a caret 1
      // wide at x = 10 is reported as 2 wide at x = 20.
      const tk::Rect r = box->getTransformTo(nullptr).mapRect(local);
      const tk::TextInputRect rect{r.left * ratio_, r.top * ratio_, r.width() * ratio_, r.height() * ratio_};
      // The platform is not called again while the caret's rectangle is the same as the last one
      // sent.
      if (sentCaretRect_ && sentCaretRect_->x == rect.x && sentCaretRect_->y == rect.y &&
          sentCaretRect_->width == rect.width && sentCaretRect_->height == rect.height)
        return;
      sentCaretRect_ = rect;
      connection_->setCaretRect(rect);
    }));
  }

  // ---- keys the shortcuts leave: Enter makes a line break

  tk::KeyEventResult handleKey(const tk::KeyEvent& e) {
    if (const auto look = widget().options().onKeyEvent) {
      // Copied: the owner may rebuild the editor while it looks at the key.
      const tk::Lifetime::Watch watch = life_.watch();
      look(e);
      // The callback may have removed the editor altogether; from here on no member can be
      // touched, and the key counts as handled.
      if (!watch.alive()) return tk::KeyEventResult::handled;
    }
    // Key repeats pass this test, so holding Enter keeps adding lines.
    if (e.type == tk::KeyEventType::up || !editable()) return tk::KeyEventResult::ignored;
    if (e.logicalKey != tk::LogicalKeyboardKey::enter && e.logicalKey != tk::LogicalKeyboardKey::numpadEnter)
      return tk::KeyEventResult::ignored;
    const tk::HardwareKeyboard& k = tk::HardwareKeyboard::instance();
    // Enter with Control, Alt or Meta is left to others; Shift is not tested, so Shift+Enter
    // breaks the line too.
    if (k.isControlPressed() || k.isAltPressed() || k.isMetaPressed()) return tk::KeyEventResult::ignored;
    if (!value().selection().isValid()) return tk::KeyEventResult::ignored;
    replaceSelection(u"\n");
    // Handled even when the limit or the gate refused the break, so the key does not travel on to
    // another handler.
    return tk::KeyEventResult::handled;
  }

  // ---- wheel

  void scrollByWheel(const tk::PointerEvent& e) {
    RenderLineEditor* box = render();
    if (box == nullptr || e.type != tk::PointerEventType::scroll) return;
    double h = e.scrollDelta.dx;
    double v = e.scrollDelta.dy;
    // Shift turns a mouse wheel sideways: a delta of (0, 40) becomes (40, 0). Other devices report
    // both directions themselves and are left as they are.
    if (e.kind == tk::PointerDeviceKind::mouse && tk::HardwareKeyboard::instance().isShiftPressed()) std::swap(h, v);
    // One event scrolls along one axis, the larger. With wrapping on, there is no sideways
    // scrolling and the vertical part is used.
    if (!widget().options().wrap && std::abs(h) > std::abs(v)) {
      box->setScrollX(box->scrollX() + h);
      if (connection_) scheduleGeometry();
      return;
    }
    box->setScrollY(box->scrollY() + v);
    // The text moved under the caret, so an open connection needs the caret's new place.
    if (connection_) scheduleGeometry();
  }

  void panSideways(const tk::PointerEvent& e) {
    RenderLineEditor* box = render();
    if (box == nullptr || widget().options().wrap || e.panDelta.dx == 0) return;
    // Subtracted so that the text follows the fingers: a pan of +5 lowers the scroll offset by 5.
    // The vertical part of the pan is not used here.
    box->setScrollX(box->scrollX() - e.panDelta.dx);
    if (connection_) scheduleGeometry();
  }

  // ---- PRIMARY

  void publishPrimary() {
    const LineSelection& s = value().selection();
    // A plain press leaves a caret, and PRIMARY keeps what was selected before.
    if (!s.isValid() || s.isCollapsed()) return;
    tk::Clipboard::instance().setPrimaryText(selectedText());
  }

  void pastePrimary(const tk::PointerEvent& e) {
    if (!editable()) return;
    if (!node().hasFocus()) node().requestFocus();
    RenderLineEditor* box = render();
    if (box == nullptr) return;
    // The place is fixed at the press, since the pointer or the scroll position may change before
    // the text arrives.
    const std::int64_t at = box->getPositionForPoint(toLocal(*box, e.position)).offset;
    const tk::Future<std::optional<std::u16string>> text = tk::Clipboard::instance().getPrimaryText();
    text.onComplete(life_.guard([this, at, text] {
      if (text.hasError() || !text.get()) return;
      // The text may have become shorter while the request was running, hence the bound. The range
      // is empty, so the paste inserts and does not replace the selection.
      const std::int64_t to = std::min(at, length());
      userEdit(value().replaced({to, to}, *text.get()));
    }));
  }

  // ---- actions

  void buildActions();
  void moveCaret(const tk::MoveCaretIntent& intent);
  void moveVertically(int rows, bool forward, bool extend);
  void deleteText(const tk::DeleteTextIntent& intent);
  void transpose();

  std::shared_ptr<LineEditorController> controller_;
  tk::ListenerId controllerListener_ = 0;
  // The value last acted on by valueChanged; empty until a controller has reported one.
  std::optional<LineEditValue> lastValue_;
  tk::GlobalKeyPtr viewportKey_;
  bool hasFocus_ = false;
  std::shared_ptr<tk::CaretBlink> blink_ = std::make_shared<tk::CaretBlink>();
  tk::ListenerId blinkListener_ = 0;
  std::shared_ptr<tk::TextInputConnection> connection_;
  // Last rectangle sent over the present connection, in device pixels.
  std::optional<tk::TextInputRect> sentCaretRect_;
  bool geometryScheduled_ = false;
  double ratio_ = 1;
  bool revealPending_ = false;
  // The vertical scroll position the render box lays out by.
  std::shared_ptr<tk::ScrollPosition> position_ = std::make_shared<tk::ScrollPosition>();
  // The window last computed (and so last sent or handed out).
  mutable std::int64_t windowStart_ = 0;
  mutable std::u16string windowText_;
  // Set when the window clipped the selection.
  mutable std::optional<ClippedSelection> clipped_;
  bool applyingInput_ = false;
  bool revealHeld_ = false;
  // A run of vertical moves keeps the x of its first one.
  std::optional<double> rememberedX_;
  // The selection the last vertical move left behind. Finding another one means that something
  // else moved the caret, and moveVertically then forgets rememberedX_.
  std::optional<LineSelection> runSelection_;
  tk::Actions actions_;
  std::vector<tk::ShortcutBinding> shortcuts_ = editorShortcuts();
  int pressCount_ = 0;
  std::optional<tk::Micros> lastPressTime_;
  tk::Offset lastPressPosition_;
  // What a drag grows from: a caret after one press, the word or line after more. It is set from
  // the primary press until its release.
  std::optional<TextSelection> dragAnchor_;
  tk::Lifetime life_;
};

// ----------------------------------------------------------------- actions

void LineEditorState::buildActions() {
  // These conditions are evaluated each time an action is looked up, so they follow the present
  // controller and options.
  const auto selectionValid = [this] { return value().selection().isValid(); };
  const auto deletable = [this] { return editable() && value().selection().isValid(); };
  actions_.set<tk::MoveCaretIntent>(
      action<tk::MoveCaretIntent>(selectionValid, [this](const tk::MoveCaretIntent& i) { moveCaret(i); }));
  actions_.set<LinePageMoveIntent>(action<LinePageMoveIntent>(selectionValid, [this](const LinePageMoveIntent& i) {
    RenderLineEditor* box = render();
    if (box == nullptr) return;
    // As many whole rows as fit, and at least one: 305 high with rows of 20 moves 15 rows, and a
    // viewport lower than a row still moves one.
    const int rows = std::max(1, static_cast<int>(std::floor(box->size().height / box->rowHeight())));
    moveVertically(rows, i.forward, i.extend);
  }));
  actions_.set<tk::DeleteTextIntent>(
      action<tk::DeleteTextIntent>(deletable, [this](const tk::DeleteTextIntent& i) { deleteText(i); }));
  actions_.set<tk::SelectAllTextIntent>(
      action<tk::SelectAllTextIntent>({}, [this](const tk::SelectAllTextIntent&) { selectAll(); }));
  actions_.set<tk::CopySelectionTextIntent>(
      action<tk::CopySelectionTextIntent>({}, [this](const tk::CopySelectionTextIntent&) { copySelection(); }));
  actions_.set<tk::CutSelectionTextIntent>(
      action<tk::CutSelectionTextIntent>({}, [this](const tk::CutSelectionTextIntent&) { cutSelection(); }));
  actions_.set<tk::PasteTextIntent>(
      action<tk::PasteTextIntent>({}, [this](const tk::PasteTextIntent&) { pasteText(); }));
  actions_.set<TransposeCharactersIntent>(
      action<TransposeCharactersIntent>({}, [this](const TransposeCharactersIntent&) { transpose(); }));
  // The correction's text goes in: dropping it would delete the very word
  // the input method meant to fix.
  actions_.set<ReplaceLineTextIntent>(action<ReplaceLineTextIntent>(
      [this] { return editable(); },
      [this](const ReplaceLineTextIntent& i) {
        const std::int64_t n = length();
        // The range may come with its ends in either order and may reach past the text; it is
        // sorted and clamped before use.
        const std::int64_t a = std::clamp<std::int64_t>(std::min(i.range.start, i.range.end), 0, n);
        const std::int64_t b = std::clamp<std::int64_t>(std::max(i.range.start, i.range.end), 0, n);
        userEdit(value().replaced({a, b}, i.text));
      }));
}

void LineEditorState::moveCaret(const tk::MoveCaretIntent& intent) {
  RenderLineEditor* box = render();
  const LineSelection s = value().selection();
  if (box == nullptr || !s.isValid()) return;
  if (intent.movement == CaretMovement::verticalLine) {
    moveVertically(1, intent.forward, intent.extend);
    return;
  }
  // A plain step with a selection present collapses it to the edge on that side without a step
  // further: with [3, 7) selected, right goes to 7 and left to 3.
  if (intent.movement == CaretMovement::character && !intent.extend && !s.isCollapsed()) {
    selectFromKeys(LineSelection(TextSelection::collapsed(intent.forward ? s.end() : s.start())));
    return;
  }
  const std::int64_t p = s.extentOffset;
  TextPosition q{p, TextAffinity::downstream};
  switch (intent.movement) {
    case CaretMovement::character: q.offset = intent.forward ? nextCluster(p) : previousCluster(p); break;
    case CaretMovement::word:
      q.offset = intent.forward ? box->nextWordBoundary(p) : box->previousWordBoundary(p);
      break;
    case CaretMovement::line: {
      // To the start or end of the visual row the caret is on.
      const std::int64_t k = s.affinity == TextAffinity::upstream && p > 0 ? p - 1 : p;
      // A caret at a wrap has one offset for two rows, and the affinity tells which. With rows [0,
      // 10) and [10, 20), offset 10 upstream looks at 9 and finds the first row, while downstream
      // it finds the second.
      const TextRange row = box->getLineBoundary({k, TextAffinity::downstream});
      // The bounds by p keep a forward move from going back and a backward one from going forward.
      // The upstream affinity leaves the caret at the end of this row, not at the start of the
      // next.
      q = intent.forward ? TextPosition{std::max(row.end, p), TextAffinity::upstream}
                         : TextPosition{std::min(row.start, p), TextAffinity::downstream};
      break;
    }
    case CaretMovement::document: q.offset = intent.forward ? length() : 0; break;
    case CaretMovement::verticalLine: break;
  }
  // An extension that returns to the base leaves a plain caret, not an empty directional
  // selection.
  if (!intent.extend || q.offset == s.baseOffset) {
    selectFromKeys(LineSelection(TextSelection::collapsed(q.offset, q.affinity)));
  } else {
    selectFromKeys(LineSelection({s.baseOffset, q.offset, q.affinity}, true));
  }
}

void LineEditorState::moveVertically(int rows, bool forward, bool extend) {
  RenderLineEditor* box = render();
  const LineSelection s = value().selection();
  if (box == nullptr || !s.isValid()) return;
  if (!runSelection_ || *runSelection_ != s) rememberedX_.reset();
  const TextPosition extent{s.extentOffset, s.affinity};
  if (!rememberedX_) rememberedX_ = box->caretX(extent);
  const std::optional<TextPosition> target = box->positionOnAdjacentRow(extent, forward ? rows : -rows, *rememberedX_);
  // Where the box finds no row that far away, the caret goes to the start or end of the text.
  const TextPosition q = target ? *target : TextPosition{forward ? length() : 0, TextAffinity::downstream};
  const LineSelection result = extend ? LineSelection({s.baseOffset, q.offset, q.affinity}, true)
                                      : LineSelection(TextSelection::collapsed(q.offset, q.affinity));
  selectFromKeys(result);
  // The gate or a listener may have settled on another selection; the run goes on just if this one
  // was taken.
  if (value().selection() == result) {
    runSelection_ = result;
  } else {
    rememberedX_.reset();
  }
}

void LineEditorState::deleteText(const tk::DeleteTextIntent& intent) {
  const LineSelection s = value().selection();
  RenderLineEditor* box = render();
  if (!s.isValid()) return;
  TextRange range;
  if (s.isCollapsed()) {
    const std::int64_t caret = s.baseOffset;
    std::int64_t target = caret;
    if (intent.movement == CaretMovement::word && box != nullptr) {
      target = intent.forward ? box->nextWordBoundary(caret) : box->previousWordBoundary(caret);
    } else {
      target = intent.forward ? nextCluster(caret) : previousCluster(caret);
    }
    // A caret inside a cluster is moved to the edge away from the deletion, so the cluster goes
    // whole. With a character at [4, 6) and the caret at 5, forward gives 4 and 6, backward 6 and
    // 4, and both delete [4, 6).
    const std::int64_t a = intent.forward ? clusterEdgeAtOrBefore(caret) : clusterEdgeAtOrAfter(caret);
    range = {std::min(a, target), std::max(a, target)};
  } else {
    // A selection that cuts through clusters is widened to their edges, so no half of one stays:
    // [5, 8) becomes [4, 8) when a character occupies [4, 6).
    range = {clusterEdgeAtOrBefore(s.start()), clusterEdgeAtOrAfter(s.end())};
  }
  // At the start or end of the text there is nothing to delete on that side, and no new document
  // is made.
  if (range.start >= range.end) return;
  userEdit(value().replaced(range, u""));
}

void LineEditorState::transpose() {
  const LineSelection s = value().selection();
  if (!s.isValid() || !s.isCollapsed() || s.baseOffset <= 0 || length() == 0) return;
  const std::int64_t caret = s.baseOffset;
  std::int64_t first = 0, middle = 0, last = 0;
  // At the end there is nothing to the right, so the last two clusters are swapped: "abcd" becomes
  // "abdc". Elsewhere the ones around the caret are: at 2, "abcd" becomes "acbd" with the caret at
  // 3.
  if (caret >= length()) {
    last = length();
    middle = previousCluster(last);
    first = previousCluster(middle);
  } else {
    first = previousCluster(caret);
    middle = caret;
    last = nextCluster(caret);
  }
  // Fewer than two clusters to swap, as in a text of one character, leaves everything unchanged.
  if (first >= middle || middle >= last) return;
  const std::u16string& text = document().text();
  const std::u16string swapped =
      text.substr(static_cast<std::size_t>(middle), static_cast<std::size_t>(last - middle)) +
      text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(middle - first));
  // The swapped text is as long as the old, so `last` is still the end of the pair. A read-only
  // editor refuses the change in userEdit.
  userEdit(value().replaced({first, last}, swapped, LineSelection(TextSelection::collapsed(last))));
}

std::unique_ptr<tk::State> LineEditor::createState() const { return std::make_unique<LineEditorState>(); }

}  // namespace kestrel
