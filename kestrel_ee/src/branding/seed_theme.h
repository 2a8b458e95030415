// The themes of an app that names no theme: one scheme generated from the
// host's seed colour (theme_color), and for each widget family a scheme
// generated again from that family's own colour (theme_colors_by_widget)
// when the host gives one.
#pragma once

#include <optional>
#include <string>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/theme_core.h"

namespace kestrel {

inline constexpr tk::Color kDefaultSeedColor = 0xFF1847CA;

ThemeData createLightDefaultTheme(std::optional<tk::Color> background, std::optional<tk::Color> seed);
ThemeData createDarkDefaultTheme(std::optional<tk::Color> background, std::optional<tk::Color> seed);

// theme_color as a colour; none when absent or not a colour text.
std::optional<tk::Color> parseGlobalSeedColor(const ConfigFlags& config);

}  // namespace kestrel
