// The inputs that theme records are built from: a colour scheme with the
// Material Design 3 roles (optional roles fall back as the accessors say)
// and a text theme with the Material Design 3 type scale. The baseline
// schemes and the Inter type scale stand in until themes are composed from
// a seed colour. The shared roles that the records read besides the
// scheme's are the generated ColorSchemeExtension record.
#pragma once

#include <optional>

#include "toolkit/painting/color.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

struct ColorScheme {
  struct Roles {
    tk::Color primary = 0, onPrimary = 0, secondary = 0, onSecondary = 0;
    tk::Color surface = 0, onSurface = 0, outline = 0, outlineVariant = 0, error = 0, onError = 0;
    std::optional<tk::Color> primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    std::optional<tk::Color> tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    std::optional<tk::Color> errorContainer, onErrorContainer;
    std::optional<tk::Color> surfaceVariant, onSurfaceVariant, surfaceDim, surfaceBright;
    std::optional<tk::Color> surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    std::optional<tk::Color> shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    bool operator==(const Roles&) const = default;
  };

  bool dark = false;
  Roles roles;

  static ColorScheme baselineLight();
  static ColorScheme baselineDark();

  tk::Color primary() const { return roles.primary; }
  tk::Color onPrimary() const { return roles.onPrimary; }
  tk::Color primaryContainer() const { return roles.primaryContainer.value_or(roles.primary); }
  tk::Color secondary() const { return roles.secondary; }
  tk::Color onSecondary() const { return roles.onSecondary; }
  tk::Color secondaryContainer() const { return roles.secondaryContainer.value_or(roles.secondary); }
  tk::Color onSecondaryContainer() const { return roles.onSecondaryContainer.value_or(roles.onSecondary); }
  std::optional<tk::Color> tertiary() const { return roles.tertiary; }
  tk::Color surface() const { return roles.surface; }
  tk::Color onSurface() const { return roles.onSurface; }
  tk::Color surfaceVariant() const { return roles.surfaceVariant.value_or(roles.surface); }
  tk::Color onSurfaceVariant() const { return roles.onSurfaceVariant.value_or(roles.onSurface); }
  tk::Color surfaceContainerLow() const { return roles.surfaceContainerLow.value_or(roles.surface); }
  tk::Color surfaceContainer() const { return roles.surfaceContainer.value_or(roles.surface); }
  tk::Color surfaceContainerHigh() const { return roles.surfaceContainerHigh.value_or(roles.surface); }
  tk::Color surfaceContainerHighest() const { return roles.surfaceContainerHighest.value_or(roles.surface); }
  tk::Color outline() const { return roles.outline; }
  tk::Color outlineVariant() const { return roles.outlineVariant; }
  tk::Color error() const { return roles.error; }
  tk::Color onError() const { return roles.onError; }
  tk::Color shadow() const { return roles.shadow.value_or(tk::colors::black); }
  tk::Color scrim() const { return roles.scrim.value_or(tk::colors::black); }

  bool operator==(const ColorScheme&) const = default;
};

// The type-scale roles; a role may leave colour and other attributes unset.
struct TextTheme {
  tk::TextStyle displayLarge, displayMedium, displaySmall;
  tk::TextStyle headlineLarge, headlineMedium, headlineSmall;
  tk::TextStyle titleLarge, titleMedium, titleSmall;
  tk::TextStyle bodyLarge, bodyMedium, bodySmall;
  tk::TextStyle labelLarge, labelMedium, labelSmall;

  // The Material Design 3 type scale in Inter, without colours.
  static TextTheme interScale();
  bool operator==(const TextTheme&) const = default;
};

}  // namespace kestrel
