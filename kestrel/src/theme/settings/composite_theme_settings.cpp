/*
 * Decides a composite's ground in order: disabled, see-through chrome, then a parent or theme base
 * that the host colour may replace.
 */
#include "kestrel/src/theme/settings/composite_theme_settings.h"

namespace kestrel {

tk::Color getCompositeBackgroundColor(const ColorPlace& place, const VComposite& model,
                                      const CompositeThemeExtension& theme, bool enabled,
                                      const CompositeGround& ground) {
  if (!enabled) return theme.disabledBackgroundColor;
  const std::optional<tk::Color>& parent = ground.parentBackground;
  bool onParent = parent.has_value();
  if (ground.chrome.translucent) {
    if (!ground.chrome.inPanelContent && !ground.chrome.inFolderPage) return 0x00000000;
    // In a folder page a fully transparent parent does not count as a ground, so the theme's own
    // colour becomes the base.
    if (ground.chrome.inFolderPage && onParent && tk::colorAlpha(*parent) == 0) onParent = false;
  }
  const tk::Color base = onParent ? *parent : ground.isMain ? theme.mainBackgroundColor : theme.backgroundColor;
  if (ground.showsParentGround) return base;
  return getBackgroundColor(model.background.get(), base, &place);
}

}  // namespace kestrel
