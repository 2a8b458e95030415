/*
 * Checks how Canvas::drawVertices fills, colours and composites triangle meshes, by drawing small
 * meshes on in-memory surfaces and reading pixels back through colorNear and alphaAt. Coverage is
 * tested against a half-open pixel-centre rule and against Cairo's own fills of the same
 * triangles. Later tests cover colour interpolation, texture tinting, clips, layers and colour
 * filters, and finally the meshes and draws that must throw. BlendMode::dst makes the vertex
 * colours the result, while modulate multiplies them with the paint's shader.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/toolkit/painting/pixels.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/vertices.h"

namespace tk {
namespace {

using testing::colorNear;

constexpr int kSize = 48;

Surface whiteSurface() {
  Surface s = Surface::make(kSize, kSize);
  s.clear(colors::white);
  return s;
}

// A rectangle cut into triangles that all meet at inner points: a fan around
// two off-grid points, so edges cross pixels at every angle.
Vertices cutRectangle(float l, float t, float r, float b, Color color) {
  // Vertices 0 to 3 are the corners, clockwise from the top left; 4 and 5 are the inner points.
  // All six triangles use at least one inner point, and the edge between 4 and 5 is shared by two
  // of them.
  const std::vector<float> pos = {
      l, t, r, t, r, b, l, b, l + (r - l) * 0.37f, t + (b - t) * 0.61f, l + (r - l) * 0.71f, t + (b - t) * 0.29f};
  const std::vector<uint16_t> idx = {0, 1, 5, 1, 2, 5, 2, 4, 5, 2, 3, 4, 3, 0, 4, 0, 5, 4};
  return Vertices(pos, std::vector<Color>(6, color), {}, idx);
}

// Pixels whose centre lies inside [l, r) x [t, b).
bool centreInside(int x, int y, double l, double t, double r, double b) {
  // Half-open, so a centre on the left or top edge counts and one on the right or bottom edge does
  // not. With l = 4.2, column 4 (centre 4.5) is in and column 3 (centre 3.5) is out.
  return x + 0.5 >= l && x + 0.5 < r && y + 0.5 >= t && y + 0.5 < b;
}

TEST(Vertices, SharedEdgesBlendEveryPixelOnceWithoutSeams) {
  struct Case {
    const char* name;
    Matrix transform;
  };
  // The translation moves the left edge to about 4.2 + 0.3 = 4.5, practically onto the centres of
  // column 4, where the edge rule matters.
  const Case cases[] = {{"identity", Matrix::identity()},
                        {"fractional translation", Matrix::translation(0.3, 0.45)},
                        {"scale", Matrix::scaling(1.5, 1.25)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface s = whiteSurface();
    {
      Canvas canvas(s);
      canvas.transform(c.transform);
      canvas.drawVertices(cutRectangle(4.2f, 5.7f, 30.6f, 27.1f, colorWithAlpha(0x0000ff, 128)), BlendMode::dst,
                          Paint{});
    }
    // Two mapped corners describe the result only because these transforms keep the rectangle
    // upright; a rotation would need another inside test.
    const Offset tl = c.transform.mapPoint({4.2f, 5.7f}), br = c.transform.mapPoint({30.6f, 27.1f});
    // Half blue over white, exactly once: never lighter (a seam), never darker (twice).
    const Color once = 0xff7f7fff;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool in = centreInside(x, y, tl.dx, tl.dy, br.dx, br.dy);
        // Red and green become 255 * 127 / 255 = 127 (0x7f) after one blend. A seam would leave
        // 255 and a second blend about 63, both far beyond the tolerance of 1.
        ASSERT_TRUE(colorNear(s, x, y, in ? once : colors::white, 1)) << (in ? "inside" : "outside");
      }
    }
  }
}

TEST(Vertices, CoverageMatchesCairoFillingTheSameTriangles) {
  std::mt19937 random(7);
  // Corners may lie up to 4 pixels outside the surface, so clipping at its edges is exercised too.
  std::uniform_real_distribution<float> coord(-4, kSize + 4);
  int differing = 0, aliasedCovered = 0;
  double smoothCoverage = 0;
  std::uniform_real_distribution<float> nudge(-1.5f, 1.5f);
  for (int round = 0; round < 80; ++round) {
    std::vector<float> pos(6);
    for (float& v : pos) v = coord(random);
    if (round >= 40) {
      // Slivers, as the fringes of thin lines make them: the third corner
      // close to the middle of the long side.
      pos[4] = (pos[0] + pos[2]) / 2 + nudge(random);
      pos[5] = (pos[1] + pos[3]) / 2 + nudge(random);
    }
    const Vertices tri(pos, std::vector<Color>(3, colors::black), {}, {0, 1, 2});
    const Surface ours = Surface::make(kSize, kSize), aliased = Surface::make(kSize, kSize),
                  smooth = Surface::make(kSize, kSize);
    Canvas(ours).drawVertices(tri, BlendMode::dst, Paint{});
    Path path;
    path.moveTo(pos[0], pos[1]);
    path.lineTo(pos[2], pos[3]);
    path.lineTo(pos[4], pos[5]);
    path.close();
    // Without anti-aliasing a pixel is either fully covered or untouched, which makes the
    // comparison with alpha 255 below meaningful.
    Paint hard = Paint::fill(colors::black);
    hard.isAntiAlias = false;
    Canvas(aliased).drawPath(path, hard);
    Canvas(smooth).drawPath(path, Paint::fill(colors::black));
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool a = testing::alphaAt(ours, x, y) == 255, b = testing::alphaAt(aliased, x, y) == 255;
        // The counts run over all 80 rounds, so the limits below apply to the total and not to
        // each triangle. aliasedCovered counts the pixels that drawVertices covered.
        differing += a != b;
        aliasedCovered += a;
        smoothCoverage += testing::alphaAt(smooth, x, y) / 255.0;
      }
    }
  }
  // Both sample pixel centres; only centres within Cairo's rounding of an edge may differ.
  EXPECT_LE(differing, aliasedCovered / 300);
  // Fractional coverage adds up to the triangles' visible area, so this catches a bias towards too
  // many or too few pixels.
  EXPECT_NEAR(aliasedCovered, smoothCoverage, smoothCoverage * 0.01);
}

TEST(Vertices, InterpolatesColoursAndModulatesTexels) {
  // A horizontal gradient quad, red at x 0 and blue at x 32.
  const Surface s = Surface::make(kSize, kSize);
  {
    Canvas canvas(s);
    canvas.drawVertices(
        Vertices({0, 0, 32, 0, 32, 8, 0, 8}, {0xffff0000, 0xff0000ff, 0xff0000ff, 0xffff0000}, {}, {0, 1, 2, 0, 2, 3}),
        BlendMode::dst, Paint{});
    // A 2 x 2 texture copied one to one, tinted half green.
    const Surface tex = Surface::make(2, 2);
    tex.clear(colors::white);
    {
      Canvas t(tex);
      Paint clear;
      // Clear mode erases the texel to transparent; painting a transparent colour over it would
      // leave it white.
      clear.blendMode = BlendMode::clear;
      t.drawRect(Rect::fromLTWH(1, 1, 1, 1), clear);
    }
    Paint paint;
    paint.shader =
        Shader::image({Image::wrap(tex), TileMode::clamp, TileMode::clamp, Matrix::identity(), FilterQuality::none});
    const Color tint = 0x8000ff00;
    canvas.drawVertices(Vertices({10, 20, 12, 20, 12, 22, 10, 22}, std::vector<Color>(4, tint),
                                 {0, 0, 2, 0, 2, 2, 0, 2}, {0, 1, 2, 0, 2, 3}),
                        BlendMode::modulate, paint);
  }
  // Colours are taken at pixel centres: at x = 0 the weight of blue is 0.5 / 32, giving 255 * 0.5
  // / 32 = 4 for blue and 251 (0xfb) for red.
  EXPECT_TRUE(colorNear(s, 0, 4, 0xfffb0004, 2));
  EXPECT_TRUE(colorNear(s, 15, 4, 0xff83007c, 2));
  EXPECT_TRUE(colorNear(s, 31, 4, 0xff0400fb, 2));
  // A white texel times the tint leaves the tint, the erased texel at (1, 1) stays transparent,
  // and x = 12 lies just past the quad.
  EXPECT_TRUE(colorNear(s, 10, 20, 0x8000ff00, 1));
  EXPECT_TRUE(colorNear(s, 11, 21, colors::transparent, 0));
  EXPECT_TRUE(colorNear(s, 12, 20, colors::transparent, 0));
}

TEST(Vertices, HonoursClipsLayersAndCompositing) {
  struct Case {
    const char* name;
    std::function<void(Canvas&)> setUp;
    Color inside, outside;
  };
  // The square covers all three probed points, so the outer two stay white only because of the
  // clip.
  const Vertices square({0, 0, 40, 0, 40, 40, 0, 40}, std::vector<Color>(4, 0xff0000ff), {}, {0, 1, 2, 0, 2, 3});
  const Case cases[] = {
      {"whole-pixel clip", [](Canvas& c) { c.clipRect(Rect::fromLTWH(10, 10, 10, 10)); }, 0xff0000ff, colors::white},
      {"rotated clip",
       [](Canvas& c) {
         // The clip is an 8 x 8 box turned about (15, 15). The moves are then undone in reverse
         // order, so the square itself is drawn unrotated.
         c.translate(15, 15);
         c.rotate(0.3);
         c.clipRect(Rect::fromLTWH(-4, -4, 8, 8));
         c.rotate(-0.3);
         c.translate(-15, -15);
       },
       0xff0000ff, colors::white},
      {"layer with an offset",
       [](Canvas& c) {
         c.clipRect(Rect::fromLTWH(10, 10, 10, 10));
         // The layer reaches to 30 but the clip ends at 20, so (25, 25) is inside the layer's
         // bounds and must still stay white.
         c.saveLayer(Rect::fromLTWH(10, 10, 20, 20), Paint::fill(colorWithAlpha(0, 128)));
       },
       0xff7f7fff, colors::white},
      {"colour filter", [](Canvas& c) { c.clipRect(Rect::fromLTWH(10, 10, 10, 10)); }, 0xffff0000, colors::white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface s = whiteSurface();
    {
      Canvas canvas(s);
      c.setUp(canvas);
      Paint paint;
      // The filter is chosen by the case's name, so renaming the case means changing this string
      // as well. The matrix moves blue into red, zeroes green and blue and keeps alpha, turning
      // the blue square red.
      if (std::string(c.name) == "colour filter")
        paint.colorFilter = ColorFilter::matrix({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
      canvas.drawVertices(square, BlendMode::dst, paint);
      // Closes any layer the case opened, so that its content reaches the surface before the
      // pixels are read.
      canvas.restoreToCount(1);
    }
    EXPECT_TRUE(colorNear(s, 15, 15, c.inside, 1));
    EXPECT_TRUE(colorNear(s, 5, 5, c.outside, 0));
    EXPECT_TRUE(colorNear(s, 25, 25, c.outside, 0));
  }
}

TEST(Vertices, RejectsMalformedMeshes) {
  // Each mesh breaks one rule: an index past the last vertex, an odd number of coordinates, too
  // few colours, too few texture coordinates, and indices that do not form whole triangles.
  EXPECT_THROW(Vertices({0, 0, 1, 1}, {}, {}, {0, 1, 2}), ArgumentError);
  EXPECT_THROW(Vertices({0, 0, 1}, {}, {}, {}), ArgumentError);
  EXPECT_THROW(Vertices({0, 0, 1, 1, 2, 2}, {colors::black}, {}, {0, 1, 2}), ArgumentError);
  EXPECT_THROW(Vertices({0, 0, 1, 1, 2, 2}, {}, {0, 0}, {0, 1, 2}), ArgumentError);
  EXPECT_THROW(Vertices({0, 0, 1, 1, 2, 2}, {}, {}, {0, 1}), ArgumentError);
  const Surface s = whiteSurface();
  Canvas canvas(s);
  // Empty colours and texture coordinates are valid in a mesh; here it is the draw that must
  // refuse these blend modes.
  const Vertices tri({0, 0, 1, 1, 2, 0}, {}, {}, {0, 1, 2});
  EXPECT_THROW(canvas.drawVertices(tri, BlendMode::modulate, Paint{}), ArgumentError);
  EXPECT_THROW(canvas.drawVertices(tri, BlendMode::srcOver, Paint{}), ArgumentError);
}

}  // namespace
}  // namespace tk
