#include "kestrel/src/theme/settings/progressbar_theme_settings.h"

#include <algorithm>

namespace kestrel {

tk::Size getProgressBarSize(const std::optional<tk::Size>& bounds, const ProgressBarThemeExtension& theme,
                            bool vertical) {
  if (bounds && bounds->width >= 1 && bounds->height > 0) return *bounds;
  return vertical ? tk::Size{theme.defaultThickness, theme.defaultLength}
                  : tk::Size{theme.defaultLength, theme.defaultThickness};
}

tk::Color getProgressBarColor(const ProgressBarThemeExtension& theme, bool enabled) {
  return enabled ? theme.progressBarColor : theme.progressBarDisabledColor;
}

IndeterminateSegment getIndeterminateSegment(const ProgressBarThemeExtension& theme, double t, int parity) {
  const bool first = parity == 0;
  const double slope = first ? theme.pass1StartSlope : theme.pass2StartSlope;
  const double slope2 = first ? theme.pass1StartSlope2 : theme.pass2StartSlope2;
  const double s0 = first ? theme.pass1SizeStart : theme.pass2SizeStart;
  const double s1 = first ? theme.pass1SizeMid : theme.pass2SizeMid;
  const double s2 = first ? theme.pass1SizeEnd : theme.pass2SizeEnd;
  const double p = t < 0.5 ? slope * t : slope * 0.5 + slope2 * (t - 0.5);
  const double s = t < 0.5 ? s0 + (s1 - s0) * (t / 0.5) : s1 + (s2 - s1) * ((t - 0.5) / 0.5);
  IndeterminateSegment segment;
  segment.left = std::clamp(p, 0.0, 1.0);
  segment.width = std::clamp(s, 0.0, std::clamp(1.0 - segment.left, 0.0, 1.0));
  segment.opacity = t < 0.85 ? 1.0 : 1.0 - (t - 0.85) / 0.15;
  return segment;
}

}  // namespace kestrel
