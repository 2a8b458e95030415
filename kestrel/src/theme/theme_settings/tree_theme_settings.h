// Getters of the Tree family that need no host model.
#pragma once

#include "kestrel/src/theme/theme_extensions/tree_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// False with focus indicators off: the ring colour is then transparent.
bool showsTreeItemFocusRing(const TreeThemeExtension& theme);
// A box without fill, bordered only for the selected row of a focused tree.
tk::BoxDecoration getTreeItemFocusRingDecoration(const TreeThemeExtension& theme, bool selected, bool treeHasFocus);

}  // namespace kestrel
