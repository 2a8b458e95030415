// Getters of the Table family: body, row and header colours, row lines.
#pragma once

#include <memory>

#include "kestrel/src/models/table.h"
#include "kestrel/src/models/tableitem.h"
#include "kestrel/src/theme/records/table_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The record itself for normal rows; for compact rows a copy whose
// cellPadding is compactCellPadding. Tables apply it before reading a field.
std::shared_ptr<const TableThemeExtension> forRows(const std::shared_ptr<const TableThemeExtension>& theme,
                                                   bool compact);

// A selected row is outlined in rowSelectedBorderColor; other rows get at
// most a separator line at the bottom. All lines lie inside the row.
tk::Border getTableRowBorder(bool selected, const TableThemeExtension& theme, bool drawsSeparator);

// The body: disabled ground only when the table's enabled is false (absent
// reads as enabled here); the host background may replace it.
tk::Color getTableBackgroundColor(const VTable& table, const TableThemeExtension& theme);
// First match: disabled, selected, odd row, else transparent so that the
// body shows through; the item's host background may replace it.
tk::Color getTableRowBackgroundColor(const VTableItem& item, const TableThemeExtension& theme, bool selected,
                                     bool enabled, bool oddRow);
tk::Color getTableHeaderTextColor(const ColorPlace& place, const VTable& table, const TableThemeExtension& theme);
tk::Color getTableHeaderBackgroundColor(const VTable& table, const TableThemeExtension& theme);

}  // namespace kestrel
