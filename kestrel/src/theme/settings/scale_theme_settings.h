// Getters of the Scale family that need no host colour rules.
#pragma once

#include <optional>
#include <vector>

#include "kestrel/src/theme/records/scale_theme_extension.h"

namespace kestrel {

// The model's bounds when both sides are above 0, else the default size of
// the orientation (SWT.VERTICAL swaps it).
tk::Size getScaleSize(const std::optional<tk::Size>& bounds, const ScaleThemeExtension& theme, bool vertical);

}  // namespace kestrel

namespace kestrel {

// The record's colours by state; host colours are the family's business.
tk::Color getScaleActiveTrackColor(const ScaleThemeExtension& theme, bool enabled);
tk::Color getScaleInactiveTrackColor(const ScaleThemeExtension& theme, bool enabled);
tk::Color getScaleThumbColor(const ScaleThemeExtension& theme, bool enabled, bool hovered);
tk::Color getScaleTickColor(const ScaleThemeExtension& theme, bool enabled);

// The tick values: tickCount values from minimum to maximum, evenly spread;
// none when maximum is not above minimum (they would all sit at one place).
std::vector<double> getScaleTicks(const ScaleThemeExtension& theme, double minimum, double maximum);

}  // namespace kestrel
