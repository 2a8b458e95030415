/*
 * Draws a scroll bar and turns presses on it into paging, jumps or drags of a value. onDown, page
 * and onMove get a target from ScrollBarGeometry and pass it to move, which opens an interaction
 * with the first value; finish closes it on release or cancel. In between, change and changeEnd
 * update the model and send the events. moved_ holds the value of the running gesture and shown_
 * the drawn one, which outlives the gesture until setValue or the replay timer drops it. build
 * must run before input is handled, because it sets the trackLength_ that the geometry is made
 * from.
 */
#include "kestrel/src/families/values/slider_tessel.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/theme/settings/slider_theme_settings.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using namespace slider_detail;
constexpr int64_t kVertical = 0x200;
constexpr tk::Micros kFirstRepeat = 200'000, kRepeat = 50'000, kReplay = 250'000;

int64_t whole(double v) { return static_cast<int64_t>(std::round(v)); }

struct BarLook {
  bool vertical = false;
  double offset = 0, length = 0;
  tk::Color thumb = 0, background = 0;
  double thickness = 8, radius = 4;
  bool operator==(const BarLook&) const = default;
};

class BarPainter final : public tk::CustomPainter {
 public:
  explicit BarPainter(BarLook look) : look_(look) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    if (tk::colorAlpha(look_.background) != 0)
      canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height), tk::Paint::fill(look_.background));
    // The thumb is drawn at least as long as it is thick, so a tiny share of a large range stays
    // visible.
    const tk::Rect thumb = scrollThumbRect(look_.vertical, size, look_.offset, std::max(look_.thickness, look_.length));
    canvas.drawRRect(tk::RRect::fromRectAndRadius(thumb, tk::Radius::circular(look_.radius)),
                     tk::Paint::fill(look_.thumb));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const BarPainter&>(old).look_ != look_;
  }

 private:
  BarLook look_;
};

}  // namespace

void SliderImpl::dispose() {
  if (pagingTimer_) pagingTimer_->cancel();
  if (replayTimer_) replayTimer_->cancel();
  ControlImplOf::dispose();
}

// The selection marks the start of the thumb, so it ends one thumb short of the maximum: with 0 to
// 100 and thumb 10, upper is 90, fraction is 0.1 and a selection of 95 is read as 90. An empty
// range gives fraction 1.
SliderImpl::Range SliderImpl::range() {
  const VSlider& model = state();
  Range r;
  r.minimum = static_cast<double>(model.minimum.value_or(0));
  r.maximum = static_cast<double>(model.maximum.value_or(100));
  const double thumb = static_cast<double>(model.thumb.value_or(10));
  r.upper = std::max(r.maximum - thumb, r.minimum);
  r.value = std::clamp(static_cast<double>(model.selection.value_or(0)), r.minimum, r.upper);
  r.fraction = r.maximum - r.minimum > 0 ? std::clamp(thumb / (r.maximum - r.minimum), 0.0, 1.0) : 1.0;
  r.page = static_cast<double>(model.pageIncrement.value_or(10));
  return r;
}

double SliderImpl::shownValue() {
  const Range r = range();
  return std::clamp(shown_.value_or(r.value), r.minimum, r.upper);
}

ScrollBarGeometry SliderImpl::geometry() {
  const Range r = range();
  return ScrollBarGeometry(trackLength_, r.fraction, r.minimum, r.upper);
}

double SliderImpl::along(const tk::PointerEvent& event) {
  const tk::Offset p = event.localPosition();
  return (state().style & kVertical) != 0 ? p.dy : p.dx;
}

// Reports that arrive during an interaction do not touch the shown value; changeEnd takes a new
// lastRange_ afterwards. Otherwise new bounds drop the user's value at once.
void SliderImpl::setValue(const VWidget& current) {
  ControlImplOf::setValue(current);
  const Range now = range();
  if (interacting_ || !lastRange_) {
    if (!interacting_) lastRange_ = now;
    return;
  }
  if (now.minimum != lastRange_->minimum || now.upper != lastRange_->upper) {
    if (replayTimer_) replayTimer_->cancel();
    shown_.reset();
  } else if (now.value != lastRange_->value) {
    // Within the quiet period a changed value may be a late answer to an earlier step of the
    // gesture, so it restarts the wait instead of moving the thumb.
    if (replayTimer_ && replayTimer_->isActive())
      awaitReplay();
    else
      shown_.reset();
  }
  lastRange_ = now;
}

void SliderImpl::onDown(const tk::PointerEvent& down) {
  if (down.buttons != tk::kPrimaryButton || !enabledOf(state(), AbsentEnabled::enabled)) return;
  const double position = along(down);
  // Kept even when the press hits the thumb and the method returns below, since onMove starts a
  // drag from it.
  pressPosition_ = position;
  const bool shift = tk::HardwareKeyboard::instance().isShiftPressed();
  const double value = moved_.value_or(shownValue());
  const std::optional<double> target = geometry().pressTarget(!shift, position, value, range().page);
  if (!target || *target == value) return;  // on the thumb: a drag may follow
  paging_ = true;
  // A Shift press leaves pagingPosition_ unset, so moving on after the jump drags the thumb
  // instead of steering the paging.
  if (!shift) {
    pagingPosition_ = position;
    pagingDirection_ = *target > value ? 1 : -1;
  }
  // The first step runs after the current event. A release or the start of a drag before then
  // clears paging_ and so calls it off.
  tk::Loop::current().scheduleMicrotask(life_.guard([this, shift, target = *target] {
    if (!mounted() || !paging_) return;
    if (shift) {
      move(target, kDrag);
    } else if (page()) {
      pagingTimer_ = tk::Loop::current().startTimer(kFirstRepeat, life_.guard([this] { repeatPage(); }));
    }
  }));
}

// Aims afresh from the current value and pointer position. It returns false once the thumb has
// reached the pointer or the pointer lies on the other side, so paging never turns round within
// one press.
bool SliderImpl::page() {
  if (!pagingPosition_) return false;
  const double v = moved_.value_or(shownValue());
  const std::optional<double> target = geometry().pressTarget(true, *pagingPosition_, v, range().page);
  if (!target) return false;
  const double step = *target - v;
  if (step == 0 || (step > 0 ? 1 : -1) != pagingDirection_) return false;
  move(*target, pagingDirection_ > 0 ? kPageDown : kPageUp);
  return true;
}

void SliderImpl::repeatPage() {
  pagingTimer_.reset();
  if (!mounted() || !paging_ || !pagingPosition_) return;
  // After a false result no timer is started, and onMove merely records the position, so paging
  // rests until the next press.
  if (page()) pagingTimer_ = tk::Loop::current().startTimer(kRepeat, life_.guard([this] { repeatPage(); }));
}

void SliderImpl::stopPaging() {
  if (pagingTimer_) pagingTimer_->cancel();
  pagingTimer_.reset();
  pagingPosition_.reset();
}

void SliderImpl::onMove(const tk::PointerEvent& move) {
  const double position = along(move);
  if (pagingPosition_) {
    pagingPosition_ = position;
    return;
  }
  if (!pressPosition_ || !enabledOf(state(), AbsentEnabled::enabled)) return;
  if (!dragging_) {
    // Also stops a Shift jump whose microtask has not run yet.
    paging_ = false;
    dragging_ = true;
    dragStartPosition_ = *pressPosition_;
    dragStartValue_ = moved_.value_or(shownValue());
    setState();
  }
  // Measured from the start of the drag and not from the previous event, so errors do not add up
  // over many small moves.
  const double to = geometry().dragged(*dragStartValue_, position - *dragStartPosition_);
  // The parameter hides the method of the same name, hence this->.
  if (to != moved_.value_or(shownValue())) this->move(to, kDrag);
}

// Serves release and cancel alike. A press on the thumb without a move gets to finish with
// started_ false and sends nothing.
void SliderImpl::onUp() {
  pressPosition_.reset();
  if (paging_ && !dragging_) {
    paging_ = false;
    stopPaging();
    finish();
  } else if (dragging_) {
    dragging_ = false;
    dragStartPosition_.reset();
    dragStartValue_.reset();
    finish();
  } else {
    paging_ = false;
    finish();
  }
}

void SliderImpl::move(double value, int64_t detail) {
  if (!started_) {
    started_ = true;
    changeStart();
  }
  moved_ = value;
  change(value, detail);
}

// The value is read before moved_ is cleared, as shownValue alone might already differ from the
// gesture's last value.
void SliderImpl::finish() {
  const double value = moved_.value_or(shownValue());
  const bool started = started_;
  started_ = false;
  moved_.reset();
  if (started) changeEnd(value);
}

// A replay timer left from the previous gesture would drop shown_ in the middle of this one.
// Clearing lastSent_ lets the first value go out even if it equals the last one sent before.
void SliderImpl::changeStart() {
  if (replayTimer_) replayTimer_->cancel();
  interacting_ = true;
  lastSent_.reset();
  lastDetail_ = 0;
}

// The thumb follows fractions while the host gets whole values: after 41.2 was sent as 41, a move
// to 41.4 just redraws and 41.6 sends 42.
void SliderImpl::change(double value, int64_t detail) {
  setState([&] { shown_ = value; });
  if (lastSent_ == whole(value)) return;
  lastSent_ = whole(value);
  lastDetail_ = detail;
  // Written into the model before sending, so that range() and the state passed with the event
  // already hold the new value.
  auto& model = const_cast<VSlider&>(state());
  model.selection = *lastSent_;
  VEvent event;
  event.index = *lastSent_;
  event.detail = detail;
  widget().sendSelectionSelection(state(), event);
}

// Snaps the thumb to the whole value, so a drag that ends at 41.6 rests at 42. The std::max keeps
// the bounds in order for std::clamp.
void SliderImpl::changeEnd(double value) {
  const Range r = range();
  const int64_t g = std::clamp(whole(value), whole(r.minimum), std::max(whole(r.minimum), whole(r.upper)));
  setState([&] {
    interacting_ = false;
    shown_ = static_cast<double>(g);
  });
  lastSent_ = g;
  // Taken from the updated model, so a host report that merely repeats the sent value does not
  // count as a change in setValue.
  lastRange_ = range();
  awaitReplay();
  // Paging ends without DefaultSelection. A Shift jump is sent with kDrag and therefore gets one.
  if (lastDetail_ != kDrag) return;
  if (isRepeatPress() && state().selection == g) return;
  auto& model = const_cast<VSlider&>(state());
  model.selection = g;
  VEvent event;
  event.index = g;
  widget().sendSelectionDefaultSelection(state(), event);
}

// Starts the quiet period anew on each call: with host changes 100 and 300 ms after the release,
// the user's value stays until 550 ms.
void SliderImpl::awaitReplay() {
  if (replayTimer_) replayTimer_->cancel();
  replayTimer_ = tk::Loop::current().startTimer(kReplay, life_.guard([this] {
    replayTimer_.reset();
    if (mounted()) setState([this] { shown_.reset(); });
  }));
}

tk::WidgetPtr SliderImpl::build(tk::BuildContext& context) {
  const VSlider& model = state();
  const auto& bars = themeRecordOf<ScrolledCompositeThemeExtension>(context);
  const auto& slider = themeRecordOf<SliderThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  const bool vertical = (model.style & kVertical) != 0;
  const tk::Size size = getSliderSize(positiveSize(model), slider, vertical);
  // Must be set before geometry() is called below, which reads it.
  trackLength_ = vertical ? size.height : size.width;
  // Without a host background the ground is fully transparent, and the painter then skips the
  // background rectangle.
  const tk::Color ground = backgroundColor(model.background, std::nullopt).value_or(0x00000000);
  const tk::Color thumb = foregroundColor(bars.thumbColor, model.foreground, slider.minTextContrast, ground);
  // A disabled slider uses the plain thumb colour here too, so hovering does not change its look.
  const tk::Color active =
      enabled ? foregroundColor(bars.thumbActiveColor, model.foreground, slider.minTextContrast, ground) : thumb;
  const ScrollBarGeometry g = geometry();
  BarLook look;
  look.vertical = vertical;
  look.length = g.thumbSize();
  look.offset = g.thumbOffset(shownValue());
  look.thumb = hovered_ || dragging_ ? active : thumb;
  look.background = ground;
  look.thickness = bars.thickness;
  look.radius = bars.thumbRadius;
  tk::WidgetPtr bar = tk::make<tk::CustomPaint>(std::make_shared<BarPainter>(look), nullptr, nullptr, size);
  tk::Listener::Callbacks input;
  input.onPointerDown = [this](const tk::PointerEvent& e) { onDown(e); };
  input.onPointerMove = [this](const tk::PointerEvent& e) { onMove(e); };
  input.onPointerUp = [this](const tk::PointerEvent&) { onUp(); };
  input.onPointerCancel = [this](const tk::PointerEvent&) { onUp(); };
  bar = tk::make<tk::Listener>(std::move(input), std::move(bar), tk::HitTestBehavior::opaque);
  bar = hoverRegion(
      [this](bool on) {
        if (mounted() && hovered_ != on) setState([&] { hovered_ = on; });
      },
      std::move(bar), tk::SystemMouseCursor::arrow);
  return wrap(context, std::move(bar));
}

}  // namespace kestrel
