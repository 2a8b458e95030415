// The inputs that theme records are built from: a colour scheme with the
// Material Design 3 roles (optional roles fall back as the accessors say)
// and a text theme with the Material Design 3 type scale. The baseline
// schemes and the Inter type scale stand in until themes are composed from
// a seed colour. ColorSchemeExtension holds the shared roles of this
// system that the records read besides the scheme's.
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

// The shared colour roles of the theme. Default-constructed it is the fixed
// record of the base light theme; derive() fills the roles from a scheme.
struct ColorSchemeExtension {
  tk::Color ground = 0;
  tk::Color onGround = 0;
  tk::Color accent = 0;

  tk::Color primaryHovered = 0xFF4A4A4A;
  tk::Color primaryPressed = 0xFF3B3B3B;
  tk::Color secondaryPressed = 0xFFDCDCDC;
  tk::Color secondaryHovered = 0xFFE9E9E9;
  tk::Color primaryFill = 0xFF626262;
  tk::Color onPrimaryFill = 0xFFFCFCFC;
  tk::Color primaryVariantDisabled = 0xFFF4F4F8;
  tk::Color onSecondaryVariant = 0xFF4A4A4A;
  tk::Color surfaceHighest = 0xFFF2F3FA;
  tk::Color surfaceBorderEnabled = 0x1A171819;
  tk::Color surfaceBorderHovered = 0x4D171819;
  tk::Color surfaceBorderFocused = 0xFF4A4A4A;
  tk::Color surfaceBorderDisabled = 0x33171819;
  tk::Color surfacePlaceholder = 0xFF6E7075;
  tk::Color onSurfaceVariantDisabled = 0x80171819;
  tk::Color warning = 0xFFDE7A2D;
  tk::Color success = 0xFF1BBB77;
  tk::Color neutral = 0xFFF0F2F5;
  tk::Color transparentFill = 0x00FFFFFF;
  tk::Color onSurfaceSubtle = 0x1F000000;
  tk::Color onSurfaceMuted = 0x33000000;
  tk::Color labelInputDefault = 0xFF47494D;
  tk::Color labelInputDisabled = 0xFF47494D;
  tk::Color ctabFolderSelectedTextColor = 0xFFFFFFFF;
  tk::Color ctabFolderHighlightColor = 0xFF626262;
  tk::Color ctabFolderUnselectedColor = 0xFFE7E8E8;
  tk::Color surfaceToolbar = 0xFFF4F4F4;
  tk::Color toolbarDivider = 0xFFDBDBDB;
  tk::Color compositePanelBorderColor = 0xFFA7A7A7;

  // The roles derived from a scheme; ground, onGround and accent too.
  static ColorSchemeExtension derive(const ColorScheme& scheme);
  // Every colour the fraction t of the way towards other's (t not clamped).
  ColorSchemeExtension lerp(const ColorSchemeExtension& other, double t) const;
  bool operator==(const ColorSchemeExtension&) const = default;
};

}  // namespace kestrel
