// The palette strip's theme record: built from a colour scheme (the seed
// themes carry one per theme; under any other theme the strip makes its own)
// and the box of one swatch.
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/theme/records/theme_color_palette_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The palette's record of a scheme, as the seed themes carry it.
std::shared_ptr<const ThemeColorPaletteThemeExtension> buildThemeColorPaletteTheme(const ColorScheme& scheme);
// A swatch's box: the colour, or with a background the background on the
// left half and the colour on the right, in the record's border.
tk::BoxDecoration getThemePaletteSwatchDecoration(const ThemeColorPaletteThemeExtension& palette,
                                                  std::optional<tk::Color> background, tk::Color colour);

}  // namespace kestrel
