/*
 * Resolves tab text, close button and focus ring from the folder's and the tab's state. The ring's
 * visibility test is a getter of its own, which getCTabFocusRingSide also applies.
 */
#include "kestrel/src/theme/settings/ctabfolder_theme_settings.h"

namespace kestrel {

tk::Color getCTabTextColor(const CTabFolderThemeExtension& theme, bool selected, bool enabled, bool hovered,
                           tk::Color selectedColor) {
  if (!enabled) return theme.tabDisabledTextColor;
  if (selected) return selectedColor;
  if (hovered) return theme.tabHoverTextColor;
  return tk::colorWithAlpha(theme.tabTextColor, 255);
}

tk::Color getCTabCloseButtonColor(const CTabFolderThemeExtension& theme, bool selected) {
  return tk::colorWithOpacity(theme.closeButtonColor,
                              selected ? theme.closeButtonSelectedOpacity : theme.closeButtonOpacity);
}

// A record switches the ring off by giving its colour zero alpha.
bool showsCTabFocusRing(const CTabFolderThemeExtension& theme) { return tk::colorAlpha(theme.focusRingColor) > 0; }

std::optional<tk::BorderSide> getCTabFocusRingSide(const CTabFolderThemeExtension& theme, bool folderActive,
                                                   bool enabled, bool selected) {
  // One missing condition is enough for no side at all, rather than a transparent one.
  if (!(folderActive && enabled && selected && showsCTabFocusRing(theme))) return std::nullopt;
  return tk::BorderSide{theme.focusRingColor, theme.focusRingWidth, tk::BorderStyle::solid};
}

tk::TextStyle getCTabItemTextStyle(const CTabItemThemeExtension& theme, const tk::TextStyle& style, bool highlighted) {
  if (!highlighted) return style;
  // Works on a copy, so the caller's style stays as it was; only the weight changes, to the one
  // the record gives.
  tk::TextStyle bold = style;
  bold.fontWeight = theme.highlightFontWeight;
  return bold;
}

}  // namespace kestrel
