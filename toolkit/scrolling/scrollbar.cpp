/*
 * Computes the geometry of a scrollbar thumb, paints it over the edge of the child and turns
 * hover, drags and track presses into scrolling. The state listens to one controller, the widget's
 * or its own; each notification rebuilds the bar with fresh metrics, and a changed offset also
 * shows it and restarts the hide timer. Painting and hit testing both go through
 * ScrollbarThumb::of, so the thumb is grabbed where it is drawn. Hovering or dragging holds off
 * the timer.
 */
#include "toolkit/scrolling/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

// With track 200, viewport 200, extent 600 and pixels 300, the content is 800, so the length is
// 200 / 800 * 200 = 50, the travel 150 and the offset 300 / 600 * 150 = 75.
ScrollbarThumb ScrollbarThumb::of(double track, double viewport, double maxExtent, double pixels, double minLength) {
  ScrollbarThumb t;
  // Margins can use up the whole track; a zero, negative or NaN track yields an empty thumb.
  if (!(track > 0)) return t;
  const double content = viewport + std::max(0.0, maxExtent);
  const double fraction = content > 0 ? viewport / content : 1;
  // A track shorter than the minimum thumb is all thumb.
  t.length = track <= minLength ? track : std::clamp(fraction * track, minLength, track);
  t.travel = track - t.length;
  t.offset = maxExtent > 0 && t.travel > 0 ? std::clamp(pixels / maxExtent, 0.0, 1.0) * t.travel : 0;
  return t;
}

namespace {

// Places the thumb at paint time, from the bar's own size.
class ThumbPainter final : public CustomPainter {
 public:
  struct Values {
    Axis axis = Axis::vertical;
    double viewport = 0, maxExtent = 0, pixels = 0;
    Color color = 0;
    double thickness = 0, radius = 0, crossAxisMargin = 0, mainAxisMargin = 0, minThumbLength = 0;
    bool operator==(const Values&) const = default;
  };
  explicit ThumbPainter(Values v) : v_(v) {}
  void paint(Canvas& canvas, Size size) override {
    const bool vertical = v_.axis == Axis::vertical;
    // trackLength() subtracts the same margins; the two must agree or presses would miss the drawn
    // thumb.
    const double track = (vertical ? size.height : size.width) - 2 * v_.mainAxisMargin;
    const ScrollbarThumb t = ScrollbarThumb::of(track, v_.viewport, v_.maxExtent, v_.pixels, v_.minThumbLength);
    if (!(t.length > 0)) return;
    const double start = v_.mainAxisMargin + t.offset;
    const Rect rect = vertical ? Rect::fromLTWH(v_.crossAxisMargin, start, v_.thickness, t.length)
                               : Rect::fromLTWH(start, v_.crossAxisMargin, t.length, v_.thickness);
    Paint paint;
    paint.color = v_.color;
    canvas.drawRRect(RRect::fromRectAndRadius(rect, Radius::circular(v_.radius)), paint);
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // Everything that affects the drawing must be a field of Values, or a change to it would not
    // repaint.
    return !(static_cast<const ThumbPainter&>(old).v_ == v_);
  }

 private:
  Values v_;
};

class RawScrollbarState final : public StateOf<RawScrollbar> {
 public:
  RawScrollbarState() : fade_(300'000), hover_(200'000) {}

  void initState() override {
    // Must exist before listen(), which falls back to it.
    own_ = std::make_shared<ScrollController>();
    fadeListener_ = fade_.addListener([this] { setState(); });
    hoverListener_ = hover_.addListener([this] { setState(); });
    listen();
  }
  void didUpdateWidget(const StatefulWidget&) override { listen(); }
  void dispose() override {
    // The listeners capture this, so they must be gone before the state is.
    cancelHide();
    if (controller_) controller_->removeListener(controllerListener_);
    fade_.removeListener(fadeListener_);
    hover_.removeListener(hoverListener_);
  }

  WidgetPtr build(BuildContext&) override {
    const ScrollbarSettings& s = widget().settings;
    fade_.setDuration(s.thumbVisibility ? 0 : s.fadeDuration);
    hover_.setDuration(s.hoverDuration);
    // Without a named controller, own_ is offered to the subtree, where a scroll view adopts it;
    // that is how its position reaches this bar.
    const auto provided = widget().controller ? widget().child : make<PrimaryScrollController>(own_, widget().child);
    const ScrollPosition* p = controller_ ? controller_->position() : nullptr;
    if (p == nullptr || p->maxScrollExtent() <= 0)
      return make<Stack>(std::vector<WidgetPtr>{provided}, Alignment::topLeft(), StackFit::passthrough);

    const bool vertical = s.axis == Axis::vertical;
    // The thumb plus a margin on either side: 8 + 2 * 2 = 12 with the default settings.
    const double breadth = s.thickness + 2 * s.crossAxisMargin;
    Positioned::Edges edges;
    if (vertical) {
      edges = {std::nullopt, 0.0, 0.0, 0.0, breadth, std::nullopt};
    } else {
      edges = {0.0, std::nullopt, 0.0, 0.0, std::nullopt, breadth};
    }
    const double opacity = s.thumbVisibility ? 1.0 : fade_.value();
    // Dragging overrides the hover blend, even if the pointer leaves the bar meanwhile.
    const Color color = dragging_ ? s.dragColor : colorLerp(s.idleColor, s.hoverColor, hover_.value());

    MouseRegion::Callbacks hover;
    hover.onEnter = [this](const PointerEvent&) { setHovered(true); };
    hover.onHover = [this](const PointerEvent&) { setHovered(true); };
    hover.onExit = [this](const PointerEvent&) { setHovered(false); };
    Listener::Callbacks press;
    press.onPointerDown = [this](const PointerEvent& e) { pressAt(along(e.localPosition())); };
    press.onPointerMove = [this](const PointerEvent& e) { dragTo(along(e.localPosition())); };
    press.onPointerUp = [this](const PointerEvent&) { endDrag(); };
    press.onPointerCancel = [this](const PointerEvent&) { endDrag(); };
    const ThumbPainter::Values values{
        s.axis,   p->viewportDimension(), p->maxScrollExtent(), p->pixels(),     color, s.thickness,
        s.radius, s.crossAxisMargin,      s.mainAxisMargin,     s.minThumbLength};
    const auto bar =
        make<Opacity>(opacity, make<CustomPaint>(std::make_shared<ThumbPainter>(values), SizedBox::expand()));
    WidgetPtr track = make<MouseRegion>(hover, make<Listener>(press, bar, HitTestBehavior::opaque));
    if (!s.interactive) track = make<IgnorePointer>(std::move(track));
    return make<Stack>(std::vector<WidgetPtr>{provided, make<Positioned>(edges, std::move(track))},
                       Alignment::topLeft(), StackFit::passthrough);
  }

 private:
  void listen() {
    auto wanted = widget().controller ? widget().controller : own_;
    if (wanted == controller_) return;
    if (controller_) controller_->removeListener(controllerListener_);
    controller_ = std::move(wanted);
    controllerListener_ = controller_->addListener([this] { scrolled(); });
  }

  void scrolled() {
    const ScrollPosition* p = controller_->position();
    const double pixels = p ? p->pixels() : 0;
    // A notification that leaves the offset alone, such as new extents, rebuilds the bar without
    // showing it.
    if (p && pixels != lastPixels_) {
      fade_.setValue(1);
      scheduleHide();
    }
    lastPixels_ = pixels;
    setState();
  }

  // Each call restarts the wait, so the bar fades only after scrolling has paused for timeToFade.
  // While hovered or dragged no timer starts; leaving the bar or ending the drag calls this again.
  void scheduleHide() {
    cancelHide();
    if (hovered_ || dragging_) return;
    // The timer holds the state weakly, so a pending one does not keep it alive.
    std::weak_ptr<State> self = weak_from_this();
    hideTimer_ = Loop::current().startTimer(widget().settings.timeToFade, [self] {
      const auto state = std::static_pointer_cast<RawScrollbarState>(self.lock());
      if (state && state->mounted()) state->fade_.reverse();
    });
  }
  void cancelHide() {
    if (hideTimer_) hideTimer_->cancel();
    hideTimer_.reset();
  }

  void setHovered(bool on) {
    if (on == hovered_) return;
    setState([&] { hovered_ = on; });
    if (on) {
      cancelHide();
      fade_.setValue(1);
      hover_.forward();
    } else {
      hover_.reverse();
      scheduleHide();
    }
  }

  double along(Offset local) const { return widget().settings.axis == Axis::vertical ? local.dy : local.dx; }

  double trackLength() const {
    const auto* box = dynamic_cast<const RenderBox*>(context().renderObject());
    if (box == nullptr || !box->hasSize()) return 0;
    const double main = widget().settings.axis == Axis::vertical ? box->size().height : box->size().width;
    return main - 2 * widget().settings.mainAxisMargin;
  }
  ScrollbarThumb thumb(double track) const {
    const ScrollPosition* p = controller_ ? controller_->position() : nullptr;
    if (p == nullptr) return {};
    return ScrollbarThumb::of(track, p->viewportDimension(), p->maxScrollExtent(), p->pixels(),
                              widget().settings.minThumbLength);
  }

  // A press on the thumb, ends included, starts a drag; elsewhere on the track it moves by one
  // viewport. The thumb is measured without the leading margin, hence the subtraction.
  void pressAt(double position) {
    ScrollPosition* p = controller_ ? controller_->position() : nullptr;
    if (p == nullptr) return;
    const double local = position - widget().settings.mainAxisMargin;
    const ScrollbarThumb t = thumb(trackLength());
    if (local >= t.offset && local <= t.offset + t.length) {
      setState([&] {
        dragging_ = true;
        // Kept with the margin, since dragTo uses only differences between positions.
        dragStart_ = position;
        dragPixels_ = p->pixels();
      });
      cancelHide();
      return;
    }
    // The track pages the view towards the press.
    p->jumpTo(p->pixels() + (local < t.offset ? -1 : 1) * p->viewportDimension());
  }
  void dragTo(double position) {
    ScrollPosition* p = controller_ ? controller_->position() : nullptr;
    if (!dragging_ || p == nullptr) return;
    const ScrollbarThumb t = thumb(trackLength());
    // Measured from the press, not the last move, so rounding does not build up. With travel 150
    // and extent 600, moving 30 scrolls by 30 / 150 * 600 = 120. No travel means no division.
    if (t.travel > 0) p->jumpTo(dragPixels_ + (position - dragStart_) / t.travel * p->maxScrollExtent());
  }
  void endDrag() {
    if (!dragging_) return;
    setState([&] { dragging_ = false; });
    // Leaving the bar during the drag started no timer, so it is started here.
    scheduleHide();
  }

  AnimationController fade_, hover_;
  ListenerId fadeListener_ = 0, hoverListener_ = 0, controllerListener_ = 0;
  std::shared_ptr<ScrollController> own_, controller_;
  TimerHandle hideTimer_;
  double lastPixels_ = 0, dragStart_ = 0, dragPixels_ = 0;
  bool hovered_ = false, dragging_ = false;
};

}  // namespace

std::unique_ptr<State> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

}  // namespace tk
