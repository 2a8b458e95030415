// Colours are uint32_t ARGB (0xAARRGGBB), unpremultiplied. The helpers below
// read and build them; Cairo wants premultiplied doubles, made at the boundary.
#pragma once

#include <cstdint>

namespace tk {

using Color = uint32_t;

constexpr uint32_t colorAlpha(Color c) { return (c >> 24) & 0xff; }
constexpr uint32_t colorRed(Color c) { return (c >> 16) & 0xff; }
constexpr uint32_t colorGreen(Color c) { return (c >> 8) & 0xff; }
constexpr uint32_t colorBlue(Color c) { return c & 0xff; }
constexpr double colorOpacity(Color c) { return colorAlpha(c) / 255.0; }

constexpr Color colorFromARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
// Opacity 0..1, rounded to the nearest alpha.
constexpr Color colorFromRGBO(uint32_t r, uint32_t g, uint32_t b, double opacity) {
  return colorFromARGB(static_cast<uint32_t>(opacity * 255 + 0.5), r, g, b);
}
constexpr Color colorWithAlpha(Color c, uint32_t a) { return (c & 0x00ffffffu) | ((a & 0xff) << 24); }
constexpr Color colorWithOpacity(Color c, double opacity) {
  return colorWithAlpha(c, static_cast<uint32_t>(opacity * 255 + 0.5));
}
// Linear interpolation of each channel, t in 0..1.
Color colorLerp(Color a, Color b, double t);
// sRGB relative luminance, 0..1.
double colorLuminance(Color c);

namespace colors {
constexpr Color transparent = 0x00000000;
constexpr Color black = 0xff000000;
constexpr Color white = 0xffffffff;
}  // namespace colors

}  // namespace tk
