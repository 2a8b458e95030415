/*
 * Adapts the table record to the row density and derives each row's border from it. Normal rows
 * share the caller's record without a copy; the theme pointer must not be null for compact rows.
 */
#include "kestrel/src/theme/theme_settings/table_theme_settings.h"

namespace kestrel {

std::shared_ptr<const TableThemeExtension> forRows(const std::shared_ptr<const TableThemeExtension>& theme,
                                                   bool compact) {
  if (!compact) return theme;
  return theme->copyWith({.cellPadding = theme->compactCellPadding});
}

tk::Border getTableRowBorder(bool selected, const TableThemeExtension& theme, bool drawsSeparator) {
  const tk::BorderSide none{tk::colors::black, 0, tk::BorderStyle::none};
  // Selection wins over the separator, so a selected row gets no extra bottom line.
  if (selected) return tk::Border::all(theme.rowSelectedBorderColor, theme.rowSelectedBorderWidth);
  if (!drawsSeparator) return tk::Border{};
  return tk::Border::sides(none, none, tk::BorderSide{theme.rowSeparatorColor, theme.linesWidth}, none);
}

}  // namespace kestrel
