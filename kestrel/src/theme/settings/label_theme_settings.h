// Getters of the Label family: the record's colour and style by state.
#pragma once

#include "kestrel/src/theme/records/label_theme_extension.h"

namespace kestrel {

tk::Color getLabelTextColor(const LabelThemeExtension& theme, bool enabled);
tk::TextStyle getLabelTextStyle(const LabelThemeExtension& theme, bool enabled);
// The box of a separator without a positive size: 7 x 2, or 2 x 7 when vertical.
tk::Size getSeparatorSize(bool vertical);

}  // namespace kestrel
