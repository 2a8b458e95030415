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
  int64_t at(int x, int y) const { return origin + stepX * x + stepY * y; }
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

uint32_t sample(const Texture& t, float u, float v) {
  if (t.sampling == Sampling::nearest)
    return texel(t, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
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

inline uint32_t modulate(uint32_t a, uint32_t b) {
  return (div255((a >> 24) * (b >> 24)) << 24) | (div255(((a >> 16) & 0xff) * ((b >> 16) & 0xff)) << 16) |
         (div255(((a >> 8) & 0xff) * ((b >> 8) & 0xff)) << 8) | div255((a & 0xff) * (b & 0xff));
}

// Attributes of one triangle as planes over pixel centres: value at pixel
// (x, y) = base + dx * x + dy * y.
struct Plane {
  float base = 0, dx = 0, dy = 0;
  float at(int x, int y) const { return base + dx * static_cast<float>(x) + dy * static_cast<float>(y); }
};

// Where the pixel centres of a row lie inside an edge, row after row: the
// first pixel at or past the crossing (an edge rising to the right) or the
// first pixel past it (falling). The crossing is followed in floating point
// and settled by the exact edge values, so the fill rule holds to the last
// pixel.
class Crossing {
 public:
  Crossing() = default;
  Crossing(const Edge& e, int y) : stepX_(e.stepX), stepY_(e.stepY), value_(e.origin + e.stepY * y) {
    if (stepX_ != 0) {
      at_ = -static_cast<double>(value_) / static_cast<double>(stepX_);
      perRow_ = -static_cast<double>(stepY_) / static_cast<double>(stepX_);
    }
  }
  int64_t stepX() const { return stepX_; }
  // The edge's value at pixel 0 of the row.
  int64_t value() const { return value_; }
  void nextRow() {
    value_ += stepY_;
    at_ += perRow_;
  }
  // lo >= 0.
  int firstInside(int lo, int hi) const {
    int x = estimate(lo, hi);
    while (x > lo && value_ + stepX_ * (x - 1) >= 0) --x;
    while (x < hi && value_ + stepX_ * x < 0) ++x;
    return x;
  }
  int firstOutside(int lo, int hi) const {
    int x = estimate(lo, hi);
    while (x > lo && value_ + stepX_ * (x - 1) < 0) --x;
    while (x < hi && value_ + stepX_ * x >= 0) ++x;
    return x;
  }

 private:
  // The pixel after the crossing, within [lo, hi]; the error the rows
  // gather stays far below a pixel, so the settling takes a step or two.
  int estimate(int lo, int hi) const {
    return std::min(static_cast<int>(std::clamp(at_, lo - 1.0, static_cast<double>(hi)) + 1.0), hi);
  }
  int64_t stepX_ = 0, stepY_ = 0, value_ = 0;
  double at_ = 0, perRow_ = 0;
};

// The interpolated colour along a row, one pixel at a time, packed as pack()
// packs it.
#if defined(__SSE2__)
class Steps {
 public:
  Steps(const Plane planes[4], int x, int y)
      : value_(_mm_set_ps(planes[0].at(x, y), planes[1].at(x, y), planes[2].at(x, y), planes[3].at(x, y))),
        step_(_mm_set_ps(planes[0].dx, planes[1].dx, planes[2].dx, planes[3].dx)) {}
  uint32_t pixel() const {
    // Lanes b, g, r, a: rounded, clamped, no colour above alpha.
    __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(value_, _mm_set1_ps(0.5f)), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128i words = _mm_cvttps_epi32(v);
    const __m128i halves = _mm_packs_epi32(words, words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
  }
  void next() { value_ = _mm_add_ps(value_, step_); }

 private:
  __m128 value_, step_;
};
#else
class Steps {
 public:
  Steps(const Plane planes[4], int x, int y) : planes_(planes) {
    for (int i = 0; i < 4; ++i) value_[i] = planes[i].at(x, y);
  }
  uint32_t pixel() const { return pack(value_[0], value_[1], value_[2], value_[3]); }
  void next() {
    for (int i = 0; i < 4; ++i) value_[i] += planes_[i].dx;
  }

 private:
  const Plane* planes_;
  float value_[4];
};
#endif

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
    Box box{std::max({clip.x0, 0, firstPixel(minX)}), std::max({clip.y0, 0, firstPixel(minY)}),
            std::min({clip.x1, target_.width, lastPixel(maxX) + 1}),
            std::min({clip.y1, target_.height, lastPixel(maxY) + 1})};
    if (box.empty()) return;

    const bool flat = texture_ == nullptr && c[order[0]] == c[order[1]] && c[order[0]] == c[order[2]];
    if (flat) {
      solid_ = c[order[0]];
      if ((solid_ >> 24) == 0) return;
    } else {
      const double inv = 1.0 / static_cast<double>(area);
      // Weight planes of vertices 1 and 2; vertex 0 takes the rest.
      const auto weight = [&](const Edge& edge) {
        return Plane{static_cast<float>(edge.origin * inv), static_cast<float>(edge.stepX * inv),
                     static_cast<float>(edge.stepY * inv)};
      };
      const Plane w1 = weight(e[1]), w2 = weight(e[2]);
      const auto plane = [&](float a0, float a1, float a2) {
        return Plane{a0 + (a1 - a0) * w1.base + (a2 - a0) * w2.base, (a1 - a0) * w1.dx + (a2 - a0) * w2.dx,
                     (a1 - a0) * w1.dy + (a2 - a0) * w2.dy};
      };
      const Rgba c0 = unpack(c[order[0]]), c1 = unpack(c[order[1]]), c2 = unpack(c[order[2]]);
      planes_[0] = plane(c0.a, c1.a, c2.a);
      planes_[1] = plane(c0.r, c1.r, c2.r);
      planes_[2] = plane(c0.g, c1.g, c2.g);
      planes_[3] = plane(c0.b, c1.b, c2.b);
      if (texture_) {
        planes_[4] = plane(uv[order[0]][0], uv[order[1]][0], uv[order[2]][0]);
        planes_[5] = plane(uv[order[0]][1], uv[order[1]][1], uv[order[2]][1]);
      }
    }

    // Each row's inside pixels form one stretch (the triangle is convex),
    // bounded by the edges that rise and fall along x; an edge along x keeps
    // the whole row or none of it.
    Crossing crossing[3] = {{e[0], box.y0}, {e[1], box.y0}, {e[2], box.y0}};
    for (int y = box.y0; y < box.y1; ++y) {
      int x0 = box.x0, x1 = box.x1;
      for (Crossing& edge : crossing) {
        if (edge.stepX() > 0) {
          x0 = edge.firstInside(x0, x1);
        } else if (edge.stepX() < 0) {
          x1 = edge.firstOutside(x0, x1);
        } else if (edge.value() < 0) {
          x1 = x0;
        }
        edge.nextRow();
      }
      if (x0 < x1) span(x0, x1, y, flat);
    }
  }

 private:
  void span(int x0, int x1, int y, bool flat) {
    uint32_t* row = target_.pixels + static_cast<size_t>(y) * target_.stride;
    if (flat) {
      if ((solid_ >> 24) == 255) {
        std::fill(row + x0, row + x1, solid_);
      } else {
        for (int x = x0; x < x1; ++x) row[x] = srcOver(solid_, row[x]);
      }
      return;
    }
    Steps colour(planes_, x0, y);
    if (!texture_) {
      for (int x = x0; x < x1; ++x, colour.next()) row[x] = srcOver(colour.pixel(), row[x]);
      return;
    }
    // Texels from each pixel's own coordinates: a nearest sample then does
    // not depend on where a stretch of the row began.
    for (int x = x0; x < x1; ++x, colour.next())
      row[x] = srcOver(modulate(colour.pixel(), sample(*texture_, planes_[4].at(x, y), planes_[5].at(x, y))), row[x]);
  }

  const Target& target_;
  const Texture* texture_;
  uint32_t solid_ = 0;
  Plane planes_[6];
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
  const uint32_t a = static_cast<uint32_t>(std::lround(((argb >> 24) & 0xff) * std::clamp(opacity, 0.0, 1.0)));
  return (a << 24) | (div255(((argb >> 16) & 0xff) * a) << 16) | (div255(((argb >> 8) & 0xff) * a) << 8) |
         div255((argb & 0xff) * a);
}

}  // namespace tk::raster
