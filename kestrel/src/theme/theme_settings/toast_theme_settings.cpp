/*
 * Assembles a card's decoration from the record, with the fill and optionally the border width
 * from the caller. A width of 0 is kept, as only an absent one falls back to the record's. The
 * shadow is shifted vertically only.
 */
#include "kestrel/src/theme/theme_settings/toast_theme_settings.h"

namespace kestrel {

tk::BoxDecoration toastCardDecoration(const ToastThemeExtension& theme, tk::Color fill,
                                      std::optional<double> borderWidth) {
  tk::BoxDecoration card;
  card.color = fill;
  card.border = tk::Border::all(theme.borderColor, borderWidth.value_or(theme.borderWidth));
  card.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  card.boxShadow = {tk::BoxShadow{theme.shadowColor, tk::Offset(0, theme.shadowOffsetY), theme.shadowBlurRadius, 0}};
  return card;
}

}  // namespace kestrel
