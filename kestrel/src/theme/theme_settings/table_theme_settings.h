// Getters of the Table family that need no host model.
#pragma once

#include <memory>

#include "kestrel/src/theme/theme_extensions/table_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The record itself for normal rows; for compact rows a copy whose
// cellPadding is compactCellPadding. Tables apply it before reading a field.
std::shared_ptr<const TableThemeExtension> forRows(const std::shared_ptr<const TableThemeExtension>& theme,
                                                   bool compact);

// A selected row is outlined in rowSelectedBorderColor; other rows get at
// most a separator line at the bottom. All lines lie inside the row.
tk::Border getTableRowBorder(bool selected, const TableThemeExtension& theme, bool drawsSeparator);

}  // namespace kestrel
