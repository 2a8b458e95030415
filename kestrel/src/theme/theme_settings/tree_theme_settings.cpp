/*
 * Decides whether a tree row carries a focus ring and builds it; selection, tree focus and a ring
 * colour with alpha above 0 must all hold, else the box has no border.
 */
#include "kestrel/src/theme/theme_settings/tree_theme_settings.h"

namespace kestrel {

bool showsTreeItemFocusRing(const TreeThemeExtension& theme) { return tk::colorAlpha(theme.focusRingColor) > 0; }

tk::BoxDecoration getTreeItemFocusRingDecoration(const TreeThemeExtension& theme, bool selected, bool treeHasFocus) {
  tk::BoxDecoration ring;
  if (selected && treeHasFocus && showsTreeItemFocusRing(theme)) {
    ring.border = tk::Border::all(theme.focusRingColor, theme.focusRingWidth);
  }
  return ring;
}

}  // namespace kestrel
