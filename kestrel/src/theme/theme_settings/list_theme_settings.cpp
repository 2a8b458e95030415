/*
 * Turns a text line height into a row height: 17.2 gives 21.2 and so 22, provided the record's
 * minimum is no more than 22.
 */
#include "kestrel/src/theme/theme_settings/list_theme_settings.h"

#include <cmath>

namespace kestrel {

double listItemExtentForLine(const ListThemeExtension& theme, double lineHeight) {
  const double extent = lineHeight + 4;
  return std::ceil(extent > theme.listMinItemExtent ? extent : theme.listMinItemExtent);
}

}  // namespace kestrel
