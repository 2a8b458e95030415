#include "kestrel/src/theme/settings/scrolledcomposite_theme_settings.h"

namespace kestrel {

tk::Color getScrolledCompositeBackgroundColor(const VScrolledComposite& model,
                                              const ScrolledCompositeThemeExtension& theme, bool enabled) {
  if (!enabled) return theme.disabledBackgroundColor;
  return getBackgroundColor(model.background.get(), theme.backgroundColor);
}

tk::Size getScrolledCompositeMinContentSize(const VScrolledComposite& model, const ScrolledCompositeThemeExtension&) {
  return tk::Size(static_cast<double>(model.minWidth.value_or(0)), static_cast<double>(model.minHeight.value_or(0)));
}

}  // namespace kestrel
