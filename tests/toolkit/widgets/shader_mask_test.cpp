// ShaderMask: the child painted into a group, then the shader made for its
// box drawn over it with the blend mode; as drawn directly and through a
// layer when the child has a repaint boundary of its own.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kWhite = 0xffffffff, kRed = 0xffff0000;

// Opaque over the left half of the box, clear over the right half.
Shader leftHalf(Rect bounds) {
  LinearGradient g;
  g.from = {bounds.left, 0};
  g.to = {bounds.right, 0};
  g.colors = {kWhite, kWhite, 0x00ffffff, 0x00ffffff};
  g.stops = {0.0, 0.5, 0.5, 1.0};
  return Shader::linear(std::move(g));
}

// A red box 80 x 20 at (10, 10) on white, masked by the shader.
WidgetPtr scene(bool boundary, BlendMode mode, std::vector<Rect>* seen = nullptr) {
  WidgetPtr red = make<ColoredBox>(kRed);
  if (boundary) red = make<RepaintBoundary>(red);
  WidgetPtr masked = make<ShaderMask>(
      [seen](Rect bounds) {
        if (seen != nullptr) seen->push_back(bounds);
        return leftHalf(bounds);
      },
      mode, red);
  return make<ColoredBox>(kWhite, make<Align>(Alignment::topLeft(),
                                              make<Padding>(EdgeInsets::all(10), make<SizedBox>(80.0, 20.0, masked))));
}

TEST(ShaderMask, ADstInGradientKeepsTheChildWhereTheShaderIsOpaque) {
  for (const bool boundary : {false, true}) {
    SCOPED_TRACE(boundary ? "composited" : "drawn in place");
    Harness h({100, 40});
    std::vector<Rect> seen;
    h.show(scene(boundary, BlendMode::dstIn, &seen));
    // The shader is made for the box, from its own top left.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Rect::fromLTWH(0, 0, 80, 20));
    EXPECT_EQ(h.view().pixel(12, 20), kRed);
    EXPECT_EQ(h.view().pixel(48, 20), kRed);
    EXPECT_EQ(h.view().pixel(52, 20), kWhite) << "masked away: the ground shows";
    EXPECT_EQ(h.view().pixel(88, 20), kWhite);
    EXPECT_EQ(h.view().pixel(5, 5), kWhite);
  }
}

TEST(ShaderMask, OtherModesBlendTheShaderOverTheChild) {
  // dstOut keeps the child where the shader is clear.
  Harness h({100, 40});
  h.show(scene(false, BlendMode::dstOut));
  EXPECT_EQ(h.view().pixel(12, 20), kWhite);
  EXPECT_EQ(h.view().pixel(88, 20), kRed);
}

}  // namespace
}  // namespace tk
