// The pieces light and dark themes are composed of: the base colour schemes
// (generated from a neutral seed, then tuned), the Inter text theme, the
// page background rule and the parser of the colour texts the host sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/theme/records/color_scheme.h"

namespace kestrel {

// The seed of the base schemes.
inline constexpr tk::Color kBaseSeed = 0xFF626262;

ColorScheme createLightColorScheme();
ColorScheme createDarkColorScheme();

// Ten styles of the type scale in the packaged Inter family, coloured from
// the scheme; the other five stay unset.
TextTheme createMaterialTextTheme(const ColorScheme& scheme);

// The host's RGB (high bits ignored) as an opaque colour; without one, the
// default ground of the dark flag, whichever brightness is being composed.
tk::Color calculateBackgroundColor(std::optional<std::int64_t> host, bool dark);

// The text without white space at either end.
std::u16string_view trimmedText(std::u16string_view text);

// Six hexadecimal digits (opaque) or eight (alpha first), trimmed, without a
// prefix; anything else is none.
std::optional<tk::Color> parseThemeColor(const std::optional<std::u16string>& text);

}  // namespace kestrel
