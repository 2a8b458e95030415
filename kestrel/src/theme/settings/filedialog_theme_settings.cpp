#include "kestrel/src/theme/settings/filedialog_theme_settings.h"

namespace kestrel {

std::shared_ptr<const FileDialogThemeExtension> fileDialogThemeOf(const tk::ThemeExtensions& theme, bool dark) {
  if (auto found = theme.share<FileDialogThemeExtension>()) return found;
  const ThemeInputs standard = ThemeInputs::baseline(dark);
  return buildFileDialogTheme(standard, dark);
}

}  // namespace kestrel
