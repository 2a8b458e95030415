#include "kestrel/src/theme/settings/message_box_theme_settings.h"

namespace kestrel {

tk::Color dialogMutedColor(const ColorScheme& scheme, const tk::TextStyle& style, double alpha) {
  return tk::colorWithOpacity(style.color.value_or(scheme.onSurface()), alpha);
}

tk::Color dialogMessageColor(const ColorScheme& scheme, const ColorSchemeExtension* extension, int64_t type,
                             const tk::TextStyle& style) {
  switch (type) {
    case 1: return scheme.primary();
    case 2: return extension ? extension->warning : scheme.tertiary().value_or(scheme.secondary());
    case 3: return scheme.error();
    default: return style.color.value_or(scheme.onSurface());
  }
}

tk::BoxDecoration dialogIconTileDecoration(tk::Color color) {
  tk::BoxDecoration tile;
  tile.color = tk::colorWithOpacity(color, 0.14);
  tile.borderRadius = tk::BorderRadius::circular(10);
  return tile;
}

tk::Color dialogIconColor(tk::Color icon, tk::Color ground) {
  return theme_record::boundaryOn(icon, theme_record::over(ground, 0xFFFFFFFFu));
}

tk::BoxDecoration dialogScrollThumbDecoration(const ColorScheme& scheme) {
  tk::BoxDecoration thumb;
  thumb.color = tk::colorWithOpacity(scheme.onSurface(), 0.35);
  thumb.borderRadius = tk::BorderRadius::circular(2.5);
  return thumb;
}

std::vector<tk::BoxShadow> dialogCardShadow(const DisplayThemeExtension& display) {
  return {
      tk::BoxShadow{tk::colorWithOpacity(display.windowShadowColor, 0.28), tk::Offset(0, 16), 40, 0},
      tk::BoxShadow{tk::colorWithOpacity(display.windowShadowColor, 0.14), tk::Offset(0, 2), 6, 0},
  };
}

}  // namespace kestrel
