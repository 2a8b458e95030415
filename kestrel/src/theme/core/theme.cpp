#include "kestrel/src/theme/core/theme.h"

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/theme/records/dynamic_scheme.h"

namespace kestrel {

ColorScheme createLightColorScheme() {
  ColorScheme s = schemeFromSeed(kBaseSeed, false);
  ColorScheme::Roles& r = s.roles;
  r.primary = 0xFF5959EB;
  r.onPrimary = 0xFFFCFCFC;
  r.primaryContainer = 0xFF2F2F2F;
  r.secondary = 0xFFDEDEFD;
  r.onSecondary = 0xFF4545BF;
  r.secondaryContainer = 0xFFDEDEFD;
  r.onSecondaryContainer = 0xFF4545BF;
  r.tertiary = 0xFFF59E0B;
  r.onTertiary = 0xFF0F1866;
  r.surface = 0xFFFFFFFF;
  r.onSurface = 0xFF171819;
  r.onSurfaceVariant = 0xFF6E7075;
  r.surfaceContainerHighest = 0xFFFAFBFC;
  r.surfaceContainerHigh = 0xFFF7F8FA;
  r.surfaceContainerLow = 0xFFF5F5F5;
  // A fainter outline than its variant, on purpose.
  r.outline = 0x1A171819;
  r.outlineVariant = 0x4D171819;
  r.error = 0xFFDC0A56;
  r.onError = 0xFFFFFFFF;
  r.errorContainer = 0xFFFAF2F4;
  r.onErrorContainer = 0xFF59040D;
  r.surfaceVariant = 0xFFF0F2F5;
  r.shadow = r.scrim = 0xFF000000;
  r.inverseSurface = 0xFF1F2937;
  r.onInverseSurface = 0xFFF9FAFB;
  r.inversePrimary = r.surfaceTint = 0xFF626262;
  return s;
}

ColorScheme createDarkColorScheme() {
  ColorScheme s = schemeFromSeed(kBaseSeed, true);
  ColorScheme::Roles& r = s.roles;
  r.primary = 0xFF9A9A9A;
  r.onPrimary = 0xFF141414;
  r.primaryContainer = 0xFF2A2A2A;
  r.secondary = 0xFF626262;
  r.onSecondary = 0xFFFFFFFF;
  r.secondaryContainer = 0xFF3A3A3A;
  r.error = 0xFFF87171;
  r.onError = 0xFFFFFFFF;
  r.errorContainer = 0xFF7F1D1D;
  r.surface = 0xFF1F2937;
  r.onSurface = 0xFFF9FAFB;
  r.onSurfaceVariant = 0xFF9CA3AF;
  r.outline = 0xFF6B7280;
  r.outlineVariant = 0xFF4B5563;
  r.shadow = r.scrim = 0xFF000000;
  r.inverseSurface = 0xFFF9FAFB;
  r.onInverseSurface = 0xFF1F2937;
  r.inversePrimary = r.surfaceTint = 0xFF626262;
  return s;
}

namespace {

tk::TextStyle style(double size, double lineHeight, tk::FontWeight weight, double letterSpacing, tk::Color color) {
  tk::TextStyle t;
  t.fontFamily = BundledAssets::family("Inter");
  t.fontSize = size;
  t.fontWeight = weight;
  t.letterSpacing = letterSpacing;
  t.height = lineHeight / size;
  t.color = color;
  return t;
}

}  // namespace

std::u16string_view trimmedText(std::u16string_view text) {
  const auto blank = [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

TextTheme createMaterialTextTheme(const ColorScheme& s) {
  using W = tk::FontWeight;
  const tk::Color ink = s.onSurface();
  TextTheme t;
  t.displayLarge = style(48, 56, W::w500, -0.96, ink);
  t.headlineLarge = style(32, 40, W::w600, -1.0, ink);
  t.titleLarge = style(24, 32, W::w600, 0, ink);
  t.titleMedium = style(16, 24, W::w600, 0.32, ink);
  t.titleSmall = style(14, 20, W::w600, 0.14, ink);
  t.bodyLarge = style(14, 20, W::w500, 0, ink);
  t.bodyMedium = style(14, 16, W::w500, 0, ink);
  t.bodySmall = style(12, 16, W::w400, 0.24, s.onSurfaceVariant());
  t.labelMedium = style(14, 20, W::w500, 0, ink);
  t.labelSmall = style(11, 16, W::w600, 0, ink);
  return t;
}

tk::Color calculateBackgroundColor(std::optional<std::int64_t> host, bool dark) {
  if (!host) return dark ? 0xFF2C2C2C : 0xFFF2F4F7;
  return 0xFF000000u | (static_cast<std::uint64_t>(*host) & 0xFFFFFFu);
}

std::optional<tk::Color> parseThemeColor(const std::optional<std::u16string>& text) {
  if (!text) return std::nullopt;
  const std::u16string_view digits = trimmedText(*text);
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  tk::Color value = digits.size() == 6 ? 0xFFu : 0u;
  for (const char16_t c : digits) {
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace kestrel
