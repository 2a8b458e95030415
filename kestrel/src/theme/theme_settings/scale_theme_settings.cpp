/*
 * Settles a scale's size by taking the bounds whole or not at all: 200 by 0 yields both default
 * sides and drops the 200.
 */
#include "kestrel/src/theme/theme_settings/scale_theme_settings.h"

namespace kestrel {

tk::Size getScaleSize(const std::optional<tk::Size>& bounds, const ScaleThemeExtension& theme, bool vertical) {
  if (bounds && bounds->width > 0 && bounds->height > 0) return *bounds;
  return vertical ? tk::Size{theme.verticalDefaultWidth, theme.verticalDefaultHeight}
                  : tk::Size{theme.defaultWidth, theme.defaultHeight};
}

}  // namespace kestrel
