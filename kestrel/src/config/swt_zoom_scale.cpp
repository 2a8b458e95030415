/*
 * Shows a child magnified by the app scale while it fills the same area. The child is laid out in
 * the available size divided by the scale and then painted enlarged, and it is rebuilt when the
 * scale or the constraints change. The two conversions at the end apply the same division to
 * offsets and sizes.
 */
#include "kestrel/src/config/swt_zoom_scale.h"

#include <cmath>

#include "kestrel/src/config/config_flags.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

namespace {

tk::WidgetPtr scaled(tk::BuildContext& context, const tk::WidgetPtr& child, double s, tk::Size ambient) {
  tk::MediaQueryData data = tk::MediaQuery::maybeOf(context).value_or(tk::MediaQueryData{ambient});
  // With a scale of 1.5, a width of 1200 is laid out as 800 and painted as 1200. An unbounded axis
  // stays infinite and gets no fixed box size.
  const double w = data.size.width / s;
  const double h = data.size.height / s;
  if (std::isfinite(w)) data.size.width = w;
  if (std::isfinite(h)) data.size.height = h;
  if (s > 0 && s != 1) {
    // Cancels the magnification for text: at scale 2 the factor is 0.5. It replaces the ambient
    // factor.
    data.textScaleFactor = 1 / s;
  } else if (!data.textScaleFactor) {
    data.textScaleFactor = 1.0;
  }
  const std::optional<double> boxW = std::isfinite(w) ? std::optional<double>(w) : std::nullopt;
  const std::optional<double> boxH = std::isfinite(h) ? std::optional<double>(h) : std::nullopt;
  auto box = tk::make<tk::SizedBox>(boxW, boxH, tk::make<tk::MediaQuery>(data, child));
  auto zoomed = tk::make<tk::Transform>(tk::Matrix::scaling(s, s), box, std::nullopt, tk::Offset{}, true);
  // Below scale 1 the box is larger than the incoming constraints, so they must be loosened: at
  // 0.5, 1000 becomes 2000.
  return tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{0.0, boxW, 0.0, boxH}, zoomed,
                                   tk::Alignment::topLeft());
}

}  // namespace

tk::WidgetPtr SwtZoomScale::build(tk::BuildContext&) const {
  // Copied so that the builders do not refer to this widget.
  const tk::WidgetPtr child = child_;
  return tk::make<tk::ListenableBuilder>(tk::borrowed(appScaleNotifier()), [child](tk::BuildContext&) {
    // Without ambient media facts the incoming constraints stand for the view.
    return tk::make<tk::LayoutBuilder>([child](tk::BuildContext& context, const tk::BoxConstraints& constraints) {
      return scaled(context, child, appScaleNotifier().value(), tk::Size{constraints.maxWidth, constraints.maxHeight});
    });
  });
}

tk::Offset logicalToSwt(tk::Offset offset) {
  const double s = appScaleNotifier().value();
  return {offset.dx / s, offset.dy / s};
}

tk::Size logicalToSwtSize(tk::Size size) {
  const double s = appScaleNotifier().value();
  return {size.width / s, size.height / s};
}

}  // namespace kestrel
