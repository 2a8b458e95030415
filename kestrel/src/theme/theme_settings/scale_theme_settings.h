// Getters of the Scale family that need no host colour rules.
#pragma once

#include <optional>

#include "kestrel/src/theme/theme_extensions/scale_theme_extension.h"

namespace kestrel {

// The model's bounds when both sides are above 0, else the default size of
// the orientation (SWT.VERTICAL swaps it).
tk::Size getScaleSize(const std::optional<tk::Size>& bounds, const ScaleThemeExtension& theme, bool vertical);

}  // namespace kestrel
