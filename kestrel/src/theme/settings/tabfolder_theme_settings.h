// Getters of the TabFolder family.
#pragma once

#include "kestrel/src/theme/records/tabfolder_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// Filled with tabBackgroundColor, a tabBorderColor line on the left only.
tk::BoxDecoration getTabScrollArrowDecoration(const TabFolderThemeExtension& theme);
// Bordered only for the focused tab of an enabled folder with a visible ring colour.
tk::BoxDecoration getTabFocusRingDecoration(const TabFolderThemeExtension& theme, bool folderEnabled, bool tabFocused);

}  // namespace kestrel
