// Getters of the Link family: colours and styles by state.
#pragma once

#include "kestrel/src/theme/records/link_theme_extension.h"

namespace kestrel {

tk::Color getLinkTextColor(const LinkThemeExtension& theme, bool enabled);
// highlighted: the Link is hovered or focused.
tk::Color getLinkAnchorColor(const LinkThemeExtension& theme, bool enabled, bool highlighted);
tk::TextStyle getLinkTextStyle(const LinkThemeExtension& theme, bool enabled);
tk::TextDecoration getLinkAnchorDecoration(const LinkThemeExtension& theme, bool highlighted);

}  // namespace kestrel
