// Getters of the CTabFolder and CTabItem family.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/ctabitem_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// First match: disabled folder, selected (selectedColor, as the folder
// computed it), hovered, else tabTextColor made opaque.
tk::Color getCTabTextColor(const CTabFolderThemeExtension& theme, bool selected, bool enabled, bool hovered,
                           tk::Color selectedColor);
tk::Color getCTabCloseButtonColor(const CTabFolderThemeExtension& theme, bool selected);
bool showsCTabFocusRing(const CTabFolderThemeExtension& theme);
// The focus line of the selected tab of an active, enabled folder; none otherwise.
std::optional<tk::BorderSide> getCTabFocusRingSide(const CTabFolderThemeExtension& theme, bool folderActive,
                                                   bool enabled, bool selected);
tk::TextStyle getCTabItemTextStyle(const CTabItemThemeExtension& theme, const tk::TextStyle& style, bool highlighted);

}  // namespace kestrel
