#include "kestrel/src/theme/settings/styledtext_theme_settings.h"

namespace kestrel {

tk::Color getStyledTextBackgroundColor(const ColorPlace& place, const VStyledText& model,
                                       const StyledTextThemeExtension& theme, bool editable,
                                       std::optional<tk::Color> parentBackground) {
  if (paintsAppBackground(&place, model.background.get())) return colorFromVColor(model.background.get());
  if (parentBackground) return *parentBackground;
  return editable ? theme.styledTextBackgroundColor : place.surface;
}

tk::Color getStyledTextColor(const ColorPlace& place, const VStyledText& model, const StyledTextThemeExtension& theme,
                             std::optional<tk::Color> background) {
  return getForegroundColor(place, theme.styledTextColor, model.foreground.get(), theme.minTextContrast, background);
}

}  // namespace kestrel
