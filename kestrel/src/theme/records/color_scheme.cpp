/*
 * Supplies the fixed light and dark colour schemes and the Inter type scale that themes start
 * from. Each function fills a fresh value and returns it, with no shared state. Roles left unset
 * stay empty, and where the scheme has an accessor with a fallback, that decides what is read
 * instead.
 */
#include "kestrel/src/theme/records/color_scheme.h"

namespace kestrel {

ColorScheme ColorScheme::baselineLight() {
  ColorScheme s;
  s.dark = false;
  ColorScheme::Roles& r = s.roles;
  r.primary = 0xFF6750A4;
  r.onPrimary = 0xFFFFFFFF;
  r.primaryContainer = 0xFFEADDFF;
  r.secondary = 0xFF625B71;
  r.onSecondary = 0xFFFFFFFF;
  r.secondaryContainer = 0xFFE8DEF8;
  r.onSecondaryContainer = 0xFF1D192B;
  r.tertiary = 0xFF7D5260;
  r.error = 0xFFB3261E;
  r.onError = 0xFFFFFFFF;
  // Surface and onSurface are also the anchors for moving lightness between themes: here about
  // 0.98 and 0.12, in the dark scheme about 0.08 and 0.90, so ground and text swap ends.
  r.surface = 0xFFFEF7FF;
  r.onSurface = 0xFF1D1B20;
  r.surfaceVariant = 0xFFE7E0EC;
  r.onSurfaceVariant = 0xFF49454F;
  r.outline = 0xFF79747E;
  r.outlineVariant = 0xFFCAC4D0;
  // The container steps darken from low to highest here and lighten in the dark scheme, moving
  // away from the surface in both.
  r.surfaceContainerLow = 0xFFF7F2FA;
  r.surfaceContainer = 0xFFF3EDF7;
  r.surfaceContainerHigh = 0xFFECE6F0;
  r.surfaceContainerHighest = 0xFFE6E0E9;
  r.shadow = 0xFF000000;
  r.scrim = 0xFF000000;
  return s;
}

ColorScheme ColorScheme::baselineDark() {
  ColorScheme s;
  s.dark = true;
  ColorScheme::Roles& r = s.roles;
  r.primary = 0xFFD0BCFF;
  r.onPrimary = 0xFF381E72;
  r.primaryContainer = 0xFF4F378B;
  r.secondary = 0xFFCCC2DC;
  r.onSecondary = 0xFF332D41;
  r.secondaryContainer = 0xFF4A4458;
  r.onSecondaryContainer = 0xFFE8DEF8;
  r.tertiary = 0xFFEFB8C8;
  r.error = 0xFFF2B8B5;
  r.onError = 0xFF601410;
  r.surface = 0xFF141218;
  r.onSurface = 0xFFE6E0E9;
  r.surfaceVariant = 0xFF49454F;
  r.onSurfaceVariant = 0xFFCAC4D0;
  r.outline = 0xFF938F99;
  r.outlineVariant = 0xFF49454F;
  r.surfaceContainerLow = 0xFF1D1B20;
  r.surfaceContainer = 0xFF211F26;
  r.surfaceContainerHigh = 0xFF2B2930;
  r.surfaceContainerHighest = 0xFF36343B;
  r.shadow = 0xFF000000;
  r.scrim = 0xFF000000;
  return s;
}

namespace {

tk::TextStyle role(double size, double lineHeight, tk::FontWeight weight, double letterSpacing) {
  tk::TextStyle style;
  style.fontFamily = "Inter";
  style.fontSize = size;
  style.fontWeight = weight;
  style.letterSpacing = letterSpacing;
  // The style takes line height as a multiple of the font size, so 20 over 14 becomes about 1.43;
  // the size must not be zero.
  style.height = lineHeight / size;
  return style;
}

}  // namespace

TextTheme TextTheme::interScale() {
  using W = tk::FontWeight;
  // Arguments are size, line height, weight and letter spacing; colour stays unset for the user of
  // the style to supply.
  TextTheme t;
  t.displayLarge = role(57, 64, W::w400, -0.25);
  t.displayMedium = role(45, 52, W::w400, 0);
  t.displaySmall = role(36, 44, W::w400, 0);
  t.headlineLarge = role(32, 40, W::w400, 0);
  t.headlineMedium = role(28, 36, W::w400, 0);
  t.headlineSmall = role(24, 32, W::w400, 0);
  t.titleLarge = role(22, 28, W::w400, 0);
  t.titleMedium = role(16, 24, W::w500, 0.15);
  t.titleSmall = role(14, 20, W::w500, 0.1);
  t.bodyLarge = role(16, 24, W::w400, 0.5);
  t.bodyMedium = role(14, 20, W::w400, 0.25);
  t.bodySmall = role(12, 16, W::w400, 0.4);
  t.labelLarge = role(14, 20, W::w500, 0.1);
  t.labelMedium = role(12, 16, W::w500, 0.5);
  t.labelSmall = role(11, 16, W::w500, 0.5);
  return t;
}

}  // namespace kestrel
