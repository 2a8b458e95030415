// The rasteriser against the rules it promises, each pixel checked on its
// own: a pixel is covered when its centre lies inside the triangle, or on an
// edge that is a top or a left edge; colours are the vertices' weights at
// that centre; texels are those under the centre.
#include "toolkit/painting/triangle_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tk::raster {
namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kGround = 0xff204060;

struct Pixels {
  std::vector<uint32_t> data = std::vector<uint32_t>(kW * kH, kGround);
  Target target() { return {data.data(), kW, kW, kH}; }
  uint32_t at(int x, int y) const { return data[y * kW + x]; }
};

// Positions on a 1/16 pixel grid, so that they are exact in any fixed point
// finer than that and the rule can be checked with integers.
struct Tri {
  int x[3], y[3];  // sixteenths of a pixel
};

// Twice the signed area of (a, b, p) in 1/32 pixel units (p is a pixel centre).
int64_t side(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Whether pixel (px, py)'s centre belongs to the triangle.
bool covers(const Tri& t, int px, int py) {
  int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) x[i] = 2 * t.x[i], y[i] = 2 * t.y[i];
  const int64_t cx = 32 * px + 16, cy = 32 * py + 16;
  const int64_t area = side(x[0], y[0], x[1], y[1], x[2], y[2]);
  if (area == 0) return false;
  for (int i = 0; i < 3; ++i) {
    int64_t ax = x[i], ay = y[i], bx = x[(i + 1) % 3], by = y[(i + 1) % 3];
    if (area < 0) std::swap(ax, bx), std::swap(ay, by);  // inside on the positive side
    const int64_t s = side(ax, ay, bx, by, cx, cy);
    if (s < 0) return false;
    // On the edge: only a top edge (horizontal, inside below) or a left edge
    // (inside to its right, going up the screen) keeps the centre.
    const bool top = ay == by && bx > ax, left = by < ay;
    if (s == 0 && !top && !left) return false;
  }
  return true;
}

std::vector<float> positionsOf(const Tri& t) {
  std::vector<float> p;
  for (int i = 0; i < 3; ++i) p.push_back(t.x[i] / 16.0f), p.push_back(t.y[i] / 16.0f);
  return p;
}

uint32_t srcOverRef(uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff, sa = s >> 24;
    out |= static_cast<uint32_t>(sc + dc * (255 - sa) / 255 + 0.5) << shift;
  }
  return out;
}

int channelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return d;
}

Tri randomTri(std::mt19937& random, int kind) {
  std::uniform_int_distribution<int> anywhere(-8 * 16, (kW + 8) * 16), nudge(-24, 24), step(-3, 3);
  Tri t{};
  const int cx = anywhere(random), cy = anywhere(random);
  for (int i = 0; i < 3; ++i) {
    switch (kind) {
      case 0:  // anywhere, corners often past the target's edges
        t.x[i] = anywhere(random), t.y[i] = anywhere(random);
        break;
      case 1:  // smaller than a pixel or two
        t.x[i] = cx + nudge(random), t.y[i] = cy + nudge(random);
        break;
      case 2:  // slivers as line fringes make them: long, thin, at any angle
        t.x[i] = cx + (i == 1 ? 40 * 16 : 0) + nudge(random),
        t.y[i] = cy + (i == 1 ? step(random) * 16 : 0) + nudge(random) / 4;
        break;
      default:  // corners on whole and half pixels: centres fall on edges
        t.x[i] = 8 * (anywhere(random) / 8), t.y[i] = 8 * (anywhere(random) / 8);
        break;
    }
  }
  return t;
}

TEST(TriangleRaster, CoversExactlyThePixelCentresInsideOrOnTopLeftEdges) {
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {{"anywhere", 0}, {"sub-pixel", 1}, {"slivers", 2}, {"corners on the pixel grid", 3}};
  std::mt19937 random(11);
  const uint32_t ink = 0xffff8000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 300; ++round) {
      const Tri t = randomTri(random, c.kind);
      // A clip box of its own, at times reaching past the target.
      std::uniform_int_distribution<int> cx(-4, kW), cy(-4, kH);
      const int x0 = cx(random), y0 = cy(random);
      const Box clip = round % 3 == 0 ? Box{-10, -10, kW + 10, kH + 10} : Box{x0, y0, x0 + 30, y0 + 20};
      Pixels px;
      const std::vector<float> pos = positionsOf(t);
      const std::vector<uint32_t> colors(3, ink);
      const std::vector<uint16_t> idx = {0, 1, 2};
      drawTriangles(px.target(), clip, {pos, colors, {}, idx}, nullptr, Blend::colors);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const bool inClip = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
          const bool expected = inClip && covers(t, x, y);
          ASSERT_EQ(px.at(x, y) == ink, expected)
              << "round " << round << " pixel " << x << "," << y << " corners (" << t.x[0] << "," << t.y[0] << ") ("
              << t.x[1] << "," << t.y[1] << ") (" << t.x[2] << "," << t.y[2] << ") /16";
        }
      }
    }
  }
}

TEST(TriangleRaster, JitteredGridBlendsEveryPixelOnceWithoutSeams) {
  // A grid of quads with inner corners moved at random, two triangles each,
  // in one translucent colour: inside the grid every pixel is blended once.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> jitter(-28, 28);  // keeps every quad convex
  constexpr int kCells = 6, kCell = 8 * 16;            // 8 pixels a cell, grid from (4, 2)
  std::vector<float> pos;
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const bool border = i == 0 || j == 0 || i == kCells || j == kCells;
      pos.push_back((4 * 16 + i * kCell + (border ? 0 : jitter(random))) / 16.0f);
      pos.push_back((2 * 16 + j * kCell + (border ? 0 : jitter(random))) / 16.0f);
    }
  }
  std::vector<uint16_t> idx;
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      const uint16_t a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
      if ((i + j) % 2) {
        idx.insert(idx.end(), {a, b, d, a, d, c});
      } else {
        idx.insert(idx.end(), {a, b, c, b, d, c});
      }
    }
  }
  const uint32_t half = 0x80400000;  // premultiplied half red
  const std::vector<uint32_t> colors(pos.size() / 2, half);
  Pixels px;
  drawTriangles(px.target(), {0, 0, kW, kH}, {pos, colors, {}, idx}, nullptr, Blend::colors);
  const uint32_t once = srcOverRef(half, kGround);
  const int gridEnd = 4 + kCells * 8;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 4 && x < gridEnd && y >= 2 && y < 2 + kCells * 8;
      ASSERT_LE(channelDistance(px.at(x, y), inside ? once : kGround), 1) << "pixel " << x << "," << y;
    }
  }
}

// The vertex colours' weights at a pixel centre.
uint32_t interpolated(const Tri& t, const uint32_t colors[3], int px, int py) {
  const double cx = px + 0.5, cy = py + 0.5;
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) x[i] = t.x[i] / 16.0, y[i] = t.y[i] / 16.0;
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  const double w1 = ((cx - x[0]) * (y[2] - y[0]) - (cy - y[0]) * (x[2] - x[0])) / area;
  const double w2 = ((x[1] - x[0]) * (cy - y[0]) - (y[1] - y[0]) * (cx - x[0])) / area;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto ch = [&](int i) { return static_cast<double>((colors[i] >> shift) & 0xff); };
    const double v = ch(0) + (ch(1) - ch(0)) * w1 + (ch(2) - ch(0)) * w2;
    out |= static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)) << shift;
  }
  return out;
}

TEST(TriangleRaster, ColoursAreTheVertexWeightsWhereverAStretchBegins) {
  // Premultiplied corners; each triangle is drawn whole and again through
  // clip boxes that cut its rows at varying places, and must come out alike.
  std::mt19937 random(3);
  const uint32_t colors[3] = {0xffff0000, 0x80008000, 0x40102030};
  for (int round = 0; round < 200; ++round) {
    const Tri t = randomTri(random, round % 2 == 0 ? 0 : 2);
    const std::vector<float> pos = positionsOf(t);
    const std::vector<uint32_t> cs(colors, colors + 3);
    const std::vector<uint16_t> idx = {0, 1, 2};
    Pixels whole, pieces;
    drawTriangles(whole.target(), {0, 0, kW, kH}, {pos, cs, {}, idx}, nullptr, Blend::colors);
    for (int x0 = 0; x0 < kW;) {
      const int x1 = std::min(kW, x0 + 1 + static_cast<int>(random() % 7));
      drawTriangles(pieces.target(), {x0, 0, x1, kH}, {pos, cs, {}, idx}, nullptr, Blend::colors);
      x0 = x1;
    }
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(whole.at(x, y), pieces.at(x, y)) << "round " << round << " pixel " << x << "," << y;
        if (!covers(t, x, y)) continue;
        const uint32_t expected = srcOverRef(interpolated(t, colors, x, y), kGround);
        ASSERT_LE(channelDistance(whole.at(x, y), expected), 2)
            << "round " << round << " pixel " << x << "," << y << " got " << std::hex << whole.at(x, y) << " expected "
            << expected;
      }
    }
  }
}

TEST(TriangleRaster, SpritesTakeTheTexelUnderEachCentreTintedAndClamped) {
  // An 8 x 6 texture with transparent texels, mapped one to one onto quads
  // that lie inside it, reach past its edges (clamped texels) or are shifted
  // by whole pixels, with a plain white and a coloured tint.
  constexpr int kTw = 8, kTh = 6;
  std::vector<uint32_t> texels(kTw * kTh);
  for (int i = 0; i < kTw * kTh; ++i) texels[i] = i % 3 == 0 ? 0 : (0xff000000u | (i * 0x050a0f));
  const Texture texture{texels.data(), kTw, kTw, kTh, Sampling::nearest};
  struct Case {
    const char* name;
    float dx, dy;  // target minus texture position, in pixels
    float u0, v0, u1, v1;
    uint32_t tint;
  };
  const Case cases[] = {
      {"inside, white", 10, 7, 0, 0, 8, 6, 0xffffffff},
      {"inside, tinted", 3, 20, 1, 1, 7, 5, 0x80402010},
      {"past the edges", 20, 20, -3, -2, 11, 9, 0xffffffff},
      {"wide rows, tinted", 0, 30, 0, 0, 8, 2, 0xc0a08060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float l = c.u0 + c.dx, t = c.v0 + c.dy, r = c.u1 + c.dx, b = c.v1 + c.dy;
    const std::vector<float> pos = {l, t, r, t, r, b, l, b};
    const std::vector<float> uv = {c.u0, c.v0, c.u1, c.v0, c.u1, c.v1, c.u0, c.v1};
    const std::vector<uint32_t> colors(4, c.tint);
    const std::vector<uint16_t> idx = {0, 1, 2, 0, 2, 3};
    Pixels px;
    drawTriangles(px.target(), {0, 0, kW, kH}, {pos, colors, uv, idx}, &texture, Blend::modulate);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x + 0.5 > l && x + 0.5 < r && y + 0.5 > t && y + 0.5 < b;
        uint32_t expected = kGround;
        if (inside) {
          const int tx = std::clamp(static_cast<int>(std::floor(x + 0.5 - c.dx)), 0, kTw - 1);
          const int ty = std::clamp(static_cast<int>(std::floor(y + 0.5 - c.dy)), 0, kTh - 1);
          const uint32_t texel = texels[ty * kTw + tx];
          uint32_t tinted = 0;
          for (int shift = 0; shift < 32; shift += 8)
            tinted |= static_cast<uint32_t>(((texel >> shift) & 0xff) * ((c.tint >> shift) & 0xff) / 255.0 + 0.5)
                      << shift;
          expected = srcOverRef(tinted, kGround);
        }
        ASSERT_LE(channelDistance(px.at(x, y), expected), 1)
            << "pixel " << x << "," << y << " got " << std::hex << px.at(x, y) << " expected " << expected;
      }
    }
  }
}

}  // namespace
}  // namespace tk::raster
