// Getters of the StyledText family: its ground and its text colour.
#pragma once

#include <optional>

#include "kestrel/src/models/styledtext.h"
#include "kestrel/src/theme/records/styledtext_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"

namespace kestrel {

// The host background where it is painted; else the ground an enclosing
// composite publishes; else the record's ground when editable and the
// scheme's surface (the place's) when not.
tk::Color getStyledTextBackgroundColor(const ColorPlace& place, const VStyledText& model,
                                       const StyledTextThemeExtension& theme, bool editable,
                                       std::optional<tk::Color> parentBackground);
tk::Color getStyledTextColor(const ColorPlace& place, const VStyledText& model, const StyledTextThemeExtension& theme,
                             std::optional<tk::Color> background);

}  // namespace kestrel
