/*
 * Works out colours on the CPU in 0..255 channel space: blending, luminance, and 4x5 filter
 * matrices that are built, chained and run over single colours or whole pixel buffers. Both ways
 * of running a filter go through applyRgba, which expects unpremultiplied channels in R, G, B, A
 * order, so the pixel version converts on the way in and out. Results stay in double until the
 * last step and are rounded once.
 */
#include <algorithm>
#include <cmath>

#include "toolkit/painting/color.h"
#include "toolkit/painting/color_filter.h"

namespace tk {

Color colorLerp(Color a, Color b, double t) {
  // The channels are unsigned, so the difference is taken in double: going from 200 to 100 would
  // otherwise wrap. The clamp keeps a t outside 0..1 from spilling into a neighbouring channel.
  // Mixing 0 and 255 at 0.5 gives 127.5, stored as 128.
  auto mix = [t](uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(std::clamp(std::lround(x + (double(y) - double(x)) * t), 0L, 255L));
  };
  return colorFromARGB(mix(colorAlpha(a), colorAlpha(b)), mix(colorRed(a), colorRed(b)),
                       mix(colorGreen(a), colorGreen(b)), mix(colorBlue(a), colorBlue(b)));
}

double colorLuminance(Color c) {
  // Undoes the sRGB transfer curve before weighting, since the weights hold for linear light.
  // Alpha plays no part in the result.
  auto linear = [](uint32_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colorRed(c)) + 0.7152 * linear(colorGreen(c)) + 0.0722 * linear(colorBlue(c));
}

ColorFilter ColorFilter::tint(Color c) {
  // The colour sits in the offset column, so the source's RGB is ignored. Alpha is multiplied
  // instead: a tint of 0x80ff0000 over a pixel of alpha 200 gives red 255 and alpha 200 * 128 /
  // 255, about 100.
  return matrix({0,
                 0,
                 0,
                 0,
                 double(colorRed(c)),  //
                 0,
                 0,
                 0,
                 0,
                 double(colorGreen(c)),  //
                 0,
                 0,
                 0,
                 0,
                 double(colorBlue(c)),  //
                 0,
                 0,
                 0,
                 colorOpacity(c),
                 0});
}

ColorFilter ColorFilter::greyscale() {
  // The weights add up to 1, so white stays white. They act on the encoded channels, without
  // colorLuminance's linear step: pure green becomes 182.
  return matrix({0.2126, 0.7152, 0.0722, 0, 0,  //
                 0.2126, 0.7152, 0.0722, 0, 0,  //
                 0.2126, 0.7152, 0.0722, 0, 0,  //
                 0,      0,      0,      1, 0});
}

namespace {

void applyRgba(const std::array<double, 20>& m, const double in[4], double out[4]) {
  for (int i = 0; i < 4; ++i) {
    const double* row = &m[i * 5];
    const double v = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3] * in[3] + row[4];
    // Clamping here is what lets callers round and pack a channel into 8 bits without overflow.
    // out must not alias in, as later rows still read every input.
    out[i] = std::clamp(v, 0.0, 255.0);
  }
}

}  // namespace

Color ColorFilter::apply(Color c) const {
  const double in[4] = {double(colorRed(c)), double(colorGreen(c)), double(colorBlue(c)), double(colorAlpha(c))};
  double out[4];
  applyRgba(m, in, out);
  auto q = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
  return colorFromARGB(q(out[3]), q(out[0]), q(out[1]), q(out[2]));
}

void ColorFilter::applyPremultiplied(uint8_t* data, int width, int height, int stride) const {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // A fully transparent pixel enters as black with alpha 0, which avoids dividing by zero. It
      // still goes through the matrix, because an offset in the alpha row can make it visible.
      double in[4] = {0, 0, 0, double(a)};
      if (a != 0) {
        // Unpremultiply so that the matrix sees the colour as authored.
        in[0] = ((p >> 16) & 0xff) * 255.0 / a;
        in[1] = ((p >> 8) & 0xff) * 255.0 / a;
        in[2] = (p & 0xff) * 255.0 / a;
      }
      double out[4];
      applyRgba(m, in, out);
      // Premultiplies again with the filtered alpha, not the old one. As v is at most 255, no
      // colour channel can exceed the new alpha, which premultiplied ARGB32 requires. With the
      // identity matrix, red 64 at alpha 128 becomes 127.5 and returns to 64.
      const double k = out[3] / 255.0;
      auto q = [k](double v) { return static_cast<uint32_t>(std::lround(v * k)); };
      row[x] = (static_cast<uint32_t>(std::lround(out[3])) << 24) | (q(out[0]) << 16) | (q(out[1]) << 8) | q(out[2]);
    }
  }
}

ColorFilter ColorFilter::compose(const ColorFilter& inner) const {
  // out = M * (I * x + i) + m  with 4x4 parts and offset columns.
  ColorFilter r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[i * 5 + k] * inner.m[k * 5 + j];
      r.m[i * 5 + j] = s;
    }
    // The inner offset passes through this matrix before this offset is added: if inner adds 20 to
    // red and this filter halves red and adds 10, the combined offset is 0.5 * 20 + 10 = 20.
    double off = m[i * 5 + 4];
    for (int k = 0; k < 4; ++k) off += m[i * 5 + k] * inner.m[k * 5 + 4];
    r.m[i * 5 + 4] = off;
  }
  return r;
}

}  // namespace tk
