#include "kestrel/src/theme/settings/link_theme_settings.h"

namespace kestrel {

tk::Color getLinkTextColor(const LinkThemeExtension& theme, bool enabled) {
  return enabled ? theme.linkTextColor : theme.linkDisabledColor;
}

tk::Color getLinkAnchorColor(const LinkThemeExtension& theme, bool enabled, bool highlighted) {
  if (!enabled) return theme.linkDisabledColor;
  return highlighted ? theme.linkHoverColor : theme.linkColor;
}

tk::TextStyle getLinkTextStyle(const LinkThemeExtension& theme, bool enabled) {
  return enabled ? theme.linkTextStyle : theme.linkDisabledTextStyle;
}

tk::TextDecoration getLinkAnchorDecoration(const LinkThemeExtension& theme, bool highlighted) {
  return highlighted ? theme.anchorHoverDecoration : theme.anchorDecoration;
}

}  // namespace kestrel
