// Getters of the List family that need no host colour rules.
#pragma once

#include "kestrel/src/theme/theme_extensions/list_theme_extension.h"

namespace kestrel {

// A row's height for a line height: lineHeight + 4, at least the record's
// smallest extent, rounded up to whole pixels.
double listItemExtentForLine(const ListThemeExtension& theme, double lineHeight);

}  // namespace kestrel
