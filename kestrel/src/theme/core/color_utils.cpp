#include "kestrel/src/theme/core/color_utils.h"

#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/core/theme_mode_override.h"

namespace kestrel {

tk::Color colorAsGiven(const VColor& c) {
  const auto byte = [](std::int64_t v) { return static_cast<std::uint32_t>(v & 0xFF); };
  return byte(c.alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

tk::Color colorFromVColor(const VColor* color, std::optional<tk::Color> defaultColor) {
  if (color == nullptr) return defaultColor.value_or(0x00000000);
  return remapAppColor(colorAsGiven(*color));
}

std::optional<tk::Color> colorOrNull(const VColor* color) {
  if (color == nullptr) return std::nullopt;
  return colorFromVColor(color);
}

tk::Color groundFromVColor(const VColor& color) { return appGround(colorAsGiven(color)); }

tk::Color getBackground() { return ThemeCore::instance().darkModeActive ? 0xFF1E1E1E : 0xFFFFFFFF; }

tk::Color getForeground() { return ThemeCore::instance().darkModeActive ? 0xFFFFFFFF : 0xFF1F1F1F; }

}  // namespace kestrel
