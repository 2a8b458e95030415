// Colour arithmetic that keeps host colours legible on the theme's grounds:
// WCAG contrast, lightness searches in HSL, CIE L* and OKLab mixing. Colours
// here are reals 0..1 so that the lightness bisections resolve below a byte.
#pragma once

#include <cstddef>
#include <optional>

#include "toolkit/painting/color.h"

namespace kestrel::widget_utils {

struct RealColor {
  double alpha = 1;
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const RealColor&) const = default;
};

struct Hsl {
  double alpha = 1;
  double hue = 0;  // degrees, 0..360
  double saturation = 0;
  double lightness = 0;
};

struct Oklab {
  double l = 0;
  double a = 0;
  double b = 0;
};

RealColor fromColor(tk::Color color);
// Each channel rounded to the nearest byte.
tk::Color toColor(const RealColor& color);

Hsl toHsl(const RealColor& color);
RealColor fromHsl(const Hsl& hsl);

// WCAG 2.x relative luminance and contrast ratio; alpha is ignored.
double relativeLuminance(const RealColor& color);
double contrastRatio(const RealColor& a, const RealColor& b);

// The colour with only its HSL lightness changed until it reaches minRatio
// against the background. A colour chosen for another ground (chosenOn) with
// less contrast than minRatio keeps that lower contrast as its target.
RealColor legibleOn(const RealColor& color, const RealColor& background, double minRatio,
                    std::optional<RealColor> chosenOn = std::nullopt);
// Entries held by legibleOn's cache (emptied whole at its bound).
std::size_t legibleCacheSize();
inline constexpr std::size_t kLegibleCacheBound = 512;

// A colour with contrast at least 3 against the surface, for outlines.
RealColor boundaryOn(const RealColor& color, const RealColor& surface);

// CIE 1976 L* of the colour's relative luminance.
double lstar(const RealColor& color);
// The L* of the luminance with the given contrast ratio to the colour.
double lstarAtContrast(const RealColor& color, bool darker, double ratio);
// The colour at the lowest HSL lightness whose L* reaches the target.
RealColor withLstar(const RealColor& color, double targetLstar);
double chroma(const RealColor& color);

Oklab toOklab(const RealColor& color);
// Channels clamped to 0..1; opaque.
RealColor fromOklab(const Oklab& lab);
// The first colour moved 15 % towards the second in OKLab; opaque.
RealColor mixOklab(const RealColor& first, const RealColor& second);

}  // namespace kestrel::widget_utils
