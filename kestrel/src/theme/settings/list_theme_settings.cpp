#include "kestrel/src/theme/settings/list_theme_settings.h"

#include <cmath>

#include "kestrel/src/images/font_utils.h"

namespace kestrel {

double listItemExtentForLine(const ListThemeExtension& theme, double lineHeight) {
  const double extent = lineHeight + 4;
  return std::ceil(extent > theme.listMinItemExtent ? extent : theme.listMinItemExtent);
}

double listItemExtent(const ListThemeExtension& theme, const tk::TextStyle& style) {
  return listItemExtentForLine(theme, FontUtils::lineHeight(style));
}

tk::Color getListItemTextColor(const ColorPlace& place, const ListThemeExtension& theme, bool selected, bool enabled,
                               const VColor* foreground) {
  if (!enabled) return theme.listItemDisabledTextColor;
  return getForegroundColor(place, selected ? theme.listItemSelectedTextColor : theme.listItemTextColor, foreground,
                            theme.minTextContrast);
}

tk::Color getListFrameColor(const ListThemeExtension& theme, bool focused) {
  return focused ? theme.listFocusedBorderColor : theme.listBorderColor;
}

tk::Color getListItemTint(const ListThemeExtension& theme, bool selected, bool hovered, bool enabled) {
  if (!enabled) return 0x00000000;
  if (selected) return tk::colorWithOpacity(theme.listSelectedColor, 0.3);
  return tk::colorWithOpacity(theme.listHoverColor, hovered ? 0.1 : 0);
}

}  // namespace kestrel
