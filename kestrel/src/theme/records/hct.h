// The hue, chroma and tone colour space of dynamic colour: hue and chroma
// from the CAM16 appearance model under fixed viewing conditions (D65
// white, a mid-grey background, average surround), tone the CIE L* of the
// colour. Hct::from solves for the sRGB colour of a hue, chroma and tone,
// giving the most chroma the sRGB gamut holds when the asked chroma does
// not fit.
#pragma once

#include <cstdint>

namespace kestrel {

struct Hct {
  double hue = 0;     // degrees in [0, 360)
  double chroma = 0;  // >= 0
  double tone = 0;    // L*, 0 to 100

  static Hct fromArgb(std::uint32_t argb);
  // The opaque sRGB colour nearest to the given hue, chroma and tone.
  static std::uint32_t from(double hue, double chroma, double tone);
};

// L* of a relative luminance Y (0 to 100), and back.
double lstarFromY(double y);
double yFromLstar(double lstar);
// A hue brought into [0, 360).
double sanitizeDegrees(double degrees);

}  // namespace kestrel
