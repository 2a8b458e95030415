#include "kestrel/src/theme/settings/scale_theme_settings.h"

namespace kestrel {

tk::Size getScaleSize(const std::optional<tk::Size>& bounds, const ScaleThemeExtension& theme, bool vertical) {
  if (bounds && bounds->width > 0 && bounds->height > 0) return *bounds;
  return vertical ? tk::Size{theme.verticalDefaultWidth, theme.verticalDefaultHeight}
                  : tk::Size{theme.defaultWidth, theme.defaultHeight};
}

}  // namespace kestrel

namespace kestrel {

tk::Color getScaleActiveTrackColor(const ScaleThemeExtension& theme, bool enabled) {
  return enabled ? theme.activeTrackColor : theme.disabledActiveTrackColor;
}

tk::Color getScaleInactiveTrackColor(const ScaleThemeExtension& theme, bool enabled) {
  return enabled ? theme.inactiveTrackColor : theme.disabledInactiveTrackColor;
}

tk::Color getScaleThumbColor(const ScaleThemeExtension& theme, bool enabled, bool hovered) {
  if (!enabled) return theme.thumbDisabledColor;
  return hovered ? theme.thumbHoverColor : theme.thumbColor;
}

tk::Color getScaleTickColor(const ScaleThemeExtension& theme, bool enabled) {
  return enabled ? theme.tickColor : theme.disabledTickColor;
}

std::vector<double> getScaleTicks(const ScaleThemeExtension& theme, double minimum, double maximum) {
  std::vector<double> ticks;
  if (!(maximum > minimum) || theme.tickCount < 2) return ticks;
  const double step = (maximum - minimum) / static_cast<double>(theme.tickCount - 1);
  for (int64_t i = 0; i < theme.tickCount; ++i) ticks.push_back(minimum + step * static_cast<double>(i));
  return ticks;
}

}  // namespace kestrel
