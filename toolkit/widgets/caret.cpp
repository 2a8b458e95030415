/*
 * Blinks and paints a text caret and the selection highlight. CaretBlink folds the field's focus,
 * the window focus and a periodic timer into one visibility flag and notifies on changes;
 * TextCaretState listens, rebuilds and hands TextCaretPainter a snapshot of the options and that
 * flag. The painter looks up the paragraph only at paint time, so positions come from its current
 * layout. Window focus is kept in the engine context and shared by the blinks made there.
 */
#include "toolkit/widgets/caret.h"

#include <cmath>
#include <set>

#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"

namespace tk {

namespace {

struct WindowFocusState {
  ValueNotifier<bool> has{true};
  std::set<std::uint64_t> focused;  // the windows that said they have it
};

WindowFocusState& windowFocus() { return EngineContext::current().get<WindowFocusState>(); }

class TextCaretPainter final : public CustomPainter {
 public:
  TextCaretPainter(const TextCaret::Options& o, bool caretShown) : o_(o), caretShown_(caretShown) {}

  void paint(Canvas& canvas, Size) override {
    Element* e = o_.textKey ? o_.textKey->currentElement() : nullptr;
    const auto* paragraph = e == nullptr ? nullptr : dynamic_cast<const RenderParagraph*>(e->renderObject());
    if (paragraph == nullptr || !paragraph->attached() || !paragraph->hasSize() || !o_.selection.isValid()) return;
    const TextPainter& painter = paragraph->textPainter();
    if (!o_.selection.isCollapsed()) {
      for (const TextBox& box : painter.getBoxesForSelection({o_.selection.start(), o_.selection.end()}))
        canvas.drawRect(box.toRect(), Paint::fill(o_.highlight));
    }
    if (!caretShown_) return;
    const TextPosition at{o_.selection.extentOffset, o_.selection.affinity};
    // An offset of 12.3 with a width of 1 is drawn from 13 to 14.
    const Offset offset = painter.getOffsetForCaret(at);
    // On a whole pixel, so that it is crisp, and never into the glyph before it.
    canvas.drawRect(Rect::fromLTWH(std::ceil(offset.dx), offset.dy, o_.width, painter.getFullHeightForCaret(at)),
                    Paint::fill(o_.caret));
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const TextCaretPainter&>(old);
    // The text is not drawn here, but an edit moves the glyphs that the boxes and the caret are
    // measured from.
    return o.caretShown_ != caretShown_ || o.o_.selection != o_.selection || o.o_.text != o_.text ||
           o.o_.caret != o_.caret || o.o_.highlight != o_.highlight || o.o_.width != o_.width;
  }
  bool hitTest(Offset) const override { return false; }

 private:
  TextCaret::Options o_;
  bool caretShown_;
};

class TextCaretState final : public StateOf<TextCaret> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    const TextCaret::Options& old = static_cast<const TextCaret&>(oldWidget).options();
    const TextCaret::Options& now = widget().options();
    if (old.blink != now.blink) {
      unlisten();
      listen();
    }
    // A move or an edit shows the caret at once; this build shows it.
    if (blink_ && (old.selection != now.selection || old.text != now.text)) {
      // restart() may notify at once; the flag keeps that from calling setState() inside an update
      // whose build follows anyway.
      restarting_ = true;
      blink_->restart(now.selection.isCollapsed());
      restarting_ = false;
    }
  }
  void dispose() override { unlisten(); }
  WidgetPtr build(BuildContext&) override {
    const TextCaret::Options& o = widget().options();
    const bool shown = o.blink && o.blink->focused() && o.blink->visible();
    // Nothing at all without the focus: the selection shows only while focused.
    if (!o.blink || !o.blink->focused()) return make<CustomPaint>(nullptr);
    return make<CustomPaint>(std::make_shared<TextCaretPainter>(o, shown));
  }

 private:
  void listen() {
    blink_ = widget().options().blink;
    if (blink_)
      listener_ = blink_->addListener([this] {
        if (!restarting_) setState();
      });
  }
  void unlisten() {
    if (blink_) blink_->removeListener(listener_);
    blink_.reset();
  }
  std::shared_ptr<CaretBlink> blink_;
  ListenerId listener_ = 0;
  bool restarting_ = false;
};

}  // namespace

ValueNotifier<bool>& WindowFocus::notifier() { return windowFocus().has; }

void WindowFocus::set(bool has) {
  // Forgets the single windows, so the next windowChanged() counts from none: after set(true), one
  // reported loss makes the value false.
  windowFocus().focused.clear();
  windowFocus().has.setValue(has);
}

void WindowFocus::windowChanged(std::uint64_t window, bool focused) {
  WindowFocusState& s = windowFocus();
  // When window 2 gains the focus before window 1 reports its loss, the set goes {1}, {1, 2}, {2}
  // and the value stays true throughout.
  if (focused)
    s.focused.insert(window);
  else
    s.focused.erase(window);
  s.has.setValue(!s.focused.empty());
}

CaretBlink::CaretBlink() {
  window_ = &WindowFocus::notifier();
  windowListener_ = window_->addListener([this] {
    if (focused_) restart(blinks_);
  });
}

CaretBlink::~CaretBlink() {
  stopTimer();
  // The engine's state may be gone already when the engine ends first.
  if (EngineContext* context = EngineContext::currentOrNull()) {
    // The listener is removed only if the current context still holds the very notifier it was
    // added to; otherwise window_ may point at freed state.
    if (WindowFocusState* s = context->find<WindowFocusState>(); s != nullptr && &s->has == window_)
      window_->removeListener(windowListener_);
  }
}

void CaretBlink::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  stopTimer();
  visible_ = false;
  startPhase();
  // Listeners learn of the focus itself too.
  notifyListeners();
}

void CaretBlink::restart(bool blinks) {
  blinks_ = blinks;
  const bool was = visible_;
  stopTimer();
  visible_ = false;
  startPhase();
  // Restarting in the shown half is silent, since nothing changed for listeners; in the hidden
  // half they hear that the caret is back.
  if (visible_ != was) notifyListeners();
}

void CaretBlink::startPhase() {
  // Callers have stopped the timer and cleared visible_, so returning here leaves the caret hidden
  // with no timer running until either focus changes.
  if (!focused_ || !window_->value()) return;
  visible_ = true;
  if (!blinks_) return;
  timer_ = Loop::current().startPeriodic(kPhase, [this] {
    visible_ = !visible_;
    notifyListeners();
  });
}

void CaretBlink::stopTimer() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

std::unique_ptr<State> TextCaret::createState() const { return std::make_unique<TextCaretState>(); }

}  // namespace tk
