/*
 * Each row colour starts as the record's colour for the row's state and then passes through the
 * shared background or foreground helper together with the host's colour. The focus ring follows
 * its own path: the alpha of the record's ring colour switches it on, before any row state
 * matters.
 */
#include "kestrel/src/theme/settings/tree_theme_settings.h"

namespace kestrel {

tk::Color getTreeItemBackgroundColor(const VTreeItem& item, const TreeThemeExtension& theme, bool selected,
                                     bool hovered, bool enabled) {
  tk::Color color = theme.disabledBackgroundColor;
  if (enabled) {
    color = selected  ? theme.itemSelectedBackgroundColor
            : hovered ? theme.itemHoverBackgroundColor
                      : theme.itemBackgroundColor;
  }
  return getBackgroundColor(item.background.get(), color);
}

tk::Color getTreeItemTextColor(const ColorPlace& place, const VTreeItem& item, const TreeThemeExtension& theme,
                               bool selected, bool enabled, const VColor* parentForeground,
                               std::optional<tk::Color> background) {
  // Disabled is tested first, so a selected row of a disabled tree gets the disabled text colour,
  // just as its ground ignores selection then.
  const tk::Color color = !enabled   ? theme.itemDisabledTextColor
                          : selected ? theme.itemSelectedTextColor
                                     : theme.itemTextColor;
  // May stay null, when neither the item nor its parent sets a foreground.
  const VColor* host = item.foreground ? item.foreground.get() : parentForeground;
  return getForegroundColor(place, color, host, theme.minTextContrast, background);
}

bool showsTreeItemFocusRing(const TreeThemeExtension& theme) { return tk::colorAlpha(theme.focusRingColor) > 0; }

tk::BoxDecoration getTreeItemFocusRingDecoration(const TreeThemeExtension& theme, bool selected, bool treeHasFocus) {
  tk::BoxDecoration ring;
  if (selected && treeHasFocus && showsTreeItemFocusRing(theme)) {
    ring.border = tk::Border::all(theme.focusRingColor, theme.focusRingWidth);
  }
  return ring;
}

}  // namespace kestrel
