#include "kestrel/src/theme/settings/group_theme_settings.h"

namespace kestrel {

using namespace group_style;

tk::Color getGroupBackgroundColor(const GroupThemeExtension& theme, int64_t style) {
  if ((style & kShadowIn) == 0) return theme.groupBackgroundColor;
  return tk::colorLerp(theme.groupBackgroundColor, theme.groupShadeColor, theme.sunkenFillTint);
}

tk::Color getGroupBorderColor(const GroupThemeExtension& theme, int64_t style) {
  if ((style & kShadowIn) == 0) return theme.groupBorderColor;
  return tk::colorLerp(theme.groupBorderColor, theme.groupShadeColor, theme.sunkenBorderTint);
}

std::vector<tk::BoxShadow> getGroupShadows(const GroupThemeExtension& theme, int64_t style) {
  if ((style & kNoFrame) != 0 || (style & kShadowIn) != 0) return {};
  const auto shadow = [&](double opacity, double dy, double blur) {
    tk::BoxShadow s;
    s.color = tk::colorWithOpacity(theme.groupShadeColor, opacity);
    s.offset = {0, dy};
    s.blurRadius = blur;
    return s;
  };
  if ((style & kShadowOut) != 0)
    return {shadow(theme.raisedShadow1Opacity, theme.raisedShadow1OffsetY, theme.raisedShadow1Blur),
            shadow(theme.raisedShadow2Opacity, theme.raisedShadow2OffsetY, theme.raisedShadow2Blur)};
  if ((style & kShadowNone) != 0) return {shadow(theme.flatShadowOpacity, 1, theme.flatShadowBlur)};
  return {};
}

tk::BoxDecoration getGroupFrameDecoration(const GroupThemeExtension& theme, int64_t style) {
  tk::BoxDecoration frame;
  frame.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  if ((style & kNoFrame) == 0) frame.border = tk::Border::all(getGroupBorderColor(theme, style), theme.borderWidth);
  frame.boxShadow = getGroupShadows(theme, style);
  return frame;
}

}  // namespace kestrel
