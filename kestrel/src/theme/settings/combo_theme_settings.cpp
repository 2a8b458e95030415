/*
 * Resolves the Combo's field and frame colours: a disabled control takes the record's colours and
 * ignores the host's, while an enabled one passes the host colour and its place to the shared host
 * look getters.
 */
#include "kestrel/src/theme/settings/combo_theme_settings.h"

namespace kestrel {

tk::Color getComboTextColor(const ColorPlace& place, const VControl& model, const ComboThemeExtension& theme,
                            bool enabled) {
  if (!enabled) return theme.comboDisabledTextColor;
  return getForegroundColor(place, theme.comboTextColor, model.foreground.get(), theme.minTextContrast);
}

tk::Color getComboBackgroundColor(const ColorPlace& place, const VControl& model, const ComboThemeExtension& theme,
                                  bool enabled) {
  if (!enabled) return theme.comboDisabledBackgroundColor;
  return getBackgroundColor(model.background.get(), theme.comboBackgroundColor, &place);
}

tk::Color getComboFrameColor(const ComboThemeExtension& theme, bool enabled, bool focused) {
  if (!enabled) return theme.comboDisabledBorderColor;
  // Reached only when enabled, so a disabled field shows no focus colour.
  return focused ? theme.comboFocusedBorderColor : theme.comboBorderColor;
}

}  // namespace kestrel
