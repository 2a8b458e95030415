#include "kestrel/src/theme/settings/slider_theme_settings.h"

namespace kestrel {

tk::Size getSliderSize(const std::optional<tk::Size>& bounds, const SliderThemeExtension& theme, bool vertical) {
  if (bounds && bounds->width >= 1 && bounds->height >= 1) return *bounds;
  return vertical ? tk::Size{theme.verticalDefaultWidth, theme.verticalDefaultHeight}
                  : tk::Size{theme.defaultWidth, theme.defaultHeight};
}

}  // namespace kestrel
