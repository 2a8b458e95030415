// Getters of the Slider family.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/slider_theme_extension.h"

namespace kestrel {

// The model's bounds when both sides are at least 1, else the default size
// of the orientation.
tk::Size getSliderSize(const std::optional<tk::Size>& bounds, const SliderThemeExtension& theme, bool vertical);

}  // namespace kestrel
