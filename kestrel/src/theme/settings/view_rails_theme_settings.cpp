/*
 * Finds the view rails record by its type, or builds one on the spot. A built record is not stored
 * in the theme, so each further lookup on such a theme builds another.
 */
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"

namespace kestrel {

std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const tk::ThemeExtensions& theme, bool dark) {
  if (auto found = theme.share<ViewRailsThemeExtension>()) return found;
  const ThemeInputs standard = ThemeInputs::baseline(dark);
  return buildViewRailsTheme(standard, dark);
}

std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const std::optional<ThemeData>& theme) {
  if (!theme) return viewRailsThemeOf(tk::ThemeExtensions{}, false);
  if (auto found = theme->extensions.share<ViewRailsThemeExtension>()) return found;
  // The baseline also supplies the inputs not replaced below: focusIndicators, hoverZoom and
  // pillTabs.
  ThemeInputs inputs = ThemeInputs::baseline(theme->dark);
  inputs.scheme = theme->scheme;
  inputs.extension = theme->colorScheme();
  inputs.text = theme->textTheme;
  return buildViewRailsTheme(inputs, theme->dark);
}

}  // namespace kestrel
