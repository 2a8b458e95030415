// Helpers of the dialogs' look: muted and message colours, icon tiles,
// scroll thumbs and the card shadow.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/theme/records/message_box_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The style's colour (onSurface when it has none) with its alpha replaced.
tk::Color dialogMutedColor(const ColorScheme& scheme, const tk::TextStyle& style, double alpha);
// 1 information: primary; 2 warning: the extension's warning when the theme
// has the extension, else tertiary, else secondary; 3 error: error; any
// other type the style's colour, else onSurface.
tk::Color dialogMessageColor(const ColorScheme& scheme, const ColorSchemeExtension* extension, int64_t type,
                             const tk::TextStyle& style);
tk::BoxDecoration dialogIconTileDecoration(tk::Color color);
// An icon's colour on the dialog's fill, moved where it is too faint to
// mark the glyph off (below 3:1); the tile takes its tint from the result.
tk::Color dialogIconColor(tk::Color icon, tk::Color ground);
tk::BoxDecoration dialogScrollThumbDecoration(const ColorScheme& scheme);
// Two shadows in the display record's shadow colour, alphas replaced.
std::vector<tk::BoxShadow> dialogCardShadow(const DisplayThemeExtension& display);

}  // namespace kestrel
