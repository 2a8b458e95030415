#include "kestrel/src/scrolling/scroll_bar_painter.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/scrolling/scroll_bar_geometry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

ScrollBarPainter::ScrollBarPainter(bool vertical, double thumbLength, double thumbOffset, Look look,
                                   std::shared_ptr<tk::ValueNotifier<bool>> hovered)
    : vertical_(vertical),
      thumbLength_(thumbLength),
      thumbOffset_(thumbOffset),
      look_(look),
      hovered_(std::move(hovered)) {}

ScrollBarPainter::~ScrollBarPainter() = default;

tk::Rect ScrollBarPainter::thumbRect(tk::Size size) const {
  const double t = look_.thickness;
  if (vertical_)
    return tk::Rect::fromLTWH((size.width - t) / 2, thumbOffset_, t, confineToTrack(thumbLength_, t, size.height));
  return tk::Rect::fromLTWH(thumbOffset_, (size.height - t) / 2, confineToTrack(thumbLength_, t, size.width), t);
}

void ScrollBarPainter::paint(tk::Canvas& canvas, tk::Size size) {
  if (tk::colorAlpha(look_.trackColor) != 0) {
    tk::Paint track;
    track.color = look_.trackColor;
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height), track);
  }
  tk::Paint thumb;
  thumb.color = hovered_ && hovered_->value() ? look_.hoverColor : look_.thumbColor;
  canvas.drawRRect(tk::RRect::fromRectAndRadius(thumbRect(size), tk::Radius::circular(look_.radius)), thumb);
}

bool ScrollBarPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* before = dynamic_cast<const ScrollBarPainter*>(&old);
  return before == nullptr || before->vertical_ != vertical_ || before->thumbLength_ != thumbLength_ ||
         before->thumbOffset_ != thumbOffset_ || !(before->look_ == look_) || before->hovered_ != hovered_;
}

void sendScrollBarSelectionEvent(const VScrollBar& bar, std::int64_t value, std::int64_t detail) {
  VEvent event;
  event.index = value;
  event.detail = detail;
  // Straight to the comm: a held mouse move does not go first.
  VintraCommService::sendTo(type::kScrollBar, bar.id, channel::kSelectionSelection, WirePayload(event));
}

ScrollBarValues ScrollBarValues::of(const VScrollBar& bar) {
  ScrollBarValues v;
  v.minimum = bar.minimum.value_or(v.minimum);
  v.maximum = std::max(v.minimum, bar.maximum.value_or(v.maximum));
  v.thumb = std::clamp<std::int64_t>(bar.thumb.value_or(v.thumb), 1, std::max<std::int64_t>(1, v.maximum - v.minimum));
  v.selection = std::clamp(bar.selection.value_or(v.selection), v.minimum, v.lastValue());
  v.pageIncrement = bar.pageIncrement.value_or(v.pageIncrement);
  return v;
}

namespace {

class SwtScrollBarState final : public tk::StateOf<SwtScrollBar> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const ScrollBarValues v = values();
    const double extent = trackExtent();
    const ScrollBarGeometry g = geometry(v, extent);
    auto painter = std::make_shared<ScrollBarPainter>(
        widget().vertical, g.thumbSize(), g.thumbOffset(static_cast<double>(shown_)), ScrollBarPainter::Look{});
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerDown = [this](const tk::PointerEvent& e) { press(e); };
    callbacks.onPointerMove = [this](const tk::PointerEvent& e) { drag(e); };
    callbacks.onPointerUp = [this](const tk::PointerEvent& e) { release(e); };
    callbacks.onPointerCancel = [this](const tk::PointerEvent&) { dragFrom_.reset(); };
    return tk::make<tk::Listener>(std::move(callbacks),
                                  tk::make<tk::CustomPaint>(std::move(painter), tk::SizedBox::expand()),
                                  tk::HitTestBehavior::opaque);
  }

  void initState() override { shown_ = ScrollBarValues::of(*widget().model).selection; }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const SwtScrollBar&>(old);
    // The host's value wins once it changes; until then the bar shows what it sent.
    const std::int64_t now = ScrollBarValues::of(*widget().model).selection;
    if (!dragFrom_ && now != ScrollBarValues::of(*before.model).selection) shown_ = now;
  }

 private:
  ScrollBarValues values() const { return ScrollBarValues::of(*widget().model); }
  static ScrollBarGeometry geometry(const ScrollBarValues& v, double extent) {
    const double span = static_cast<double>(v.maximum - v.minimum);
    return ScrollBarGeometry(extent, span > 0 ? static_cast<double>(v.thumb) / span : 1.0,
                             static_cast<double>(v.minimum), static_cast<double>(v.lastValue()));
  }
  double trackExtent() const {
    const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
    if (box == nullptr || !box->hasSize()) return 0;
    return widget().vertical ? box->size().height : box->size().width;
  }
  double along(tk::Offset p) const { return widget().vertical ? p.dy : p.dx; }

  void press(const tk::PointerEvent& e) {
    const ScrollBarValues v = values();
    const ScrollBarGeometry g = geometry(v, trackExtent());
    const double at = along(e.localPosition());
    const double value = static_cast<double>(shown_);
    const double start = g.thumbOffset(value);
    if (at >= start && at <= start + g.thumbSize()) {
      dragFrom_ = DragStart{value, at, e.pointer};
      return;
    }
    const std::optional<double> target = g.pressTarget(true, at, value, static_cast<double>(v.pageIncrement));
    if (!target) return;
    show(std::llround(*target), at > start ? swt::kPageDown : swt::kPageUp);
  }
  void drag(const tk::PointerEvent& e) {
    if (!dragFrom_ || dragFrom_->pointer != e.pointer) return;
    const ScrollBarGeometry g = geometry(values(), trackExtent());
    const std::int64_t value = std::llround(g.dragged(dragFrom_->value, along(e.localPosition()) - dragFrom_->at));
    if (value != shown_) show(value, swt::kDetailDrag);
  }
  void release(const tk::PointerEvent& e) {
    if (!dragFrom_ || dragFrom_->pointer != e.pointer) return;
    const bool moved = static_cast<double>(shown_) != dragFrom_->value;
    dragFrom_.reset();
    if (moved) sendScrollBarSelectionEvent(*widget().model, shown_, swt::kDetailNone);
  }
  void show(std::int64_t value, std::int64_t detail) {
    setState([&] { shown_ = value; });
    sendScrollBarSelectionEvent(*widget().model, value, detail);
  }

  struct DragStart {
    double value;
    double at;
    std::int64_t pointer;
  };
  std::optional<DragStart> dragFrom_;
  std::int64_t shown_ = 0;
};

}  // namespace

std::unique_ptr<tk::State> SwtScrollBar::createState() const { return std::make_unique<SwtScrollBarState>(); }

SteadyThumbColors SteadyThumbColors::of(tk::Color onSurface, bool dark) {
  const auto at = [onSurface](double f) {
    return tk::colorWithAlpha(onSurface, static_cast<uint32_t>(std::lround(255 * f)));
  };
  return dark ? SteadyThumbColors{at(0.3), at(0.65), at(0.75)} : SteadyThumbColors{at(0.1), at(0.5), at(0.6)};
}

tk::WidgetPtr SteadyScrollbar::build(tk::BuildContext& context) const {
  const auto theme = Theme::maybeOf(context);
  const bool dark = theme && theme->dark;
  const SteadyThumbColors colors = SteadyThumbColors::of(theme ? theme->scheme.onSurface() : 0xFF1C1B1F, dark);
  tk::ScrollbarSettings s;
  s.axis = axis;
  s.thumbVisibility = thumbVisibility.value_or(false);
  s.thickness = kScrollBarThickness;
  s.radius = kScrollBarThickness / 2;
  s.crossAxisMargin = 2;
  s.mainAxisMargin = 0;
  s.minThumbLength = kMinThumbLength;
  s.fadeDuration = s.thumbVisibility ? 0 : 300'000;
  s.timeToFade = 600'000;
  s.hoverDuration = 200'000;
  s.idleColor = colors.idle;
  s.hoverColor = colors.hovered;
  s.dragColor = colors.dragged;
  return tk::make<tk::RawScrollbar>(child, controller, s);
}

}  // namespace kestrel
