/*
 * Chooses between host bounds and theme size as a pair, so 300 x 0 yields both defaults.
 */
#include "kestrel/src/theme/settings/canvas_theme_settings.h"

namespace kestrel {

tk::Size getCanvasSize(const std::optional<tk::Size>& bounds, const CanvasThemeExtension& theme) {
  if (bounds && bounds->width > 0 && bounds->height > 0) return *bounds;
  return tk::Size(theme.canvasDefaultWidth, theme.canvasDefaultHeight);
}

}  // namespace kestrel
