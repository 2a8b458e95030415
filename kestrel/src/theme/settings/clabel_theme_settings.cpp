/*
 * Chooses a CLabel's text look by its enabled flag and builds its ground from host colours alone,
 * where gradient colours take precedence over the plain background.
 */
#include "kestrel/src/theme/settings/clabel_theme_settings.h"

#include <algorithm>

namespace kestrel {

tk::Color getCLabelTextColor(const CLabelThemeExtension& theme, bool enabled) {
  return enabled ? theme.clabelTextColor : theme.clabelDisabledTextColor;
}

tk::TextStyle getCLabelTextStyle(const CLabelThemeExtension& theme, bool enabled) {
  return enabled ? theme.clabelTextStyle : theme.clabelDisabledTextStyle;
}

std::optional<tk::BoxDecoration> getCLabelDecoration(std::optional<tk::Color> background,
                                                     const std::vector<tk::Color>& gradientColors,
                                                     const std::vector<int64_t>& gradientPercents, bool vertical) {
  tk::BoxDecoration decoration;
  // A single colour fills the whole label; percents and background play no part.
  if (gradientColors.size() == 1) {
    decoration.color = gradientColors.front();
    return decoration;
  }
  if (gradientColors.size() >= 2) {
    tk::BoxGradient gradient;
    gradient.begin = vertical ? tk::Offset{0, -1} : tk::Offset{-1, 0};
    gradient.end = vertical ? tk::Offset{0, 1} : tk::Offset{1, 0};
    gradient.colors = gradientColors;
    gradient.stops.push_back(0);
    // A colour without its percent stops where the last one did.
    for (size_t i = 1; i < gradientColors.size(); ++i) {
      // Percent i - 1 belongs to colour i, since the first colour sits at 0. Three colours with
      // only 60 given get the stops 0, 0.6 and 0.6.
      const double stop =
          i - 1 < gradientPercents.size() ? static_cast<double>(gradientPercents[i - 1]) / 100 : gradient.stops.back();
      // The lower limit keeps stops from running backwards: percents 50, 30 become 0.5, 0.5.
      gradient.stops.push_back(std::clamp(stop, gradient.stops.back(), 1.0));
    }
    // Colours and stops grow together so that their counts stay equal.
    if (gradient.stops.back() < 1 && background) {
      gradient.colors.push_back(*background);
      gradient.stops.push_back(1);
    }
    decoration.gradient = std::move(gradient);
    return decoration;
  }
  if (!background) return std::nullopt;
  decoration.color = *background;
  return decoration;
}

}  // namespace kestrel
