/*
 * Counts taps in quick succession and turns them into actions: a single or double tap on a plain
 * widget, or word selection and select-all in a text field. registerTap holds the counting rule,
 * and both widget states at the end go through it. In the text field a press is counted first and
 * then offered to a gesture recognizer that claims menu clicks. Selections don't happen during the
 * press but after a later frame, so pending flags settle which of two overlapping requests wins. A
 * listener on the field's selection then protects a select-all against one later change.
 */
#include "kestrel/src/controls/double_tap_detector.h"

#include <algorithm>
#include <chrono>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/images/text_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

// The clock is held per engine and returned by reference, so assigning to it changes the time
// source of every detector in that engine.
DoubleTapDetector::Clock& DoubleTapDetector::clock() {
  struct Holder {
    Clock clock = [] { return tk::Loop::current().nowMicros(); };
  };
  return tk::EngineContext::current().get<Holder>().clock;
}

// A timeout given to the detector wins; otherwise doubleClickTimeout() is asked at each
// comparison, not stored.
tk::Micros DoubleTapDetector::timeout() const {
  if (timeout_) return *timeout_;
  return std::chrono::duration_cast<std::chrono::microseconds>(doubleClickTimeout()).count();
}

void DoubleTapDetector::reset() {
  count_ = 0;
  lastTime_.reset();
  lastAt_.reset();
  lastKey_.reset();
  lastPosition_.reset();
}

// Returns the tap's place in its series: 1, 2 or 3. The interval runs from the previous tap, not
// the first, and must be strictly below the timeout. With a timeout of 500 ms, taps at 1000, 1300
// and 1600 ms return 1, 2 and 3, and one at 1900 ms returns 1 again because the third tap resets
// everything.
int DoubleTapDetector::registerTap(std::optional<tk::Micros> at, std::optional<std::int64_t> key,
                                   std::optional<tk::Offset> position) {
  // A zero event time counts as no time, so the interval falls back to the clock.
  if (at == 0) at.reset();
  const tk::Micros now = clock()();
  // The previous values are copied out first because the fields are overwritten even when the
  // series breaks: the tap that breaks it is the first of the next.
  const std::optional<tk::Micros> previousTime = lastTime_, previousAt = lastAt_;
  const std::optional<std::int64_t> previousKey = lastKey_;
  const std::optional<tk::Offset> previousPosition = lastPosition_;
  lastTime_ = now;
  lastAt_ = at;
  lastKey_ = key;
  lastPosition_ = position;

  std::optional<tk::Micros> interval;
  // Event times are compared only when both taps have one; event time and clock time are never
  // subtracted from each other.
  if (at && previousAt)
    interval = *at - *previousAt;
  else if (previousTime)
    interval = now - *previousTime;
  bool continues = interval && *interval < timeout() && key == previousKey;
  if (continues && position && previousPosition) {
    const double dx = position->dx - previousPosition->dx, dy = position->dy - previousPosition->dy;
    // Squared distances avoid a root, and the limit is inclusive: with a slop of 5, a move of 3 by
    // 4 gives 25 <= 25 and still continues. A tap without a position skips this check.
    continues = dx * dx + dy * dy <= slop_ * slop_;
  }
  if (!continues) {
    count_ = 1;
    return 1;
  }
  ++count_;
  if (count_ < 3) return count_;
  reset();
  return 3;
}

bool SecondaryClickClaim::isPointerAllowed(const tk::PointerEvent& down) const {
  // The buttons are compared for equality, so a press with a second button held down doesn't
  // qualify.
  const bool trigger = (down.buttons == tk::kPrimaryButton && isMenuDetectTrigger(1)) ||
                       (down.buttons == tk::kSecondaryButton && isMenuDetectTrigger(3));
  return trigger && OneSequenceGestureRecognizer::isPointerAllowed(down);
}

// Accepts at the press instead of waiting for the release, so competing recognizers lose the
// pointer right away. It stays tracked so that handleEvent sees its release.
void SecondaryClickClaim::addAllowedPointer(const tk::PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform());
  resolvePointer(down.pointer, tk::GestureDisposition::accepted);
  if (onSecondaryPress) onSecondaryPress(down);
}

void SecondaryClickClaim::handleEvent(const tk::PointerEvent& event) {
  // Moves are ignored, however far they go. A cancel ends the tracking like a release but reports
  // no click.
  if (event.type != tk::PointerEventType::up && event.type != tk::PointerEventType::cancel) return;
  stopTrackingPointer(event.pointer);
  if (event.type == tk::PointerEventType::up && onSecondaryClick) onSecondaryClick(event);
}

namespace {

class InstantDoubleTapDetectorState final : public tk::StateOf<InstantDoubleTapDetector> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::GestureDetector::Callbacks callbacks;
    callbacks.onTap = [this] {
      const int count = detector_.registerTap();
      // Nothing waits to see whether a second tap follows: the first calls onTap at once, the
      // second onDoubleTap, and a third onTap again.
      const auto& callback = count == 2 ? widget().onDoubleTap : widget().onTap;
      if (callback) callback();
    };
    return tk::make<tk::GestureDetector>(std::move(callbacks), widget().child, tk::HitTestBehavior::opaque);
  }

 private:
  DoubleTapDetector detector_{InstantDoubleTapDetector::kSlop};
};

// Depth first, the root included, so the first paragraph in child order is found; null if there is
// none.
tk::RenderParagraph* findParagraph(tk::RenderObject& root) {
  if (auto* paragraph = dynamic_cast<tk::RenderParagraph*>(&root)) return paragraph;
  for (tk::RenderObject* child : root.children()) {
    if (auto* found = findParagraph(*child)) return found;
  }
  return nullptr;
}

class DoubleClickWordSelectorState final : public tk::StateOf<DoubleClickWordSelector> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerDown = life_.guard([this](const tk::PointerEvent& press) {
      trackTap(press);
      if (claim_) claim_->addPointer(press);
    });
    return tk::make<tk::Listener>(std::move(callbacks), widget().child(), tk::HitTestBehavior::deferToChild);
  }
  void initState() override {
    listen();
    claim_ = std::make_unique<SecondaryClickClaim>();
    claim_->onSecondaryPress = life_.guard([this](const tk::PointerEvent&) { secondaryPress(); });
    claim_->onSecondaryClick = life_.guard([this](const tk::PointerEvent& release) { secondaryClick(release); });
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const DoubleClickWordSelector&>(old);
    if (before.options().selection != widget().options().selection) {
      // The listener id belongs to the old notifier, so it is removed there before listen()
      // overwrites it.
      unlisten(before.options().selection);
      listen();
    }
  }
  void dispose() override {
    claim_.reset();
    unlisten(widget().options().selection);
    life_.end();
  }

 private:
  FieldSelectionNotifier& field() const { return *widget().options().selection; }
  DoubleTapDetector& detector() {
    DoubleTapDetector* shared = widget().options().sharedDetector;
    return shared != nullptr ? *shared : ownDetector_;
  }

  void trackTap(const tk::PointerEvent& press) {
    const int count = detector().registerTap(std::nullopt, std::nullopt, press.position);
    if (count == 3) {
      // The second press may still have work waiting. Clearing wordPending_ stops its microtask,
      // and selectAllPending_ stops a word selection that already waits for the frame.
      wordPending_ = false;
      selectAllPending_ = true;
      selectAll();
    } else if (count == 2) {
      selectAllPending_ = false;
      wordPending_ = true;
      const tk::Offset local = press.localPosition();
      tk::Loop::current().scheduleMicrotask(life_.guard([this, local] {
        if (!wordPending_) return;
        wordPending_ = false;
        selectWord(local);
      }));
    } else {
      // A new series lifts the guard, so this click can place the caret without the select-all
      // being restored.
      guardsSelectAll_ = false;
      selectAllPending_ = false;
      wordPending_ = false;
    }
  }

  // The field's own press handling would overwrite a selection made before
  // it has focus: focus first, select after the next frame.
  void applyAfterFocus(std::function<void()> action) {
    tk::FocusNode* node = widget().options().focusNode;
    if (node != nullptr && !node->hasFocus()) node->requestFocus();
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard([this, action = std::move(action)](tk::Micros) {
      if (mounted()) action();
    }));
    // An idle window may have no frame coming, and the action waits for the end of one.
    binding.scheduleFrame();
  }

  // Maps a point of this widget to a text offset by way of global coordinates, since the paragraph
  // may lie anywhere below it. Without a paragraph the current selection base serves instead.
  // Either result is clamped to 0 through the text length.
  std::int64_t offsetAt(tk::Offset local) {
    const FieldSelection& now = field().value();
    const auto length = static_cast<std::int64_t>(now.text.size());
    tk::RenderObject* own = context().renderObject();
    tk::RenderParagraph* paragraph = own != nullptr ? findParagraph(*own) : nullptr;
    auto* ownBox = dynamic_cast<tk::RenderBox*>(own);
    if (paragraph == nullptr || ownBox == nullptr) return std::clamp<std::int64_t>(now.base, 0, length);
    const tk::Offset global = ownBox->getTransformTo(nullptr).mapPoint(local);
    const auto inverse = paragraph->getTransformTo(nullptr).invert();
    const tk::Offset inParagraph = inverse ? inverse->mapPoint(global) : local;
    return std::clamp<std::int64_t>(paragraph->textPainter().getPositionForOffset(inParagraph).offset, 0, length);
  }

  void selectWord(tk::Offset local) {
    if (!mounted()) return;
    applyAfterFocus([this, local] {
      if (selectAllPending_) return;
      const std::int64_t offset = offsetAt(local);
      // The value is read after the frame, so offset and boundaries refer to the text as it is
      // now, not as it was at the press.
      FieldSelection next = field().value();
      const auto [start, end] = getWordBoundaries(next.text, offset);
      next.base = start;
      next.extent = end;
      field().setValue(next);
      if (widget().options().onWordSelected) widget().options().onWordSelected(start, end);
    });
  }

  void selectAll() {
    if (!mounted()) return;
    applyAfterFocus([this] {
      selectAllPending_ = false;
      FieldSelection next = field().value();
      // Length and guard are set before setValue, so that defendSelectAll, if notified by it,
      // finds the range it expects and leaves it alone.
      selectedAllLength_ = static_cast<std::int64_t>(next.text.size());
      guardsSelectAll_ = true;
      next.base = 0;
      next.extent = selectedAllLength_;
      field().setValue(next);
    });
  }

  void secondaryPress() {
    if (widget().options().onSecondaryPress) widget().options().onSecondaryPress();
    tk::FocusNode* node = widget().options().focusNode;
    // mounted() is checked after the callback, which may have removed the field.
    if (mounted() && node != nullptr && !node->hasFocus()) node->requestFocus();
  }

  // A control that answers this press's menu detection itself opens its
  // menu after the host's say; otherwise the field opens it here.
  void secondaryClick(const tk::PointerEvent& release) {
    if (!mounted()) return;
    auto* control = context().findAncestorStateOfType<ControlImpl>();
    if (control == nullptr || control->detectsMenuFor(release.pointer)) return;
    if (control->controlModel().menu) control->openContextMenu(release.position);
  }

  // Undoes, once, the field's own reaction to the third click.
  void defendSelectAll() {
    if (!guardsSelectAll_) return;
    const FieldSelection& now = field().value();
    if (now.base == 0 && now.extent == selectedAllLength_) return;
    // The guard drops before the selection is restored, so the restoring setValue can't trigger
    // another round. For a text of 5, a caret at 3 becomes 0 to 5 again, once. The microtask keeps
    // the write out of the notification now running.
    guardsSelectAll_ = false;
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      if (!mounted()) return;
      FieldSelection back = field().value();
      back.base = 0;
      back.extent = selectedAllLength_;
      field().setValue(back);
    }));
  }

  void listen() {
    if (const auto& selection = widget().options().selection)
      listener_ = selection->addListener(life_.guard([this] { defendSelectAll(); }));
  }
  void unlisten(const std::shared_ptr<FieldSelectionNotifier>& selection) {
    if (selection && listener_) selection->removeListener(*listener_);
    // Forgetting the id makes a second call harmless.
    listener_.reset();
  }

  DoubleTapDetector ownDetector_{DoubleClickWordSelector::kSlop};
  bool wordPending_ = false;
  bool selectAllPending_ = false;
  bool guardsSelectAll_ = false;
  std::int64_t selectedAllLength_ = 0;
  std::optional<tk::ListenerId> listener_;
  std::unique_ptr<SecondaryClickClaim> claim_;
  tk::Lifetime life_;
};

}  // namespace

std::unique_ptr<tk::State> InstantDoubleTapDetector::createState() const {
  return std::make_unique<InstantDoubleTapDetectorState>();
}

std::unique_ptr<tk::State> DoubleClickWordSelector::createState() const {
  return std::make_unique<DoubleClickWordSelectorState>();
}

}  // namespace kestrel
