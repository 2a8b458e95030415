#include "kestrel/src/theme/theme_core.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

ThemeData NamedTheme::build(std::optional<tk::Color> background, bool dark) const {
  ThemeData data;
  data.dark = dark;
  data.colorScheme.ground = dark ? 0xFF1E1F22u : 0xFFF5F5F7u;
  data.colorScheme.onGround = dark ? 0xFFE6E6E8u : 0xFF1D1D1Fu;
  data.colorScheme.accent = dark ? 0xFF4C9AFFu : 0xFF0A66D8u;
  if (background) data.colorScheme.ground = 0xFF000000u | (*background & 0xFFFFFFu);
  return data;
}

const NamedTheme& namedThemeFor(const std::optional<std::u16string>& name) {
  static const NamedTheme standard{"standard", true};
  // Named themes beyond the standard one are added by the branding package.
  (void)name;
  return standard;
}

ThemeCore& ThemeCore::instance() { return tk::EngineContext::current().get<ThemeCore>(); }

void ThemeCore::setAppColorRemap(const std::optional<ThemeData>& app, const ThemeData& shown) {
  colorRemap_ = app ? std::optional<ColorRemap>(ColorRemap{*app, shown}) : std::nullopt;
}

void ThemeCore::setAppGroundRemap(const std::optional<ThemeData>& ground, const ThemeData& shown) {
  groundRemap_ = ground ? std::optional<ColorRemap>(ColorRemap{*ground, shown}) : std::nullopt;
}

}  // namespace kestrel
