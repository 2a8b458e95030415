/*
 * Turns a seed colour and a brightness flag into a filled colour scheme. The seed gives up just
 * its hue: its chroma, tone and alpha are dropped, so the seed itself need not appear in the
 * result. Each palette holds a hue and a chroma, and a role is found by asking Hct::from for that
 * pair at the role's tone.
 */
#include "kestrel/src/theme/records/dynamic_scheme.h"

#include "kestrel/src/theme/records/hct.h"

namespace kestrel {

std::uint32_t TonalPalette::tone(double tone) const { return Hct::from(hue_, chroma_, tone); }

ColorScheme schemeFromSeed(std::uint32_t seed, bool dark) {
  const double hue = Hct::fromArgb(seed).hue;
  // The sum is wrapped because it can pass 360: a seed hue of 330 gives 390, stored as 30.
  const TonalPalette primary(hue, 36), secondary(hue, 16), tertiary(sanitizeDegrees(hue + 60), 24);
  const TonalPalette neutral(hue, 6), neutralVariant(hue, 8), error(25, 84);
  // The tone of each role in light and in dark; at standard contrast every
  // pairing already meets its contrast target, so no tone moves.
  const auto t = [dark](double light, double darkTone) { return dark ? darkTone : light; };
  ColorScheme s;
  s.dark = dark;
  ColorScheme::Roles& r = s.roles;
  // A colour and its "on" partner sit 60 tones apart both ways round: 40 with 100 in light, 80
  // with 20 in dark.
  r.primary = primary.tone(t(40, 80));
  r.onPrimary = primary.tone(t(100, 20));
  r.primaryContainer = primary.tone(t(90, 30));
  r.onPrimaryContainer = primary.tone(t(30, 90));
  r.secondary = secondary.tone(t(40, 80));
  r.onSecondary = secondary.tone(t(100, 20));
  r.secondaryContainer = secondary.tone(t(90, 30));
  r.onSecondaryContainer = secondary.tone(t(30, 90));
  r.tertiary = tertiary.tone(t(40, 80));
  r.onTertiary = tertiary.tone(t(100, 20));
  r.tertiaryContainer = tertiary.tone(t(90, 30));
  r.onTertiaryContainer = tertiary.tone(t(30, 90));
  r.error = error.tone(t(40, 80));
  r.onError = error.tone(t(100, 20));
  r.errorContainer = error.tone(t(90, 30));
  r.onErrorContainer = error.tone(t(30, 90));
  r.surface = neutral.tone(t(98, 6));
  r.onSurface = neutral.tone(t(10, 90));
  r.surfaceDim = neutral.tone(t(87, 6));
  r.surfaceBright = neutral.tone(t(98, 24));
  r.surfaceContainerLowest = neutral.tone(t(100, 4));
  r.surfaceContainerLow = neutral.tone(t(96, 10));
  r.surfaceContainer = neutral.tone(t(94, 12));
  r.surfaceContainerHigh = neutral.tone(t(92, 17));
  r.surfaceContainerHighest = neutral.tone(t(90, 22));
  r.surfaceVariant = neutralVariant.tone(t(90, 30));
  r.onSurfaceVariant = neutralVariant.tone(t(30, 80));
  r.outline = neutralVariant.tone(t(50, 60));
  r.outlineVariant = neutralVariant.tone(t(80, 30));
  // Tone 0 is black whatever the palette.
  r.shadow = neutral.tone(0);
  r.scrim = neutral.tone(0);
  r.inverseSurface = neutral.tone(t(20, 90));
  r.onInverseSurface = neutral.tone(t(95, 20));
  r.inversePrimary = primary.tone(t(80, 40));
  // Reads the role set above, so it must stay after that assignment.
  r.surfaceTint = r.primary;
  return s;
}

}  // namespace kestrel
