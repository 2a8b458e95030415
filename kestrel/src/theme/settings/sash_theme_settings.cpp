#include "kestrel/src/theme/settings/sash_theme_settings.h"

namespace kestrel {

tk::Size getSashSize(const std::optional<tk::Size>& bounds, const SashThemeExtension& theme) {
  const double w = bounds ? bounds->width : 0, h = bounds ? bounds->height : 0;
  return tk::Size(w > 0 ? w : theme.defaultWidth, h > 0 ? h : theme.defaultHeight);
}

}  // namespace kestrel
