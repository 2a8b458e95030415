// Getters of the List family: item heights, text colours and the frame.
#pragma once

#include "kestrel/src/theme/records/list_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// A row's height for a line height: lineHeight + 4, at least the record's
// smallest extent, rounded up to whole pixels.
double listItemExtentForLine(const ListThemeExtension& theme, double lineHeight);
// The same for the line height of a style.
double listItemExtent(const ListThemeExtension& theme, const tk::TextStyle& style);

// Disabled: the disabled text colour; enabled: the host foreground held to
// the record's contrast, against the selected or the plain text colour.
tk::Color getListItemTextColor(const ColorPlace& place, const ListThemeExtension& theme, bool selected, bool enabled,
                               const VColor* foreground);
tk::Color getListFrameColor(const ListThemeExtension& theme, bool focused);
// The tint over an item: selection (0.3) or hover (0.1, 0 off the pointer);
// none in a disabled list.
tk::Color getListItemTint(const ListThemeExtension& theme, bool selected, bool hovered, bool enabled);

}  // namespace kestrel
