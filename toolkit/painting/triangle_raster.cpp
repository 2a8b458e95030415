#include "toolkit/painting/triangle_raster.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tk::raster {
namespace {

constexpr int kSubBits = 8;  // sub-pixel precision of vertex positions
constexpr int64_t kOne = int64_t{1} << kSubBits;
constexpr int64_t kHalf = kOne / 2;
// Far enough for any surface, near enough that edge products fit in 64 bits.
constexpr double kFar = 1 << 20;

inline uint32_t div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

inline uint32_t srcOver(uint32_t src, uint32_t dst) {
  const uint32_t inv = 255 - (src >> 24);
  if (inv == 0) return src;
  // Two channels at a time: (dst & 0x00ff00ff) and ((dst >> 8) & 0x00ff00ff).
  uint32_t rb = (dst & 0x00ff00ffu) * inv + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((dst >> 8) & 0x00ff00ffu) * inv + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return src + (rb | ag);
}

inline uint32_t modulate(uint32_t a, uint32_t b) {
  return (div255((a >> 24) * (b >> 24)) << 24) | (div255(((a >> 16) & 0xff) * ((b >> 16) & 0xff)) << 16) |
         (div255(((a >> 8) & 0xff) * ((b >> 8) & 0xff)) << 8) | div255((a & 0xff) * (b & 0xff));
}

#if defined(__SSE2__)
// Four pixels at a time, with the very arithmetic of srcOver() and modulate()
// in 16-bit lanes, so a pixel comes out the same whichever path drew it.
inline __m128i div255x8(__m128i v) {
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

inline __m128i srcOver4(__m128i src, __m128i dst) {
  const __m128i alpha = _mm_srli_epi32(src, 24);
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
  const __m128i low = _mm_set1_epi32(0x00ff00ff);
  const __m128i rb = div255x8(_mm_mullo_epi16(_mm_and_si128(dst, low), inv));
  const __m128i ag = div255x8(_mm_mullo_epi16(_mm_srli_epi16(dst, 8), inv));
  return _mm_add_epi8(src, _mm_or_si128(rb, _mm_slli_epi16(ag, 8)));
}

inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Two pixels in 16-bit lanes.
inline __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i widenHigh(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// modulate() of four pixels by one colour given widened (tint in both halves).
inline __m128i modulate4(__m128i tint, __m128i pixels) {
  return _mm_packus_epi16(div255x8(_mm_mullo_epi16(widen(pixels), tint)),
                          div255x8(_mm_mullo_epi16(widenHigh(pixels), tint)));
}

// modulate() then srcOver() of one pixel, tint widened.
inline uint32_t modulateOver(__m128i tint, uint32_t texel, uint32_t dst) {
  const __m128i m = div255x8(_mm_mullo_epi16(widen(_mm_cvtsi32_si128(static_cast<int>(texel))), tint));
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflelo_epi16(m, _MM_SHUFFLE(3, 3, 3, 3)));
  const __m128i d = div255x8(_mm_mullo_epi16(widen(_mm_cvtsi32_si128(static_cast<int>(dst))), inv));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(m, d), d)));
}
#endif

// A translucent colour over a stretch of pixels.
void blendSolid(uint32_t* row, int n, uint32_t src) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i s = _mm_set1_epi32(static_cast<int>(src));
  for (; i + 4 <= n; i += 4) store4(row + i, srcOver4(s, load4(row + i)));
#endif
  for (; i < n; ++i) row[i] = srcOver(src, row[i]);
}

// Rounds to the sub-pixel grid, halves away from zero (cheaper than llround).
inline int64_t toFixed(float v) {
  const double f = static_cast<double>(v) * kOne;
  return static_cast<int64_t>(f + (f >= 0 ? 0.5 : -0.5));
}

struct Fixed {
  int64_t x, y;
};

// An edge a -> b: inside where value >= 0 (after the fill-rule bias).
struct Edge {
  int64_t stepX, stepY;  // change per pixel to the right / down
  int64_t origin;        // value at the centre of pixel (0, 0), bias included

  Edge(Fixed a, Fixed b) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    // Top edges (horizontal, inside below) and left edges (inside to the
    // right) own the pixels whose centre lies exactly on them.
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    stepX = -dy * kOne;
    stepY = dx * kOne;
    origin = dx * (kHalf - a.y) - dy * (kHalf - a.x) - (topLeft ? 0 : 1);
  }
  int64_t at(int64_t x, int64_t y) const { return origin + stepX * x + stepY * y; }
};

// floor(n / d) and its remainder in [0, d), for d > 0: estimated in floating
// point, settled exactly (the estimate is off by a unit or two at most, as
// |n| < 2^60 and d >= kOne).
struct DivMod {
  int64_t quotient, remainder;
};
inline DivMod floorDivMod(int64_t n, int64_t d, double inverse) {
  int64_t q = static_cast<int64_t>(static_cast<double>(n) * inverse);
  int64_t r = n - q * d;
  // One step either way without a branch (the usual case), then the rest.
  const int64_t below = r < 0, above = r >= d;
  q += above - below;
  r += (below - above) * d;
  for (; r < 0; r += d) --q;
  for (; r >= d; r -= d) ++q;
  return {q, r};
}

// floor((n + step * k) / d) at row k = 0, 1, 2, ...: a quotient and remainder
// stepped with additions only, so the fill rule holds exactly on every row.
class Walker {
 public:
  static Walker constant(int64_t value) {
    Walker w;
    w.quotient_ = value;
    return w;
  }
  Walker() = default;
  Walker(int64_t n, int64_t step, int64_t d) : divisor_(d) {
    const double inverse = 1.0 / static_cast<double>(d);
    const DivMod start = floorDivMod(n, d, inverse), perRow = floorDivMod(step, d, inverse);
    quotient_ = start.quotient;
    remainder_ = start.remainder;
    stepQuotient_ = perRow.quotient;
    stepRemainder_ = perRow.remainder;
  }
  int64_t value() const { return quotient_; }
  void next() {
    quotient_ += stepQuotient_;
    remainder_ += stepRemainder_;
    const bool carry = remainder_ >= divisor_;
    quotient_ += carry;
    remainder_ -= carry ? divisor_ : 0;
  }

 private:
  int64_t quotient_ = 0, remainder_ = 0, divisor_ = 1, stepQuotient_ = 0, stepRemainder_ = 0;
};

struct Rgba {
  float a, r, g, b;
};

inline Rgba unpack(uint32_t c) {
  return {float(c >> 24), float((c >> 16) & 0xff), float((c >> 8) & 0xff), float(c & 0xff)};
}

inline uint32_t pack(float a, float r, float g, float b) {
  auto ch = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
  const uint32_t A = ch(a);
  // Premultiplied: no colour channel above alpha.
  return (A << 24) | (std::min(ch(r), A) << 16) | (std::min(ch(g), A) << 8) | std::min(ch(b), A);
}

inline uint32_t texel(const Texture& t, int x, int y) {
  x = std::clamp(x, 0, t.width - 1);
  y = std::clamp(y, 0, t.height - 1);
  return t.pixels[static_cast<size_t>(y) * t.stride + x];
}

uint32_t sampleBilinear(const Texture& t, float u, float v) {
  const float fu = u - 0.5f, fv = v - 0.5f;
  const float x0 = std::floor(fu), y0 = std::floor(fv);
  const float wx = fu - x0, wy = fv - y0;
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  const Rgba c00 = unpack(texel(t, ix, iy)), c10 = unpack(texel(t, ix + 1, iy));
  const Rgba c01 = unpack(texel(t, ix, iy + 1)), c11 = unpack(texel(t, ix + 1, iy + 1));
  auto mix = [&](float Rgba::*ch) {
    const float top = c00.*ch + (c10.*ch - c00.*ch) * wx;
    const float bottom = c01.*ch + (c11.*ch - c01.*ch) * wx;
    return top + (bottom - top) * wy;
  };
  return pack(mix(&Rgba::a), mix(&Rgba::r), mix(&Rgba::g), mix(&Rgba::b));
}

// An attribute of one triangle as a plane over pixel centres, taken from the
// triangle's own corner pixel (ox, oy) so that it keeps its precision far
// from the target's origin.
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double at(int64_t x, int64_t y) const { return base + dx * static_cast<double>(x) + dy * static_cast<double>(y); }
};

// Fixed point of the stepped attributes: colour channels in 16.16, texel
// coordinates in 40.24 (starts clamped far outside any texture).
constexpr int kColorBits = 16;
constexpr int kTexelBits = 24;
inline int64_t texelFixed(double v) {
  return static_cast<int64_t>(std::clamp(v, -268435456.0, 268435456.0) * (int64_t{1} << kTexelBits));
}

// The interpolated premultiplied colour along a stretch, one pixel at a time,
// rounded, clamped and kept at or below its alpha as pack() does.
#if defined(__SSE2__)
class Shade {
 public:
  // value/step in lanes b, g, r, a; the value already holds the rounding half.
  Shade(__m128i value, __m128i step) : value_(value), step_(step) {}
  uint32_t pixel() const {
    __m128i h = _mm_packs_epi32(_mm_srai_epi32(value_, kColorBits), _mm_setzero_si128());
    h = _mm_min_epi16(h, _mm_shufflelo_epi16(h, _MM_SHUFFLE(3, 3, 3, 3)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
  }
  void next() { value_ = _mm_add_epi32(value_, step_); }
  // srcOver(pixel(), dst), without leaving the 16-bit lanes.
  uint32_t over(uint32_t dst) const {
    __m128i h = _mm_packs_epi32(_mm_srai_epi32(value_, kColorBits), _mm_setzero_si128());
    h = _mm_min_epi16(h, _mm_shufflelo_epi16(h, _MM_SHUFFLE(3, 3, 3, 3)));
    h = _mm_max_epi16(_mm_min_epi16(h, _mm_set1_epi16(255)), _mm_setzero_si128());
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflelo_epi16(h, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128i d = div255x8(_mm_mullo_epi16(widen(_mm_cvtsi32_si128(static_cast<int>(dst))), inv));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(h, d), d)));
  }
  // The next four pixels.
  __m128i pixels4() {
    const __m128i v0 = value_, v1 = _mm_add_epi32(v0, step_), v2 = _mm_add_epi32(v1, step_),
                  v3 = _mm_add_epi32(v2, step_);
    value_ = _mm_add_epi32(v3, step_);
    __m128i lo = _mm_packs_epi32(_mm_srai_epi32(v0, kColorBits), _mm_srai_epi32(v1, kColorBits));
    __m128i hi = _mm_packs_epi32(_mm_srai_epi32(v2, kColorBits), _mm_srai_epi32(v3, kColorBits));
    const auto alphas = [](__m128i h) {
      return _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    };
    lo = _mm_min_epi16(lo, alphas(lo));
    hi = _mm_min_epi16(hi, alphas(hi));
    return _mm_packus_epi16(lo, hi);
  }

 private:
  __m128i value_, step_;
};
#else
class Shade {
 public:
  Shade(const int32_t value[4], const int32_t step[4]) {
    std::copy(value, value + 4, value_);
    std::copy(step, step + 4, step_);
  }
  uint32_t pixel() const {
    const auto ch = [&](int i) { return static_cast<uint32_t>(std::clamp(value_[i] >> kColorBits, 0, 255)); };
    const uint32_t a = ch(3);
    return (a << 24) | (std::min(ch(2), a) << 16) | (std::min(ch(1), a) << 8) | std::min(ch(0), a);
  }
  void next() {
    for (int i = 0; i < 4; ++i) value_[i] = static_cast<int32_t>(static_cast<uint32_t>(value_[i]) + step_[i]);
  }
  uint32_t over(uint32_t dst) const { return srcOver(pixel(), dst); }

 private:
  int32_t value_[4], step_[4];
};
#endif

// The four colour planes of a triangle in lanes b, g, r, a, in the fixed
// point of Shade with the rounding half in the base. A stretch's first value
// is the base stepped in whole integers to its pixel, so a pixel's colour
// does not depend on where its stretch began (clip boxes leave no seams).
// The sums wrap at 32 bits: exact wherever the true value fits, as it does
// at every pixel inside.
class ColorPlanes {
 public:
  ColorPlanes() = default;
  ColorPlanes(const Plane planes[4]) {
    const auto fixed = [](double v) {
      const double f = std::clamp(v * (1 << kColorBits), -4.0e18, 4.0e18);
#if defined(__SSE2__) && defined(__x86_64__)
      return static_cast<uint32_t>(_mm_cvtsd_si64(_mm_set_sd(f)));  // to nearest, without a branch
#else
      return static_cast<uint32_t>(std::llround(f));
#endif
    };
    uint32_t base[4], perRow[4], perPixel[4];
    for (int i = 0; i < 4; ++i) {
      base[i] = fixed(planes[i].base + 0.5);
      perRow[i] = fixed(planes[i].dy);
      perPixel[i] = fixed(planes[i].dx);
    }
#if defined(__SSE2__)
    // Built in registers: a vector read of scalar stores would stall.
    const auto lanes = [](const uint32_t* v) {
      return _mm_set_epi32(static_cast<int>(v[3]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                           static_cast<int>(v[0]));
    };
    base_ = lanes(base);
    perRow_ = lanes(perRow);
    perPixel_ = lanes(perPixel);
#else
    std::copy(base, base + 4, base_);
    std::copy(perRow, perRow + 4, perRow_);
    std::copy(perPixel, perPixel + 4, perPixel_);
#endif
  }
  // Pixel (ox + rx, oy + ry) onwards.
  Shade at(int64_t rx, int64_t ry) const {
#if defined(__SSE2__)
    const __m128i v = _mm_add_epi32(_mm_add_epi32(base_, times(perRow_, static_cast<uint32_t>(ry))),
                                    times(perPixel_, static_cast<uint32_t>(rx)));
    return Shade(v, perPixel_);
#else
    const uint32_t x = static_cast<uint32_t>(rx), y = static_cast<uint32_t>(ry);
    int32_t v[4], step[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = static_cast<int32_t>(base_[i] + perRow_[i] * y + perPixel_[i] * x);
      step[i] = static_cast<int32_t>(perPixel_[i]);
    }
    return Shade(v, step);
#endif
  }

 private:
#if defined(__SSE2__)
  // Each lane times k, modulo 2^32.
  static __m128i times(__m128i lanes, uint32_t k) {
    const __m128i f = _mm_set1_epi32(static_cast<int>(k));
    const __m128i even = _mm_mul_epu32(lanes, f), odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), f);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  __m128i base_ = _mm_setzero_si128(), perRow_ = _mm_setzero_si128(), perPixel_ = _mm_setzero_si128();
#else
  uint32_t base_[4] = {}, perRow_[4] = {}, perPixel_[4] = {};
#endif
};

class TriangleDrawer {
 public:
  TriangleDrawer(const Target& target, const Texture* texture, Blend blend)
      : target_(target), texture_(blend == Blend::modulate ? texture : nullptr) {}

  void draw(Box clip, const float* p[3], const uint32_t c[3], const float* uv[3]) {
    Fixed v[3];
    for (int i = 0; i < 3; ++i) {
      if (!(std::abs(p[i][0]) < kFar && std::abs(p[i][1]) < kFar)) return;  // NaN too
      v[i] = {toFixed(p[i][0]), toFixed(p[i][1])};
    }
    int order[3] = {0, 1, 2};
    int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
    if (area == 0) return;
    if (area < 0) {
      std::swap(order[1], order[2]);
      std::swap(v[1], v[2]);
      area = -area;
    }
    // Edge k is opposite vertex k, so its value over area is vertex k's weight.
    const Edge e[3] = {Edge(v[1], v[2]), Edge(v[2], v[0]), Edge(v[0], v[1])};

    const int64_t minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
    const int64_t minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
    // Pixels whose centre may lie inside.
    auto firstPixel = [](int64_t f) { return static_cast<int>((f - kHalf + kOne - 1) >> kSubBits); };
    auto lastPixel = [](int64_t f) { return static_cast<int>((f - kHalf) >> kSubBits); };
    const int ox = firstPixel(minX), oy = firstPixel(minY);
    Box box{std::max(clip.x0, ox), std::max(clip.y0, oy), std::min(clip.x1, lastPixel(maxX) + 1),
            std::min(clip.y1, lastPixel(maxY) + 1)};
    if (box.empty()) return;
    ox_ = ox;
    oy_ = oy;

    if (texture_ == nullptr && c[order[0]] == c[order[1]] && c[order[0]] == c[order[2]]) {
      const uint32_t solid = c[order[0]];
      if ((solid >> 24) == 255) {
        rows(e, box, [&](uint32_t* row, int x0, int x1, int) { std::fill(row + x0, row + x1, solid); });
      } else if ((solid >> 24) != 0) {
        rows(e, box, [&](uint32_t* row, int x0, int x1, int) { blendSolid(row + x0, x1 - x0, solid); });
      }
      return;
    }

    // Weight planes of vertices 1 and 2 (vertex 0 takes the rest) from the
    // exact edge values at the corner pixel.
    const double inverse = 1.0 / static_cast<double>(area);
    const auto weight = [&](const Edge& edge) {
      return Plane{static_cast<double>(edge.at(ox, oy)) * inverse, static_cast<double>(edge.stepX) * inverse,
                   static_cast<double>(edge.stepY) * inverse};
    };
    const Plane w1 = weight(e[1]), w2 = weight(e[2]);
    const auto plane = [&](double a0, double a1, double a2) {
      return Plane{a0 + (a1 - a0) * w1.base + (a2 - a0) * w2.base, (a1 - a0) * w1.dx + (a2 - a0) * w2.dx,
                   (a1 - a0) * w1.dy + (a2 - a0) * w2.dy};
    };
    const uint32_t c0 = c[order[0]], c1 = c[order[1]], c2 = c[order[2]];
    const bool tinted = c0 == c1 && c0 == c2;  // textured, one colour
    if (!tinted) {
      // Lanes b, g, r, a, as the pixel's bytes lie.
      Plane planes[4];
      for (int lane = 0, shift = 0; lane < 4; ++lane, shift += 8) {
        const auto ch = [&](uint32_t col) { return static_cast<double>((col >> shift) & 0xff); };
        planes[lane] = plane(ch(c0), ch(c1), ch(c2));
      }
      color_ = ColorPlanes(planes);
    }
    if (!texture_) {
      rows(e, box, [&](uint32_t* row, int x0, int x1, int y) { shadeSpan(row, x0, x1, y); });
      return;
    }
    u_ = plane(uv[order[0]][0], uv[order[1]][0], uv[order[2]][0]);
    v_ = plane(uv[order[0]][1], uv[order[1]][1], uv[order[2]][1]);
    // Nearest texels by stepped coordinates unless the mapping is too steep
    // for them to stay in range along a row.
    constexpr double kSteep = 1 << 16;
    if (texture_->sampling == Sampling::nearest && std::abs(u_.dx) < kSteep && std::abs(v_.dx) < kSteep) {
      uStep_ = texelFixed(u_.dx);
      vStep_ = texelFixed(v_.dx);
      if (tinted) {
        if (c0 != 0) rows(e, box, [&](uint32_t* row, int x0, int x1, int y) { tintedSpan(row, x0, x1, y, c0); });
      } else {
        rows(e, box, [&](uint32_t* row, int x0, int x1, int y) {
          // The shade steps with every pixel, drawn or not.
          Shade shade = shadeAt(x0, y);
          int at = x0;
          nearestSpan(row, x0, x1, y, [&](int x, uint32_t texel, uint32_t dst) {
            for (; at < x; ++at) shade.next();
            return srcOver(modulate(shade.pixel(), texel), dst);
          });
        });
      }
      return;
    }
    rows(e, box, [&](uint32_t* row, int x0, int x1, int y) {
      // Texels from each pixel's own coordinates, wherever its stretch began.
      const int64_t ry = y - oy_;
      for (int x = x0; x < x1; ++x) {
        const int64_t rx = x - ox_;
        // Far outside the texture is as good as just outside (clamped alike).
        // (fmin and fmax also take a NaN coordinate to the border).
        const double u = std::fmin(std::fmax(u_.at(rx, ry), -2.0), texture_->width + 2.0);
        const double v = std::fmin(std::fmax(v_.at(rx, ry), -2.0), texture_->height + 2.0);
        uint32_t s = texture_->sampling == Sampling::nearest
                         ? texel(*texture_, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)))
                         : sampleBilinear(*texture_, static_cast<float>(u), static_cast<float>(v));
        if (s == 0) continue;
        if (!tinted) {
          s = modulate(shadeAt(x, y).pixel(), s);
        } else if (c0 != 0xffffffffu) {
          s = modulate(c0, s);
        }
        row[x] = srcOver(s, row[x]);
      }
    });
  }

 private:
  // Calls fill(row, x0, x1, y) for each row's stretch of inside pixels. The
  // stretch is one (the triangle is convex), from the last of the edges that
  // rise along x to the first of those that fall; each is stepped row after
  // row. An edge along x keeps whole rows or none.
  template <class Fill>
  void rows(const Edge e[3], Box box, Fill&& fill) {
    int64_t y0 = box.y0, y1 = box.y1;
    Walker left[2] = {Walker::constant(box.x0), Walker::constant(box.x0)};
    Walker right[2] = {Walker::constant(box.x1), Walker::constant(box.x1)};
    int lefts = 0, rights = 0;
    for (int k = 0; k < 3; ++k) {
      const Edge& edge = e[k];
      if (edge.stepX != 0) continue;
      // Inside on rows where origin + stepY * y >= 0.
      const double inverse = 1.0 / static_cast<double>(std::abs(edge.stepY));
      if (edge.stepY > 0) {
        y0 = std::max(y0, floorDivMod(edge.stepY - 1 - edge.origin, edge.stepY, inverse).quotient);
      } else {
        y1 = std::min(y1, floorDivMod(edge.origin, -edge.stepY, inverse).quotient + 1);
      }
    }
    if (y0 >= y1) return;
    for (int k = 0; k < 3; ++k) {
      const Edge& edge = e[k];
      const int64_t value = edge.origin + edge.stepY * y0;  // at pixel 0 of the first row
      if (edge.stepX > 0) {
        // First pixel inside: ceil(-value / stepX).
        if (lefts == 2) return;
        left[lefts++] = Walker(edge.stepX - 1 - value, -edge.stepY, edge.stepX);
      } else if (edge.stepX < 0) {
        // First pixel past it: floor(value / -stepX) + 1.
        if (rights == 2) return;
        right[rights++] = Walker(value - edge.stepX, edge.stepY, -edge.stepX);
      }
    }
    uint32_t* row = target_.pixels + static_cast<ptrdiff_t>(y0) * target_.stride;
    for (int64_t y = y0; y < y1; ++y, row += target_.stride) {
      const int64_t x0 = std::max({left[0].value(), left[1].value(), int64_t{box.x0}});
      const int64_t x1 = std::min({right[0].value(), right[1].value(), int64_t{box.x1}});
      if (x0 < x1) fill(row, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y));
      left[0].next();
      left[1].next();
      right[0].next();
      right[1].next();
    }
  }

  Shade shadeAt(int x, int y) const { return color_.at(x - ox_, y - oy_); }

  void shadeSpan(uint32_t* row, int x0, int x1, int y) const {
    Shade shade = shadeAt(x0, y);
    int x = x0;
#if defined(__SSE2__)
    for (; x + 4 <= x1; x += 4) store4(row + x, srcOver4(shade.pixels4(), load4(row + x)));
#endif
    for (; x < x1; ++x, shade.next()) row[x] = shade.over(row[x]);
  }

  // Nearest texels times one colour, source-over. A row that maps one to
  // one onto a texel row inside the texture (as sprites do) is read four
  // texels at a time; fully transparent texels leave the pixels as they were.
  void tintedSpan(uint32_t* row, int x0, int x1, int y, uint32_t tint) const {
#if defined(__SSE2__)
    const Texture& t = *texture_;
    const int64_t rx = x0 - ox_, ry = y - oy_;
    const int64_t u = texelFixed(u_.at(rx, ry)), v = texelFixed(v_.at(rx, ry));
    const __m128i wide = widen(_mm_set1_epi32(static_cast<int>(tint)));
    const int64_t first = u >> kTexelBits;
    if (uStep_ == int64_t{1} << kTexelBits && vStep_ == 0 && first >= 0 && first + (x1 - x0) <= t.width) {
      const int64_t ty = std::clamp<int64_t>(v >> kTexelBits, 0, t.height - 1);
      const uint32_t* texels = t.pixels + static_cast<size_t>(ty) * t.stride + first - x0;
      int x = x0;
      for (; x + 4 <= x1; x += 4) {
        const __m128i t4 = load4(texels + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(t4, _mm_setzero_si128())) == 0xffff) continue;
        const __m128i s4 = tint == 0xffffffffu ? t4 : modulate4(wide, t4);
        store4(row + x, srcOver4(s4, load4(row + x)));
      }
      for (; x < x1; ++x) {
        if (texels[x] != 0) row[x] = modulateOver(wide, texels[x], row[x]);
      }
      return;
    }
    nearestSpan(row, x0, x1, y, [&](int, uint32_t texel, uint32_t dst) { return modulateOver(wide, texel, dst); });
#else
    nearestSpan(row, x0, x1, y,
                [tint](int, uint32_t texel, uint32_t dst) { return srcOver(modulate(tint, texel), dst); });
#endif
  }

  // Nearest texels through over(texel, pixel); fully transparent texels
  // leave the pixel as it was.
  template <class Over>
  void nearestSpan(uint32_t* row, int x0, int x1, int y, Over&& over) const {
    const int64_t rx = x0 - ox_, ry = y - oy_;
    int64_t u = texelFixed(u_.at(rx, ry)), v = texelFixed(v_.at(rx, ry));
    const Texture& t = *texture_;
    for (int x = x0; x < x1; ++x, u += uStep_, v += vStep_) {
      const int tx = static_cast<int>(std::clamp<int64_t>(u >> kTexelBits, 0, t.width - 1));
      const int ty = static_cast<int>(std::clamp<int64_t>(v >> kTexelBits, 0, t.height - 1));
      const uint32_t texel = t.pixels[static_cast<size_t>(ty) * t.stride + tx];
      if (texel != 0) row[x] = over(x, texel, row[x]);
    }
  }

  const Target& target_;
  const Texture* texture_;
  int ox_ = 0, oy_ = 0;
  ColorPlanes color_;
  Plane u_, v_;
  int64_t uStep_ = 0, vStep_ = 0;
};

}  // namespace

void drawTriangles(const Target& target, Box clip, const Mesh& mesh, const Texture* texture, Blend blend) {
  if (blend == Blend::modulate && (texture == nullptr || texture->width <= 0 || texture->height <= 0)) return;
  clip = {std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, target.width),
          std::min(clip.y1, target.height)};
  if (clip.empty()) return;
  TriangleDrawer drawer(target, texture, blend);
  const bool textured = blend == Blend::modulate;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const float* p[3];
    uint32_t c[3];
    const float* uv[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
      const size_t index = mesh.indices[i + k];
      p[k] = &mesh.positions[2 * index];
      c[k] = mesh.colors[index];
      if (textured) uv[k] = &mesh.texCoords[2 * index];
    }
    drawer.draw(clip, p, c, uv);
  }
}

uint32_t premultiply(uint32_t argb, double opacity) {
  const uint32_t a = opacity >= 1
                         ? (argb >> 24)
                         : static_cast<uint32_t>(std::lround(((argb >> 24) & 0xff) * std::clamp(opacity, 0.0, 1.0)));
  return (a << 24) | (div255(((argb >> 16) & 0xff) * a) << 16) | (div255(((argb >> 8) & 0xff) * a) << 8) |
         div255((argb & 0xff) * a);
}

}  // namespace tk::raster
