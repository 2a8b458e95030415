#include "kestrel/src/families/canvas/canvas_scroll_bar.h"

#include <cmath>
#include <optional>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/scrolling/scroll_bar_geometry.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/theme/records/scrolledcomposite_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

class CanvasScrollBarState final : public tk::StateOf<CanvasScrollBar> {
 public:
  void initState() override { lastModelSelection_ = widget().model->selection; }

  void didUpdateWidget(const tk::StatefulWidget&) override {
    const std::optional<std::int64_t> now = widget().model->selection;
    if (now == lastModelSelection_) return;
    lastModelSelection_ = now;
    // The host's value is shown again, unless the thumb is held.
    if (!dragStartPosition_) shownSelection_.reset();
  }

  void dispose() override {
    life_.end();
    if (dragTimer_) dragTimer_->cancel();
    dragTimer_.reset();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto& look = themeRecordOf<ScrolledCompositeThemeExtension>(context);
    const bool enabled = widget().model->enabled != false;
    const bool vertical = widget().vertical;
    return tk::make<TimedLayoutBuilder>(
        [this, look = &look, enabled, vertical](tk::BuildContext&, const tk::BoxConstraints& c) {
          track_ = vertical ? c.maxHeight : c.maxWidth;
          const ScrollBarGeometry g = geometry();
          ScrollBarPainter::Look paint;
          paint.thumbColor = look->thumbColor;
          paint.hoverColor = enabled ? look->thumbActiveColor : look->thumbColor;
          paint.thickness = 8;
          paint.radius = 4;
          auto painter = std::make_shared<ScrollBarPainter>(
              vertical, g.thumbSize(), g.thumbOffset(static_cast<double>(shown())), paint, active_);
          tk::WidgetPtr bar = tk::make<tk::CustomPaint>(std::move(painter), tk::SizedBox::expand());
          if (enabled) {
            tk::GestureDetector::Callbacks drags;
            tk::GestureDetector::Callbacks::Drag& axis = vertical ? drags.verticalDrag : drags.horizontalDrag;
            axis.onStart = [this](const tk::DragStartDetails& d) { dragStart(d.localPosition); };
            axis.onUpdate = [this](const tk::DragUpdateDetails& d) { dragUpdate(d.localPosition); };
            axis.onEnd = [this](const tk::DragEndDetails&) { dragEnd(); };
            axis.onCancel = [this] { dragCancel(); };
            bar = tk::make<tk::GestureDetector>(std::move(drags), std::move(bar), tk::HitTestBehavior::opaque,
                                                tk::DragStartBehavior::down);
          }
          tk::Listener::Callbacks presses;
          presses.onPointerDown = [this, enabled](const tk::PointerEvent& e) {
            if (enabled) trackPress(e);
          };
          presses.onPointerUp = [this](const tk::PointerEvent&) { trackRelease(); };
          presses.onPointerCancel = [this](const tk::PointerEvent&) { trackRelease(); };
          bar = tk::make<tk::Listener>(std::move(presses), std::move(bar), tk::HitTestBehavior::opaque);
          tk::MouseRegion::Callbacks hover;
          hover.onEnter = [this](const tk::PointerEvent&) { setHovered(true); };
          hover.onExit = [this](const tk::PointerEvent&) { setHovered(false); };
          return tk::make<tk::MouseRegion>(std::move(hover), std::move(bar), tk::SystemMouseCursor::arrow, true);
        });
  }

 private:
  ScrollBarValues values() const { return ScrollBarValues::of(*widget().model); }
  std::int64_t shown() const {
    if (shownSelection_) return *shownSelection_;
    const VScrollBar& m = *widget().model;
    return m.selection.value_or(m.minimum.value_or(0));
  }
  ScrollBarGeometry geometry() const {
    const ScrollBarValues v = values();
    const double span = static_cast<double>(v.maximum - v.minimum);
    return ScrollBarGeometry(track_, span > 0 ? static_cast<double>(v.thumb) / span : 1.0,
                             static_cast<double>(v.minimum), static_cast<double>(v.maximum - v.thumb));
  }
  double along(tk::Offset p) const { return widget().vertical ? p.dy : p.dx; }
  void updateActive() { active_->setValue(hovered_ || dragStartPosition_.has_value()); }
  void setHovered(bool hovered) {
    hovered_ = hovered;
    updateActive();
    if (mounted()) setState();
  }

  void send(std::int64_t selection, std::int64_t detail) {
    VScrollBar& model = *widget().model;
    model.selection = selection;  // the local copy, until the host's next value
    lastModelSelection_ = selection;
    if (widget().onSelection) widget().onSelection(model, selection, detail);
  }

  void dragStart(tk::Offset local) {
    trackPressed_ = false;
    dragStartPosition_ = along(local);
    dragStartSelection_ = shown();
    shownSelection_ = shown();
    updateActive();
    if (widget().onShift) widget().onShift(0.0);
    if (widget().onDragState) widget().onDragState(true);
  }

  void dragUpdate(tk::Offset local) {
    if (!dragStartPosition_ || !dragStartSelection_) return;
    const ScrollBarValues v = values();
    const ScrollBarGeometry g = geometry();
    if (v.maximum - v.minimum - v.thumb <= 0 || g.travel() <= 0) return;
    const double moved = g.dragged(static_cast<double>(*dragStartSelection_), along(local) - *dragStartPosition_);
    setState([&] { shownSelection_ = std::llround(moved); });
    if (dragTimer_ && dragTimer_->isActive()) return;
    dragTimer_ = tk::Loop::current().startTimer(CanvasScrollBar::kDragSendMicros, [this, alive = life_.watch()] {
      if (!alive.alive()) return;
      dragTimer_.reset();
      if (shownSelection_) send(*shownSelection_, swt::kDetailDrag);
    });
  }

  void dragEnd() {
    if (dragTimer_) dragTimer_->cancel();
    dragTimer_.reset();
    const std::int64_t selection = shown();
    dragStartPosition_.reset();
    dragStartSelection_.reset();
    updateActive();
    if (widget().onDragState) widget().onDragState(false);
    send(selection, swt::kDetailNone);
  }

  void dragCancel() {
    if (dragTimer_) dragTimer_->cancel();
    dragTimer_.reset();
    dragStartPosition_.reset();
    dragStartSelection_.reset();
    if (mounted()) setState([&] { shownSelection_.reset(); });
    updateActive();
    if (widget().onDragState) widget().onDragState(false);
    if (widget().onShift) widget().onShift(0.0);
  }

  void trackPress(const tk::PointerEvent& e) {
    if (e.buttons != tk::kPrimaryButton) return;
    const double at = along(e.localPosition());
    const bool shift = tk::HardwareKeyboard::instance().isShiftPressed();
    const ScrollBarValues v = values();
    const std::int64_t current = shown();
    const std::optional<double> target =
        geometry().pressTarget(shift, at, static_cast<double>(current), static_cast<double>(v.pageIncrement));
    if (!target) return;
    const std::int64_t value = std::llround(*target);
    if (value == current) return;
    setState([&] { shownSelection_ = value; });
    trackPressed_ = true;
    const std::int64_t detail = shift ? (value > current ? swt::kPageDown : swt::kPageUp) : swt::kDetailDrag;
    send(value, detail);
  }

  void trackRelease() {
    if (!trackPressed_) return;
    trackPressed_ = false;
    send(shown(), swt::kDetailNone);
  }

  double track_ = 0;
  std::optional<double> dragStartPosition_;
  std::optional<std::int64_t> dragStartSelection_;
  std::optional<std::int64_t> shownSelection_;
  bool hovered_ = false;
  std::shared_ptr<tk::ValueNotifier<bool>> active_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  tk::TimerHandle dragTimer_;
  std::optional<std::int64_t> lastModelSelection_;
  bool trackPressed_ = false;
  tk::Lifetime life_;
};

}  // namespace

void sendCanvasBarSelection(const VScrollBar& bar, std::int64_t value, std::int64_t detail) {
  sendScrollBarSelectionEvent(bar, value, detail);
}

std::unique_ptr<tk::State> CanvasScrollBar::createState() const { return std::make_unique<CanvasScrollBarState>(); }

}  // namespace kestrel
