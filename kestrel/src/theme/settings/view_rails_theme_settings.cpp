#include "kestrel/src/theme/settings/view_rails_theme_settings.h"

namespace kestrel {

std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const tk::ThemeExtensions& theme, bool dark) {
  if (auto found = theme.share<ViewRailsThemeExtension>()) return found;
  const ThemeInputs standard = ThemeInputs::baseline(dark);
  return buildViewRailsTheme(standard, dark);
}

}  // namespace kestrel
