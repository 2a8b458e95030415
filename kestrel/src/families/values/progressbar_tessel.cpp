/*
 * Draws a progress bar, either filled up to the model's fraction or with a segment that moves
 * while progress is unknown. Each build fills in missing model values, starts or stops the
 * animation to match the style, and puts a SegmentPainter inside a bordered track. The animation
 * controller lives across builds; its ticks rebuild only the painted segment, and parity_ selects
 * the keyframe set for the current run.
 */
#include "kestrel/src/families/values/progressbar_tessel.h"

#include <algorithm>
#include <numbers>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/theme/settings/progressbar_theme_settings.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {
namespace {

constexpr int64_t kIndeterminate = 0x2, kVertical = 0x200;

// A bar from left to left + width (fractions of the track).
class SegmentPainter final : public tk::CustomPainter {
 public:
  SegmentPainter(IndeterminateSegment segment, tk::Color color, double radius)
      : segment_(segment), color_(color), radius_(radius) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    // The negated comparisons also catch NaN, so such a segment paints nothing.
    if (!(segment_.opacity > 0) || !(segment_.width > 0)) return;
    // A left of 0.25 and a width of 0.5 on a track 200 wide cover 50 to 150.
    const tk::Rect r = tk::Rect::fromLTWH(segment_.left * size.width, 0, segment_.width * size.width, size.height);
    canvas.drawRRect(tk::RRect::fromRectAndRadius(r, tk::Radius::circular(radius_)),
                     tk::Paint::fill(tk::colorWithOpacity(color_, segment_.opacity)));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The cast relies on the old painter being a SegmentPainter too, the one kind that build hands
    // to CustomPaint.
    const auto& o = static_cast<const SegmentPainter&>(old);
    return o.segment_.left != segment_.left || o.segment_.width != segment_.width ||
           o.segment_.opacity != segment_.opacity || o.color_ != color_ || o.radius_ != radius_;
  }

 private:
  IndeterminateSegment segment_;
  tk::Color color_;
  double radius_;
};

}  // namespace

// The listener captures this and the controller is shared with the built widgets, so the listener
// has to go before the controller is released. If no build ever ran, runIndeterminate returns
// before it touches the empty controller.
void ProgressBarImpl::dispose() {
  runIndeterminate(false);
  controller_.reset();
  ControlImplOf::dispose();
}

double ProgressBarImpl::fraction() {
  const VProgressBar& model = state();
  const double minimum = static_cast<double>(model.minimum.value_or(0));
  const double maximum = static_cast<double>(model.maximum.value_or(100));
  // An empty or reversed range gives 0; this also protects the clamp, which needs its bounds in
  // order, and the division. A range of 50 to 150 with 75 selected gives 0.25.
  if (!(maximum - minimum > 0)) return 0;
  const double value = std::clamp(static_cast<double>(model.selection.value_or(0)), minimum, maximum);
  return (value - minimum) / (maximum - minimum);
}

void ProgressBarImpl::runIndeterminate(bool on) {
  // The presence of the listener tells whether the animation runs. Build calls this each time, and
  // without the check each rebuild would restart the cycle.
  if (on == listener_.has_value()) return;
  if (!on) {
    controller_->removeListener(*listener_);
    listener_.reset();
    controller_->stop();
    controller_->setValue(0);
    return;
  }
  // Each completed run flips the keyframe set and starts again from 0.
  listener_ = controller_->addListener([this] {
    // Passes over ticks in mid-run, and also any notification caused by the setValue(0) below,
    // since the value is then under 1.
    if (controller_->value() < 1 || controller_->isAnimating()) return;
    parity_ = 1 - parity_;
    controller_->setValue(0);
    controller_->forward();
  });
  controller_->setValue(0);
  controller_->forward();
}

tk::WidgetPtr ProgressBarImpl::build(tk::BuildContext& context) {
  auto& model = const_cast<VProgressBar&>(state());
  // Later reads of the model see the defaults.
  if (!model.minimum) model.minimum = 0;
  if (!model.maximum) model.maximum = 100;
  if (!model.selection) model.selection = 0;
  const auto& theme = themeRecordOf<ProgressBarThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  const bool vertical = (model.style & kVertical) != 0;
  const bool indeterminate = (model.style & kIndeterminate) != 0;
  // Made once, with the cycle time of the theme at the first build, and before runIndeterminate,
  // which uses it without a check.
  if (!controller_)
    controller_ = std::make_shared<tk::AnimationController>(
        std::chrono::duration_cast<std::chrono::microseconds>(theme.cycleDuration).count());
  runIndeterminate(indeterminate);

  const tk::Size size = getProgressBarSize(boundsSize(model), theme, vertical);
  const double length = vertical ? size.height : size.width;
  const double thickness = vertical ? size.width : size.height;
  tk::WidgetPtr inner;
  if (indeterminate) {
    const tk::Color color = theme.progressBarColor;
    const double radius = theme.fillCornerRadius;
    // The theme is captured by copy because the builder runs again on later ticks, after this
    // build and its reference are gone.
    inner =
        tk::make<tk::ListenableBuilder>(controller_, [this, color, radius, theme](tk::BuildContext&) -> tk::WidgetPtr {
          return tk::make<tk::CustomPaint>(
              std::make_shared<SegmentPainter>(getIndeterminateSegment(theme, controller_->value(), parity_), color,
                                               radius),
              tk::SizedBox::expand());
        });
  } else {
    IndeterminateSegment fill;
    fill.width = std::clamp(fraction(), 0.0, 1.0);
    inner = tk::make<tk::CustomPaint>(
        std::make_shared<SegmentPainter>(fill, getProgressBarColor(theme, enabled), theme.fillCornerRadius),
        tk::SizedBox::expand());
  }
  tk::BoxDecoration frame;
  frame.color = backgroundColor(model.background, theme.progressTrackColor);
  frame.border = tk::Border::all(theme.progressBorderColor, theme.borderWidth);
  frame.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  tk::WidgetPtr bar = tk::make<tk::SizedBox>(
      length, thickness,
      tk::make<tk::DecoratedBox>(
          frame, tk::make<tk::Padding>(
                     tk::EdgeInsets::all(theme.borderWidth),
                     tk::make<tk::ClipRRect>(tk::BorderRadius::circular(theme.fillCornerRadius), std::move(inner)))));
  if (vertical) {
    // Laid out along its length and turned three quarters, so it fills upwards.
    bar = tk::make<tk::SizedBox>(
        size.width, size.height,
        tk::make<tk::OverflowBox>(
            tk::RenderConstrainedOverflowBox::Limits{length, length, thickness, thickness},
            tk::make<tk::Transform>(tk::Matrix::rotation(-std::numbers::pi / 2), bar, tk::Alignment::center())));
  }
  return wrap(context, std::move(bar));
}

}  // namespace kestrel
