#include "kestrel/src/theme/settings/spinner_theme_settings.h"

namespace kestrel {

tk::Size getSpinnerSize(const std::optional<tk::Size>& bounds, const SpinnerThemeExtension& theme) {
  if (bounds && bounds->width > 0 && bounds->height > 0) return *bounds;
  return {theme.defaultWidth, theme.defaultHeight};
}

}  // namespace kestrel

namespace kestrel {

tk::Color getSpinnerBorderColor(const SpinnerThemeExtension& theme, bool enabled, bool focused) {
  if (!enabled) return theme.spinnerDisabledBorderColor;
  return focused ? theme.spinnerFocusedBorderColor : theme.spinnerBorderColor;
}

tk::Color getSpinnerArrowColor(const SpinnerThemeExtension& theme, bool enabled, bool hovered) {
  if (!enabled) return theme.spinnerArrowDisabledColor;
  return hovered ? theme.spinnerArrowHoverColor : theme.spinnerArrowColor;
}

tk::Color getSpinnerButtonColor(const SpinnerThemeExtension& theme, bool hovered, bool pressed) {
  if (pressed) return theme.spinnerButtonPressedColor;
  return hovered ? theme.spinnerButtonHoverColor : theme.spinnerButtonColor;
}

}  // namespace kestrel
