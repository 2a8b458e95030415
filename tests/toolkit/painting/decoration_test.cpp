#include <gtest/gtest.h>

#include "tests/toolkit/painting/pixels.h"
#include "toolkit/painting/decoration.h"

namespace tk {
namespace {

using testing::alphaAt;
using testing::colorNear;

constexpr Color blue = 0xff0000ff;
constexpr Color green = 0xff00ff00;
constexpr Color red = 0xffff0000;

Surface paintDecoration(const BoxDecoration& d, Rect r, int w = 100, int h = 100) {
  const Surface s = Surface::make(w, h);
  Canvas c(s);
  d.paint(c, r);
  return s;
}

TEST(BoxDecoration, RoundedBorderRing) {
  BoxDecoration d;
  d.color = green;
  d.border = Border::all(blue, 4);
  d.borderRadius = BorderRadius::circular(20);
  const Surface s = paintDecoration(d, Rect::fromLTWH(0, 0, 100, 100));
  EXPECT_TRUE(colorNear(s, 1, 50, blue));   // left side
  EXPECT_TRUE(colorNear(s, 50, 98, blue));  // bottom side
  EXPECT_TRUE(colorNear(s, 50, 50, green));
  EXPECT_TRUE(colorNear(s, 6, 50, green));
  EXPECT_EQ(alphaAt(s, 1, 1), 0);  // outside the corner's curve
  // On the corner's diagonal, 2 px inside the outer curve: (20,20) - 18/sqrt(2).
  EXPECT_TRUE(colorNear(s, 7, 7, blue, 40));
  // Just inside the inner curve (radius 16) on the diagonal.
  EXPECT_TRUE(colorNear(s, 11, 11, green, 40));
}

TEST(BoxDecoration, SidesOfDifferentWidthsAndColours) {
  BoxDecoration d;
  d.border = Border::sides({red, 10}, {blue, 2}, {blue, 0, BorderStyle::none}, {green, 6});
  const Surface s = paintDecoration(d, Rect::fromLTWH(0, 0, 100, 100));
  EXPECT_TRUE(colorNear(s, 50, 9, red));
  EXPECT_EQ(alphaAt(s, 50, 10), 0);
  EXPECT_TRUE(colorNear(s, 99, 50, blue));
  EXPECT_EQ(alphaAt(s, 97, 50), 0);
  EXPECT_TRUE(colorNear(s, 5, 50, green));
  EXPECT_EQ(alphaAt(s, 50, 99), 0);
  // The top-left corner splits on the mitre line from (0,0) through (6,10).
  EXPECT_TRUE(colorNear(s, 4, 2, red));
  EXPECT_TRUE(colorNear(s, 1, 8, green));
}

TEST(BoxDecoration, ShadowFallsOffOutsideTheBox) {
  BoxDecoration d;
  d.color = colors::white;
  d.boxShadow = {BoxShadow{0xff000000, {0, 0}, 10, 0}};
  const Surface s = paintDecoration(d, Rect::fromLTWH(40, 40, 40, 20), 120, 100);
  EXPECT_TRUE(colorNear(s, 60, 50, colors::white));
  // Left of the box: darkest next to it, gone about 3 sigma (3 * 6.27) away.
  int previous = 256;
  for (int x = 39; x >= 20; --x) {
    const int a = alphaAt(s, x, 50);
    EXPECT_LE(a, previous) << x;
    previous = a;
  }
  EXPECT_NEAR(alphaAt(s, 39, 50), 128, 30);
  EXPECT_LT(alphaAt(s, 20, 50), 8);
  EXPECT_EQ(alphaAt(s, 5, 50), 0);
}

TEST(BoxDecoration, GradientAndCircleShape) {
  BoxDecoration d;
  d.gradient = BoxGradient{BoxGradient::Kind::linear, {-1, 0}, {1, 0}, {}, 0.5, {red, blue}};
  d.shape = BoxShape::circle;
  const Surface s = paintDecoration(d, Rect::fromLTWH(0, 0, 100, 100));
  EXPECT_TRUE(colorNear(s, 50, 50, 0xff7f0080, 3));  // half way
  EXPECT_EQ(alphaAt(s, 3, 3), 0);
  EXPECT_TRUE(d.hitTest({100, 100}, {50, 2}));
  EXPECT_FALSE(d.hitTest({100, 100}, {3, 3}));
}

}  // namespace
}  // namespace tk
