// Getters of the Spinner family that need no host colour rules.
#pragma once

#include <optional>

#include "kestrel/src/theme/theme_extensions/spinner_theme_extension.h"

namespace kestrel {

// The model's bounds when both sides are above 0, else the default size.
tk::Size getSpinnerSize(const std::optional<tk::Size>& bounds, const SpinnerThemeExtension& theme);

}  // namespace kestrel
