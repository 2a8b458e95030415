/*
 * Draws a value track with a movable thumb and turns pointer input on it into Selection events.
 * onDown decides whether a press slides; from then on pointer positions pass through ScaleGeometry
 * into handleChanged, which keeps the new value in shown_, queues its whole number in unconfirmed_
 * and sends it. setValue matches the host's reports against that queue, and once it is empty
 * settle drops shown_ so that the host's value is drawn again. build lays the track out
 * horizontally in both orientations and turns it for a vertical control, so the pointer code
 * measures along dx throughout.
 */
#include "kestrel/src/families/values/scale_tessel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/settings/scale_theme_settings.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr int64_t kVertical = 0x200;
constexpr double kInset = 12;     // from each end of the track to its first and last value
constexpr double kBand = 12;      // half the height of the band that takes presses
constexpr double kThumbGrab = 8;  // a press this close to the thumb centre grabs it
constexpr tk::Micros kSettle = 1'000'000;

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. The drawn value keeps its
// fraction, while queued and compared values pass through here.
int64_t whole(double v) { return static_cast<int64_t>(std::round(v)); }

// Holds what the painter draws from, apart from the canvas size. shouldRepaint compares whole
// looks, so a new visual property must become a field here, or a change in it would not repaint.
struct ScaleLook {
  std::vector<double> ticks;
  double minimum = 0, maximum = 100, value = 0;
  tk::Color active = 0, inactive = 0, thumb = 0, tick = 0;
  double trackHeight = 2, thumbRadius = 6, tickLength = 16, tickWidth = 1;
  bool operator==(const ScaleLook&) const = default;
};

class ScalePainter final : public tk::CustomPainter {
 public:
  explicit ScalePainter(ScaleLook look) : look_(std::move(look)) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const ScaleGeometry g{size.width, look_.minimum, look_.maximum};
    const double mid = size.height / 2;
    const double range = look_.maximum - look_.minimum;
    // Ticks go first so that the track and the thumb paint over them.
    for (const double v : look_.ticks) {
      const double x = (v - look_.minimum) / range * (size.width - 2 * kInset) + kInset;
      canvas.drawLine({x, mid - look_.tickLength / 2}, {x, mid + look_.tickLength / 2},
                      tk::Paint::stroke(look_.tick, look_.tickWidth));
    }
    const double centre = g.centreOf(look_.value);
    const double half = look_.trackHeight / 2;
    canvas.drawRRect(
        tk::RRect::fromLTRBR(kInset, mid - half, size.width - kInset, mid + half, tk::Radius::circular(half)),
        tk::Paint::fill(look_.inactive));
    canvas.drawRRect(tk::RRect::fromLTRBR(kInset, mid - half, centre, mid + half, tk::Radius::circular(half)),
                     tk::Paint::fill(look_.active));
    canvas.drawCircle({centre, mid}, look_.thumbRadius, tk::Paint::fill(look_.thumb));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const ScalePainter&>(old).look_ != look_;
  }

 private:
  ScaleLook look_;
};

}  // namespace

// Testing still() first keeps an empty range out of the division and reversed bounds out of
// std::clamp. With length 120 and a range of 0 to 100, value 50 gives 50 / 100 * 96 + 12 = 60.
double ScaleGeometry::centreOf(double value) const {
  if (still()) return kInset;
  return (std::clamp(value, minimum, maximum) - minimum) / (maximum - minimum) * (length - 2 * kInset) + kInset;
}

// Inverse of centreOf: with length 120 and a range of 0 to 100, x = 60 gives 48 / 96 * 100 = 50.
// Positions in the insets clamp to the nearer end, so x = 5 gives 0.
double ScaleGeometry::valueAt(double x) const {
  if (still()) return minimum;
  return std::clamp((x - kInset) / (length - 2 * kInset) * (maximum - minimum) + minimum, minimum, maximum);
}

// Width of the zone before the track where a press does not slide. It shrinks when the thumb is
// near: at the minimum the centre is 12, so the zone is 6 and the outer part of the thumb still
// takes presses. endMargin mirrors this at the other end.
double ScaleGeometry::startMargin(double hostValue) const {
  if (still()) return kInset;
  return std::clamp(centreOf(hostValue) - 6, 0.0, kInset);
}

double ScaleGeometry::endMargin(double hostValue) const {
  if (still()) return kInset;
  return std::clamp(length - centreOf(hostValue) - 6, 0.0, kInset);
}

void ScaleImpl::dispose() {
  if (settleTimer_) settleTimer_->cancel();
  // The listener goes before the blend stops, so stopping cannot call back into a control that is
  // being torn down.
  if (hoverListener_) hoverBlend_.removeListener(*hoverListener_);
  hoverBlend_.stop();
  focusNode_.reset();
  ControlImplOf::dispose();
}

double ScaleImpl::hostValue() { return static_cast<double>(state().selection.value_or(0)); }

double ScaleImpl::shownValue() {
  const ScaleGeometry g = geometry();
  // The std::max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. With minimum 10 and maximum 5 the result is 10.
  return std::clamp(shown_.value_or(hostValue()), g.minimum, std::max(g.minimum, g.maximum));
}

ScaleGeometry ScaleImpl::geometry() {
  const VScale& model = state();
  const bool vertical = (model.style & kVertical) != 0;
  const auto size = positiveSize(model);
  const double length = size ? (vertical ? size->height : size->width) : (vertical ? 120.0 : 120.0);
  return {length, static_cast<double>(model.minimum.value_or(0)), static_cast<double>(model.maximum.value_or(100))};
}

// Host reports can lag behind a drag. With 3, 4 and 5 queued, a report of 4 drops 3 and 4 and
// still waits for 5, a report of 5 empties the queue, and a report of 9 clears it as foreign. The
// tests need the previous report, so lastHost_ is overwritten after them.
void ScaleImpl::setValue(const VWidget& current) {
  const auto& model = static_cast<const VScale&>(current);
  const std::optional<int64_t> host = model.selection;
  if (!unconfirmed_.empty() && host != lastHost_) {
    // An unset selection counts as 0 here and for lastHost_ below, so going from unset to an
    // unqueued 0 leaves the queue alone.
    const int64_t now = whole(static_cast<double>(host.value_or(0)));
    const auto found = std::find(unconfirmed_.begin(), unconfirmed_.end(), now);
    if (found != unconfirmed_.end())
      unconfirmed_.erase(unconfirmed_.begin(), found + 1);
    else if (now != whole(static_cast<double>(lastHost_.value_or(0))))
      unconfirmed_.clear();
    if (unconfirmed_.empty()) settle();
  }
  lastHost_ = host;
  ControlImplOf::setValue(current);
}

// Gives the display back to the host's value. It does not call setState itself, so the timer
// callback wraps it in one.
void ScaleImpl::settle() {
  if (settleTimer_) settleTimer_->cancel();
  unconfirmed_.clear();
  shown_.reset();
}

void ScaleImpl::sendSelection(std::optional<int64_t> index, int64_t stateMask) {
  VEvent event;
  event.index = index;
  event.stateMask = stateMask;
  widget().sendSelectionSelection(state(), event);
}

void ScaleImpl::onDown(const tk::PointerEvent& down) {
  const VScale& model = state();
  const bool primary = down.buttons == tk::kPrimaryButton;
  const ScaleGeometry g = geometry();
  const tk::Offset p = down.localPosition();
  const auto size = positiveSize(model);
  const bool vertical = (model.style & kVertical) != 0;
  const double cross = size ? (vertical ? size->width : size->height) : 40.0;
  // With a cross size of 40 the band starts at 20 - 12 = 8, so dy from 8 to 32 can reach the
  // slider. A cross size of 24 or less leaves no margin above or below.
  const double band = std::max(0.0, cross / 2 - kBand);
  // Margin zones take the press before the slider sees it.
  if (p.dy < band || p.dy > cross - band) {
    margin_ = true;
    focusNode_->requestFocus();
  } else if (p.dx < g.startMargin(hostValue()) || p.dx > g.length - g.endMargin(hostValue())) {
    margin_ = true;
  }
  changed_ = false;
  // margin_ matters just for this decision and is cleared below; pressed_ carries the outcome on
  // to onUp.
  pressed_ = primary && !margin_;
  const bool slides = pressed_ && enabledOf(model, AbsentEnabled::enabled);
  margin_ = false;
  if (!slides) return;
  const double v = shownValue();
  const double d = p.dx - g.centreOf(v);
  // Grabbing the thumb off centre must not move it. With length 120, range 0 to 100 and value 50,
  // a press at 64 is 4 from the centre, so the offset is 4 / 96 * 100 = 4.17; valueAt gives 54.17
  // and handleChanged subtracts back to 50. A press at 80 is too far away, keeps offset 0 and
  // jumps to 70.8.
  grabOffset_ = !g.still() && std::abs(d) <= kThumbGrab ? d / (g.length - 2 * kInset) * (g.maximum - g.minimum) : 0;
  dragging_ = true;
  handleChanged(g.valueAt(p.dx));
}

void ScaleImpl::onMove(const tk::PointerEvent& move) {
  if (dragging_) handleChanged(geometry().valueAt(move.localPosition().dx));
}

void ScaleImpl::onUp(const tk::PointerEvent& /*up*/) {
  if (dragging_) {
    dragging_ = false;
    handleChangeEnd();
  }
  const bool pressed = pressed_;
  pressed_ = false;
  // A press that moved the value has already sent its Selection, so changed_ holds this one back.
  if (pressed && !changed_ && enabledOf(state(), AbsentEnabled::enabled) && !isRepeatPress())
    sendSelection(state().selection, swt::kButton1);
}

void ScaleImpl::handleChanged(double value) {
  if (!focusNode_->hasFocus()) focusNode_->requestFocus();
  const ScaleGeometry g = geometry();
  const double f = std::clamp(value - grabOffset_, g.minimum, std::max(g.minimum, g.maximum));
  // Comparing whole values filters out small moves: from 50, a move to 50.4 is ignored, while 50.6
  // is shown as 50.6 and sent as 51.
  if (whole(f) == whole(shownValue())) return;
  setState([&] { shown_ = f; });
  unconfirmed_.push_back(whole(f));
  if (settleTimer_) settleTimer_->cancel();
  // Restarted on each change, so the second counts from the last one. It ends the wait when the
  // host does not report the value.
  settleTimer_ = tk::Loop::current().startTimer(kSettle, life_.guard([this] {
    if (mounted()) setState([this] { settle(); });
  }));
  changed_ = true;
  sendSelection(whole(f), pressed_ ? swt::kButton1 : 0);
}

void ScaleImpl::handleChangeEnd() {
  grabOffset_ = 0;
  // While values are unconfirmed shown_ outlives the release, so the thumb does not jump back
  // before the host answers.
  if (unconfirmed_.empty()) setState([this] { shown_.reset(); });
}

tk::WidgetPtr ScaleImpl::build(tk::BuildContext& context) {
  const VScale& model = state();
  const auto& theme = themeRecordOf<ScaleThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  const bool vertical = (model.style & kVertical) != 0;
  const tk::Size size = getScaleSize(boundsSize(model), theme, vertical);
  const double length = vertical ? size.height : size.width;
  const double cross = vertical ? size.width : size.height;
  ScaleLook look;
  look.minimum = static_cast<double>(model.minimum.value_or(0));
  look.maximum = static_cast<double>(model.maximum.value_or(100));
  look.value = shownValue();
  look.ticks = getScaleTicks(theme, look.minimum, look.maximum);
  look.active = enabled
                    ? foregroundColor(getScaleActiveTrackColor(theme, true), model.foreground, theme.minTextContrast)
                    : getScaleActiveTrackColor(theme, false);
  look.inactive = getScaleInactiveTrackColor(theme, enabled);
  const tk::Micros blend = animationMicros(theme.animationDuration);
  hoverBlend_.setDuration(blend);
  // Added once although build runs again on each blend step; dispose removes a single id, so
  // further listeners would be left behind.
  if (!hoverListener_)
    hoverListener_ = hoverBlend_.addListener(life_.guard([this] {
      if (mounted()) setState([] {});
    }));
  // A disabled scale stays at 0 and shows no hover look. With radii 6 and 8, a blend of 0.5 draws
  // a radius of 7.
  const double t = enabled ? hoverBlend_.value() : 0;
  auto thumbColor = [&](bool hovered) {
    return foregroundColor(getScaleThumbColor(theme, true, hovered), model.foreground, theme.minTextContrast);
  };
  look.thumb =
      enabled ? tk::colorLerp(thumbColor(false), thumbColor(true), t) : getScaleThumbColor(theme, false, false);
  look.tick = getScaleTickColor(theme, enabled);
  look.trackHeight = theme.trackHeight;
  look.thumbRadius = theme.thumbRadius + (theme.thumbHoverRadius - theme.thumbRadius) * t;
  look.tickLength = theme.tickLength;
  look.tickWidth = theme.tickWidth;

  tk::WidgetPtr track = tk::make<tk::CustomPaint>(std::make_shared<ScalePainter>(std::move(look)), nullptr, nullptr,
                                                  tk::Size{length, cross});
  tk::Listener::Callbacks input;
  input.onPointerDown = [this](const tk::PointerEvent& e) { onDown(e); };
  input.onPointerMove = [this](const tk::PointerEvent& e) { onMove(e); };
  input.onPointerUp = [this](const tk::PointerEvent& e) { onUp(e); };
  input.onPointerCancel = [this](const tk::PointerEvent&) {
    // Cleared without the click test of onUp, so a cancelled press sends no closing Selection.
    pressed_ = false;
    if (dragging_) dragging_ = false, handleChangeEnd();
  };
  track = tk::make<tk::Listener>(std::move(input), std::move(track), tk::HitTestBehavior::opaque);
  track = hoverRegion(
      [this](bool on) {
        if (!mounted() || hovered_ == on) return;
        hovered_ = on;
        hoverBlend_.animateTo(on ? 1 : 0);
      },
      std::move(track));
  if (vertical) {
    // With y growing downwards, a turn of +pi/2 takes the left end, the minimum, to the top and
    // -pi/2 takes it to the bottom.
    const double turn = scaleMinimumAtTop() ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    // The outer box has the control's size while the child keeps its horizontal one, say 120 by 40
    // inside 40 by 120. Without the overflow box the track would be squeezed to the narrow width
    // before it is turned.
    track = tk::make<tk::SizedBox>(
        size.width, size.height,
        tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{length, length, cross, cross},
                                  tk::make<tk::Transform>(tk::Matrix::rotation(turn), track, tk::Alignment::center())));
  }
  tk::Focus::Options focus;
  focus.debugLabel = "Scale";
  focus.focusNode = focusNode_.get();
  focus.onFocusChange = [this](bool has) { focus_.report(*stateModel(), has); };
  QuietAnimatedContainer::Options box;
  box.child = tk::make<tk::Focus>(std::move(focus), std::move(track));
  box.color = backgroundColor(model.background, std::nullopt);
  box.width = size.width;
  box.height = size.height;
  return wrap(context, tk::make<QuietAnimatedContainer>(blend, std::move(box)));
}

}  // namespace kestrel
