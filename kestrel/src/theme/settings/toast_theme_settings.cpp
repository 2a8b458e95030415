#include "kestrel/src/theme/settings/toast_theme_settings.h"

namespace kestrel {
namespace {

// The cubic Bezier from (0, 0) to (1, 1) through (x1, y1) and (x2, y2),
// solved for x by bisection (x grows with the parameter for these curves).
double cubicBezier(double x1, double y1, double x2, double y2, double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const auto at = [](double a, double b, double u) {
    return 3 * a * (1 - u) * (1 - u) * u + 3 * b * (1 - u) * u * u + u * u * u;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (at(x1, x2, mid) < t ? lo : hi) = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

}  // namespace

tk::BoxDecoration toastCardDecoration(const ToastThemeExtension& theme, tk::Color fill,
                                      std::optional<double> borderWidth) {
  tk::BoxDecoration card;
  card.color = fill;
  card.border = tk::Border::all(theme.borderColor, borderWidth.value_or(theme.borderWidth));
  card.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  card.boxShadow = {tk::BoxShadow{theme.shadowColor, tk::Offset(0, theme.shadowOffsetY), theme.shadowBlurRadius, 0}};
  return card;
}

ToastSlide toastSlide(const ToastThemeExtension& theme, double value) {
  return {value, tk::Offset(theme.slideOffset * (1 - value), 0)};
}

ToastCurve toastCurve() {
  return {[](double t) { return cubicBezier(0.215, 0.61, 0.355, 1.0, t); },
          [](double t) { return cubicBezier(0.42, 0.0, 1.0, 1.0, t); }};
}

}  // namespace kestrel
