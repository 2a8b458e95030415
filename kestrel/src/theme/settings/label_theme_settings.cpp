#include "kestrel/src/theme/settings/label_theme_settings.h"

namespace kestrel {

tk::Color getLabelTextColor(const LabelThemeExtension& theme, bool enabled) {
  return enabled ? theme.labelTextColor : theme.labelDisabledTextColor;
}

tk::TextStyle getLabelTextStyle(const LabelThemeExtension& theme, bool enabled) {
  return enabled ? theme.labelTextStyle : theme.labelDisabledTextStyle;
}

tk::Size getSeparatorSize(bool vertical) { return vertical ? tk::Size{2, 7} : tk::Size{7, 2}; }

}  // namespace kestrel
