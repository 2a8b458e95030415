/*
 * Derives button colours, glyph sizes and the focus ring from the theme record and the control's
 * state. The size getters share one test for usable bounds and fall back to a record value when it
 * fails; otherwise they fit the shape to the bounds.
 */
#include "kestrel/src/theme/settings/button_theme_settings.h"

#include <algorithm>

namespace kestrel {
namespace {

// Absent bounds and bounds with a side below 1 count as not laid out yet.
bool usable(const std::optional<tk::Size>& bounds) { return bounds && bounds->width >= 1 && bounds->height >= 1; }

// The share of the arrow glyph's icon box that its visible part covers.
constexpr double kArrowCross = 0.5;
constexpr double kArrowAlong = 0.30875;

}  // namespace

tk::Color getToggleButtonOnBorderColor(const ButtonThemeExtension& theme, bool enabled) {
  return enabled ? theme.toggleButtonOnBorderColor : tk::colorWithOpacity(theme.toggleButtonOnBorderColor, 0.4);
}

tk::Color getPushButtonHoverBackgroundColor(const ButtonThemeExtension& theme, bool enabled, bool primary) {
  if (!enabled) return theme.pushButtonDisabledColor;
  return primary ? theme.pushButtonHoverColor : theme.secondaryButtonHoverColor;
}

tk::Color getPushButtonLabelColor(const ButtonThemeExtension& theme, tk::Color label, tk::Color fill) {
  // Contrast ignores alpha, so the fill is first flattened over the button background and white.
  const tk::Color ground = theme_record::over(fill, theme_record::over(theme.buttonBackgroundColor, 0xFFFFFFFFu));
  return theme_record::legibleOn(label, ground, theme.minTextContrast);
}

double getArrowButtonRadius(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme) {
  if (!usable(bounds)) return theme.maxArrowButtonRadius;
  // A quarter of the shorter side: 12 gives 3, unless the record's maximum is smaller.
  return std::min(std::min(bounds->width, bounds->height) / 4, theme.maxArrowButtonRadius);
}

double getArrowIconSize(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme, bool horizontal) {
  if (!usable(bounds)) return theme.minArrowGlyphSize;
  const double w = bounds->width, h = bounds->height;
  const double wanted = std::max(std::min(w, h), theme.minArrowGlyphSize);
  const double acrossWidth = std::max(w - 2, 0.0) / (horizontal ? kArrowAlong : kArrowCross);
  const double acrossHeight = std::max(h - 2, 0.0) / (horizontal ? kArrowCross : kArrowAlong);
  // The fit outranks the minimum size. A left or right arrow in 5 x 30 with a minimum of 24 wants
  // 24, but 3 / 0.30875 allows only about 9.7.
  return std::min({wanted, acrossWidth, acrossHeight});
}

double getCheckboxSize(const std::optional<tk::Size>& bounds, const ButtonThemeExtension& theme) {
  if (!usable(bounds)) return theme.maxIndicatorSize;
  return std::min(std::min(bounds->width, bounds->height), theme.maxIndicatorSize);
}

tk::BoxDecoration getButtonFocusRingDecoration(const ButtonThemeExtension& theme, bool focused) {
  tk::BoxDecoration ring;
  ring.borderRadius = tk::BorderRadius::circular(theme.pushButtonCornerRadius);
  // A fully transparent ring colour turns the ring off; the corner radius is set regardless.
  if (focused && tk::colorAlpha(theme.focusRingColor) > 0) {
    ring.border = tk::Border::all(theme.focusRingColor, theme.focusRingWidth);
  }
  return ring;
}

}  // namespace kestrel
