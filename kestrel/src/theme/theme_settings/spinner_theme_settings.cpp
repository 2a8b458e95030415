/*
 * Settles a spinner's size, where one empty side, as in 80 by 0, discards the other too.
 */
#include "kestrel/src/theme/theme_settings/spinner_theme_settings.h"

namespace kestrel {

tk::Size getSpinnerSize(const std::optional<tk::Size>& bounds, const SpinnerThemeExtension& theme) {
  if (bounds && bounds->width > 0 && bounds->height > 0) return *bounds;
  return {theme.defaultWidth, theme.defaultHeight};
}

}  // namespace kestrel
