// Getters of the CLabel family.
#pragma once

#include <optional>
#include <vector>

#include "kestrel/src/theme/records/clabel_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

tk::Color getCLabelTextColor(const CLabelThemeExtension& theme, bool enabled);
tk::TextStyle getCLabelTextStyle(const CLabelThemeExtension& theme, bool enabled);

// The ground of a CLabel: one gradient colour gives that colour, two or more
// a linear gradient with stops 0 and percents / 100 (extended by the
// background when the last stop is below 1); else the plain background.
// Nothing without colour or gradient.
std::optional<tk::BoxDecoration> getCLabelDecoration(std::optional<tk::Color> background,
                                                     const std::vector<tk::Color>& gradientColors,
                                                     const std::vector<int64_t>& gradientPercents, bool vertical);

}  // namespace kestrel
