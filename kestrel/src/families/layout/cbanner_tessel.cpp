/*
 * Draws the lines of a banner from values that the host has already computed. paintOverGround
 * resolves the theme's border colour against the ground and gives it, with the model's curve and
 * bottom line, to a painter set over the ground widget. The painter keeps these as plain values,
 * so shouldRepaint can compare two painters without looking at the model again.
 */
#include "kestrel/src/families/layout/cbanner_tessel.h"

#include <algorithm>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/path.h"
#include "toolkit/painting/shader.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// How far left of the curve's start the bottom row fades in.
constexpr double kFadeLength = 201;

}  // namespace

tk::Color CBannerPainter::softColor(tk::Color line, tk::Color background) {
  auto toward = [](std::uint32_t l, std::uint32_t g) {
    // Signed, because the background's channel may be the smaller one and an unsigned difference
    // would wrap. From 0 to 255 gives 191; from 255 to 0 gives 255 - 191 = 64, as the division
    // drops the fraction.
    const std::int64_t from = l, to = g;
    return static_cast<std::uint32_t>(from + (to - from) * 3 / 4);
  };
  return tk::colorFromARGB(0xFF, toward(tk::colorRed(line), tk::colorRed(background)),
                           toward(tk::colorGreen(line), tk::colorGreen(background)),
                           toward(tk::colorBlue(line), tk::colorBlue(background)));
}

void CBannerPainter::paint(tk::Canvas& canvas, tk::Size size) {
  const double w = size.width, h = size.height;
  // Drawn ahead of the curve's early return, so a banner without a curve still gets its line.
  if (bottomLine_ >= 0) {
    const double y = static_cast<double>(bottomLine_);
    canvas.drawRect(tk::Rect::fromLTRB(0, y, w, y + 1), tk::Paint::fill(lineColor_));
  }
  // Four numbers are two points, the least that makes a segment.
  if (!curve_ || curve_->size() < 4) return;
  const std::vector<std::int64_t>& points = *curve_;
  auto drawCurve = [&](double shift, tk::Color color) {
    tk::Path path;
    // The half pixel puts a stroke of width 1 on the middle of a pixel, so that straight runs fill
    // one row or column instead of blurring over two.
    path.moveTo(static_cast<double>(points[0]) + shift + 0.5, static_cast<double>(points[1]) + 0.5);
    // Steps by pairs; an odd number left at the end is ignored.
    for (std::size_t i = 2; i + 1 < points.size(); i += 2)
      path.lineTo(static_cast<double>(points[i]) + shift + 0.5, static_cast<double>(points[i + 1]) + 0.5);
    tk::Paint paint = tk::Paint::stroke(color, 1);
    paint.strokeCap = tk::StrokeCap::butt;
    paint.strokeJoin = tk::StrokeJoin::miter;
    canvas.drawPath(path, paint);
  };
  // The soft copies go first, one pixel to each side, and the curve itself last, so that the full
  // line colour wins where they overlap.
  const tk::Color soft = softColor(lineColor_, backgroundColor_);
  drawCurve(-1, soft);
  drawCurve(1, soft);
  const double x0 = static_cast<double>(points[0]);
  // A curve starting at 300 fades in from 99 to 300; one starting at 100 has only 0 to 100 for the
  // whole gradient, and one starting at 0 gets none.
  const double left = std::max(0.0, x0 - kFadeLength);
  if (x0 > left) {
    tk::Paint fade;
    fade.shader = tk::Shader::linear({.from = {left, 0}, .to = {x0, 0}, .colors = {backgroundColor_, lineColor_}});
    canvas.drawRect(tk::Rect::fromLTRB(left, h - 1, x0, h), fade);
  }
  drawCurve(0, lineColor_);
}

bool CBannerPainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto& old = static_cast<const CBannerPainter&>(oldPainter);
  return old.curve_ != curve_ || old.bottomLine_ != bottomLine_ || old.lineColor_ != lineColor_ ||
         old.backgroundColor_ != backgroundColor_;
}

tk::WidgetPtr CBannerImpl::paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color> groundColor) {
  const VCBanner& model = state();
  const auto& theme = themeRecordOf<CompositeThemeExtension>(context());
  const tk::Color background = groundColor.value_or(tk::colors::transparent);
  // An absent bottom line becomes -1, which paint takes as no line.
  auto painter = std::make_shared<CBannerPainter>(model.curveLine.toOptional(), model.bottomLine.value_or(-1),
                                                  theme_record::over(theme.borderColor, background), background);
  return tk::make<tk::CustomPaint>(nullptr, std::move(ground), std::move(painter));
}

}  // namespace kestrel
