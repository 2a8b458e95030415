#include "kestrel/src/theme/settings/table_theme_settings.h"

#include "kestrel/src/theme/settings/enabled_reading.h"

namespace kestrel {

std::shared_ptr<const TableThemeExtension> forRows(const std::shared_ptr<const TableThemeExtension>& theme,
                                                   bool compact) {
  if (!compact) return theme;
  return theme->copyWith({.cellPadding = theme->compactCellPadding});
}

tk::Border getTableRowBorder(bool selected, const TableThemeExtension& theme, bool drawsSeparator) {
  const tk::BorderSide none{tk::colors::black, 0, tk::BorderStyle::none};
  if (selected) return tk::Border::all(theme.rowSelectedBorderColor, theme.rowSelectedBorderWidth);
  if (!drawsSeparator) return tk::Border{};
  return tk::Border::sides(none, none, tk::BorderSide{theme.rowSeparatorColor, theme.linesWidth}, none);
}

tk::Color getTableBackgroundColor(const VTable& table, const TableThemeExtension& theme) {
  const bool enabled = readEnabled(EnabledReading::tableBody, table.enabled);
  return getBackgroundColor(table.background.get(), enabled ? theme.backgroundColor : theme.disabledBackgroundColor);
}

tk::Color getTableRowBackgroundColor(const VTableItem& item, const TableThemeExtension& theme, bool selected,
                                     bool enabled, bool oddRow) {
  const tk::Color color = !enabled   ? theme.disabledBackgroundColor
                          : selected ? theme.selectedBackgroundColor
                          : oddRow   ? theme.alternateRowBackgroundColor
                                     : tk::colorWithOpacity(theme.backgroundColor, 0);
  return getBackgroundColor(item.background.get(), color);
}

tk::Color getTableHeaderTextColor(const ColorPlace& place, const VTable& table, const TableThemeExtension& theme) {
  return getForegroundColor(place, theme.headerTextColor, table.headerForeground.get(), theme.minTextContrast);
}

tk::Color getTableHeaderBackgroundColor(const VTable& table, const TableThemeExtension& theme) {
  return getBackgroundColor(table.headerBackground.get(), theme.headerBackgroundColor);
}

}  // namespace kestrel
