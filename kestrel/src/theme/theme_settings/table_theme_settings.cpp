#include "kestrel/src/theme/theme_settings/table_theme_settings.h"

namespace kestrel {

std::shared_ptr<const TableThemeExtension> forRows(const std::shared_ptr<const TableThemeExtension>& theme,
                                                   bool compact) {
  if (!compact) return theme;
  return theme->copyWith({.cellPadding = theme->compactCellPadding});
}

}  // namespace kestrel
