#include "kestrel/src/batch/shape_masks.h"

#include <gtest/gtest.h>

#include "tests/toolkit/painting/pixels.h"

namespace kestrel::batch {
namespace {

// An oval (points empty) or a filled polygon, and its paint.
struct Shape {
  tk::Rect rect;
  tk::Paint paint;
  std::vector<int64_t> points = {};
  tk::PathFillType fillType = tk::PathFillType::evenOdd;
};

tk::Paint stroke(tk::Color c, double width) { return tk::Paint::stroke(c, width); }

tk::Path polygon(const Shape& s) {
  tk::Path path;
  path.setFillType(s.fillType);
  path.moveTo(static_cast<double>(s.points[0]), static_cast<double>(s.points[1]));
  for (std::size_t i = 2; i + 1 < s.points.size(); i += 2)
    path.lineTo(static_cast<double>(s.points[i]), static_cast<double>(s.points[i + 1]));
  path.close();
  return path;
}

// Draws the shapes through the masks (or plainly) under a transform and a clip.
tk::Surface drawn(const std::vector<Shape>& shapes, const tk::Matrix& transform, ShapeMasks* masks) {
  const tk::Surface s = tk::Surface::make(96, 72);
  s.clear(tk::colors::white);
  tk::Canvas canvas(s);
  canvas.clipRect(tk::Rect::fromLTRB(3, 2, 90, 70));
  canvas.setTransform(transform);
  for (const Shape& o : shapes) {
    if (o.points.empty()) {
      if (!masks || !masks->drawOval(canvas, o.rect, o.paint)) canvas.drawOval(o.rect, o.paint);
    } else if (!masks || !masks->drawPolygon(canvas, o.points, o.fillType, o.paint)) {
      canvas.drawPath(polygon(o), o.paint);
    }
  }
  return s;
}

// A shape from a mask covers the pixels its own drawing covers, at any
// phase, scale, stroke, fill rule and colour, also where the clip cuts it.
TEST(ShapeMasks, PaintWhatEachShapePaints) {
  const tk::Paint ink = tk::Paint::fill(0xff802040);
  const std::vector<Shape> shapes = {
      {tk::Rect::fromLTWH(0, 0, 12, 8), tk::Paint::fill(0xff2060c0)},
      {tk::Rect::fromLTWH(20.5, 10.5, 12, 8), stroke(0xffc02020, 1)},
      {tk::Rect::fromLTWH(40.25, 3.75, 17, 11), tk::Paint::fill(0x80008000)},
      {tk::Rect::fromLTWH(5.1, 30.3, 9.7, 13.2), stroke(0xff101010, 3)},
      {tk::Rect::fromLTWH(60.5, 30.5, 20, 20), stroke(0xff3070a0, 0)},    // hairline
      {tk::Rect::fromLTWH(80, 50, 30, 30), tk::Paint::fill(0xffa0a000)},  // cut by the clip
      {tk::Rect::fromLTWH(30, 40, 8, 8), tk::Paint::fill(0xff2060c0)},    // a mask used again
      {tk::Rect::fromLTWH(30, 40, 8, 8), tk::Paint::fill(0xffff8000)},
      // Polygons inside the clip: where Cairo cuts a sliver's edges at a
      // clip, it may shade the cut a few levels off the true coverage.
      {{}, ink, {8, 10, 50, 14, 8, 18}},                    // a sharp triangle
      {{}, ink, {20, 26, 40, 26, 22, 42, 30, 20, 38, 42}},  // a star: the fill rules differ
      {{}, ink, {20, 26, 40, 26, 22, 42, 30, 20, 38, 42}, tk::PathFillType::nonZero},
      {{}, tk::Paint::fill(0xff00a0a0), {8, 10, 50, 14, 8, 18}},
  };
  for (const tk::Matrix& m :
       {tk::Matrix::identity(), tk::Matrix::translation(0.25, 1.5), tk::Matrix{1.5, 0, 0, 1.5, 2, 3}}) {
    ShapeMasks masks;
    const tk::Surface viaMasks = drawn(shapes, m, &masks), direct = drawn(shapes, m, nullptr);
    EXPECT_EQ(masks.size(), shapes.size() - 2);
    // A mask keeps coverage in 8 bits, a level off at most at an edge; two
    // such edges over each other may add up.
    EXPECT_TRUE(tk::testing::pixelsNear(viaMasks, direct, 2));
  }
}

TEST(ShapeMasks, LeaveWhatTheyCannotDrawExactly) {
  ShapeMasks masks;
  const tk::Surface s = tk::Surface::make(8, 8);
  tk::Canvas canvas(s);
  const tk::Rect r = tk::Rect::fromLTWH(1, 1, 5, 5);
  const std::vector<int64_t> triangle = {1, 1, 6, 1, 1, 6};
  const tk::Paint black = tk::Paint::fill(0xff000000);
  tk::Paint aliased = black;
  aliased.isAntiAlias = false;
  tk::Paint blurred = black;
  blurred.maskFilter = tk::MaskFilter{2};
  EXPECT_FALSE(masks.drawOval(canvas, r, aliased));
  EXPECT_FALSE(masks.drawOval(canvas, r, blurred));
  EXPECT_FALSE(masks.drawPolygon(canvas, triangle, tk::PathFillType::evenOdd, aliased));
  EXPECT_FALSE(masks.drawPolygon(canvas, triangle, tk::PathFillType::evenOdd, stroke(0xff000000, 1)));
  EXPECT_FALSE(masks.drawOval(canvas, tk::Rect::fromLTRB(6, 6, 1, 1), black));  // reversed
  EXPECT_FALSE(masks.drawOval(canvas, tk::Rect::fromLTWH(0, 0, 400, 4), black));
  EXPECT_FALSE(masks.drawPolygon(canvas, std::vector<int64_t>{0, 0, 400, 0, 0, 4}, tk::PathFillType::evenOdd, black));
  canvas.rotate(0.3);
  EXPECT_FALSE(masks.drawOval(canvas, r, black));
  EXPECT_FALSE(masks.drawPolygon(canvas, triangle, tk::PathFillType::evenOdd, black));
  EXPECT_EQ(masks.size(), 0u);
  EXPECT_EQ(tk::testing::alphaAt(s, 3, 3), 0);
}

}  // namespace
}  // namespace kestrel::batch
