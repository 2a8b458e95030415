// Getters of the Button family: pure functions of the record and of what the
// control knows (its bounds as the model gives them, enabled, focus).
#pragma once

#include <optional>

#include "kestrel/src/theme/records/button_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

using theme_record::toggleOnColor;

tk::Color getToggleButtonOnBorderColor(const ButtonThemeExtension& theme, bool enabled);
tk::Color getPushButtonHoverBackgroundColor(const ButtonThemeExtension& theme, bool enabled, bool primary);
// The label colour of an enabled push or toggle face on the fill it shows,
// held to the record's text contrast against that fill (over the button
// background where the fill is translucent).
tk::Color getPushButtonLabelColor(const ButtonThemeExtension& theme, tk::Color label, tk::Color fill);
// bounds: the model's bounds, none when the host sent none.
double getArrowButtonRadius(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme);
// horizontal: the arrow points left or right.
double getArrowIconSize(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme, bool horizontal);
double getCheckboxSize(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme);
tk::BoxDecoration getButtonFocusRingDecoration(const ButtonThemeExtension& theme, bool focused);

}  // namespace kestrel
