/*
 * Makes the palette's record from a scheme and, from such a record, the box that paints one
 * swatch.
 */
#include "kestrel_ee/src/branding/theme_color_palette_theme_settings.h"

namespace kestrel {

std::shared_ptr<const ThemeColorPaletteThemeExtension> buildThemeColorPaletteTheme(const ColorScheme& scheme) {
  ThemeInputs in = ThemeInputs::baseline(scheme.dark);
  // The baseline depends on scheme.dark alone; the caller's own colours enter only here.
  in.scheme = scheme;
  return getThemeColorPaletteLightTheme(in);
}

tk::BoxDecoration getThemePaletteSwatchDecoration(const ThemeColorPaletteThemeExtension& palette,
                                                  std::optional<tk::Color> background, tk::Color colour) {
  tk::BoxDecoration decoration;
  decoration.borderRadius = tk::BorderRadius::circular(palette.cornerRadius);
  decoration.border = tk::Border::all(palette.borderColor, 1);
  if (background) {
    tk::BoxGradient split;
    split.colors = {*background, *background, colour, colour};
    // Two stops at 0.5 make a hard edge: a swatch 20 wide changes colour at 10, without blending.
    split.stops = {0, 0.5, 0.5, 1};
    decoration.gradient = split;
  } else {
    decoration.color = colour;
  }
  return decoration;
}

}  // namespace kestrel
