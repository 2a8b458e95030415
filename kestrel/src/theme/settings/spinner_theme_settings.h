// Getters of the Spinner family that need no host colour rules.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/spinner_theme_extension.h"

namespace kestrel {

// The model's bounds when both sides are above 0, else the default size.
tk::Size getSpinnerSize(const std::optional<tk::Size>& bounds, const SpinnerThemeExtension& theme);

}  // namespace kestrel

namespace kestrel {

tk::Color getSpinnerBorderColor(const SpinnerThemeExtension& theme, bool enabled, bool focused);
tk::Color getSpinnerArrowColor(const SpinnerThemeExtension& theme, bool enabled, bool hovered);
// The pressed look comes first, also when disabled.
tk::Color getSpinnerButtonColor(const SpinnerThemeExtension& theme, bool hovered, bool pressed);

}  // namespace kestrel
