// Getters of the Tree family: row colours and the focus ring.
#pragma once

#include <optional>

#include "kestrel/src/models/treeitem.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// Enabled: selected, then hovered, then the plain row; disabled: the
// disabled ground for every row. The item's host background may replace it.
tk::Color getTreeItemBackgroundColor(const VTreeItem& item, const TreeThemeExtension& theme, bool selected,
                                     bool hovered, bool enabled);
// The item's foreground, else the parent's, held to the record's contrast
// on `background`.
tk::Color getTreeItemTextColor(const ColorPlace& place, const VTreeItem& item, const TreeThemeExtension& theme,
                               bool selected, bool enabled, const VColor* parentForeground,
                               std::optional<tk::Color> background = std::nullopt);

// False with focus indicators off: the ring colour is then transparent.
bool showsTreeItemFocusRing(const TreeThemeExtension& theme);
// A box without fill, bordered only for the selected row of a focused tree.
tk::BoxDecoration getTreeItemFocusRingDecoration(const TreeThemeExtension& theme, bool selected, bool treeHasFocus);

}  // namespace kestrel
