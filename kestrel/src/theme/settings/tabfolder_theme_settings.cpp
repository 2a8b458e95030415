#include "kestrel/src/theme/settings/tabfolder_theme_settings.h"

namespace kestrel {

tk::BoxDecoration getTabScrollArrowDecoration(const TabFolderThemeExtension& theme) {
  tk::BoxDecoration box;
  box.color = theme.tabBackgroundColor;
  tk::Border border;
  border.left = tk::BorderSide{theme.tabBorderColor, theme.tabBorderWidth, tk::BorderStyle::solid};
  box.border = border;
  return box;
}

tk::BoxDecoration getTabFocusRingDecoration(const TabFolderThemeExtension& theme, bool folderEnabled, bool tabFocused) {
  tk::BoxDecoration ring;
  if (tabFocused && folderEnabled && tk::colorAlpha(theme.focusRingColor) > 0) {
    ring.border = tk::Border::all(theme.focusRingColor, theme.focusRingWidth);
  }
  return ring;
}

}  // namespace kestrel
