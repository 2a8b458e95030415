// A colour filter as a 4x5 matrix over unpremultiplied RGBA: row i gives
// channel i (R, G, B, A) as m[i*5+0]*R + m[i*5+1]*G + m[i*5+2]*B + m[i*5+3]*A
// + m[i*5+4], with channels and the offset column in 0..255, clamped.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/painting/color.h"

namespace tk {

struct ColorFilter {
  std::array<double, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

  static ColorFilter matrix(const std::array<double, 20>& values) { return {values}; }
  // Replaces the colour, keeps coverage: every pixel becomes `color` with its
  // alpha scaled by the pixel's alpha.
  static ColorFilter tint(Color color);
  // Luminance to grey, alpha kept.
  static ColorFilter greyscale();

  bool isIdentity() const { return *this == ColorFilter{}; }
  Color apply(Color c) const;
  // Filters premultiplied ARGB32 pixels in place.
  void applyPremultiplied(uint8_t* data, int width, int height, int stride) const;
  // The filter applying `inner` first, then this one.
  ColorFilter compose(const ColorFilter& inner) const;
  bool operator==(const ColorFilter&) const = default;
};

}  // namespace tk
