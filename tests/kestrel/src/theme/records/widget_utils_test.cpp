// Colour arithmetic checked against values computed apart from this code:
// WCAG contrast figures, CIELAB L* of sRGB greys and the OKLab values of the
// sRGB primaries.
#include <gtest/gtest.h>

#include "kestrel/src/theme/records/widget_utils.h"
#include "toolkit/embedder/engine.h"

namespace kestrel::widget_utils {
namespace {

RealColor rgb(tk::Color c) { return fromColor(c); }

TEST(WidgetUtilsTest, ContrastRatioMatchesWcagFigures) {
  struct Case {
    tk::Color a, b;
    double ratio;
  };
  const Case cases[] = {
      {0xff000000, 0xffffffff, 21.0},  {0xffffffff, 0xffffffff, 1.0},   {0xff777777, 0xffffffff, 4.478},
      {0xff767676, 0xffffffff, 4.542}, {0xffff0000, 0xffffffff, 3.998}, {0xff0000ff, 0xffffffff, 8.592},
      {0xff00ff00, 0xff000000, 15.3},  {0x00000000, 0xffffffff, 21.0},  // alpha ignored
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(contrastRatio(rgb(c.a), rgb(c.b)), c.ratio, 0.005) << std::hex << c.a << " on " << c.b;
    EXPECT_DOUBLE_EQ(contrastRatio(rgb(c.a), rgb(c.b)), contrastRatio(rgb(c.b), rgb(c.a)));
  }
}

TEST(WidgetUtilsTest, LstarOfGreys) {
  EXPECT_DOUBLE_EQ(lstar(rgb(0xffffffff)), 100);
  EXPECT_DOUBLE_EQ(lstar(rgb(0xff000000)), 0);
  EXPECT_NEAR(lstar(rgb(0xff777777)), 50.03, 0.02);
  EXPECT_NEAR(lstar(rgb(0xff010101)), 0.274, 0.001);  // the linear segment
  const RealColor grey = withLstar(rgb(0xff202020), 50);
  EXPECT_GE(lstar(grey), 50);
  EXPECT_LT(lstar(grey), 50.01);
  EXPECT_DOUBLE_EQ(grey.red, grey.green);
  // A ratio of 21 from black lands on white; 4.5 darker than white is Y 0.1833.
  EXPECT_DOUBLE_EQ(lstarAtContrast(rgb(0xff000000), false, 21), 100);
  EXPECT_NEAR(lstarAtContrast(rgb(0xffffffff), true, 4.5), 49.90, 0.01);
  EXPECT_DOUBLE_EQ(lstarAtContrast(rgb(0xff000000), true, 4.5), 0);  // clamped
  EXPECT_DOUBLE_EQ(chroma(rgb(0xffff8000)), 1.0);
}

TEST(WidgetUtilsTest, OklabOfPrimaries) {
  struct Case {
    tk::Color color;
    Oklab lab;
  };
  const Case cases[] = {
      {0xffffffff, {1.0, 0.0, 0.0}},
      {0xff000000, {0.0, 0.0, 0.0}},
      {0xffff0000, {0.627955, 0.224863, 0.125846}},
      {0xff00ff00, {0.866440, -0.233888, 0.179498}},
      {0xff0000ff, {0.452014, -0.032457, -0.311528}},
  };
  for (const Case& c : cases) {
    const Oklab lab = toOklab(rgb(c.color));
    EXPECT_NEAR(lab.l, c.lab.l, 2e-4) << std::hex << c.color;
    EXPECT_NEAR(lab.a, c.lab.a, 2e-4) << std::hex << c.color;
    EXPECT_NEAR(lab.b, c.lab.b, 2e-4) << std::hex << c.color;
    EXPECT_EQ(toColor(fromOklab(lab)), c.color);  // round trip
  }
  // Out-of-gamut values are clamped; a translucent mix comes out opaque.
  const RealColor clamped = fromOklab({1.2, 0.3, 0.3});
  EXPECT_LE(clamped.red, 1.0);
  EXPECT_GE(clamped.blue, 0.0);
  const RealColor mixed = mixOklab(rgb(0x80ff0000), rgb(0xff0000ff));
  EXPECT_DOUBLE_EQ(mixed.alpha, 1);
  const Oklab red = toOklab(rgb(0xffff0000)), blue = toOklab(rgb(0xff0000ff)), got = toOklab(mixed);
  EXPECT_NEAR(got.l, red.l + (blue.l - red.l) * 0.15, 1e-6);
  EXPECT_NEAR(got.b, red.b + (blue.b - red.b) * 0.15, 1e-6);
}

TEST(WidgetUtilsTest, LegibleOnChangesLightnessOnly) {
  const RealColor white = rgb(0xffffffff), black = rgb(0xff000000);
  // Already legible: unchanged.
  EXPECT_EQ(legibleOn(rgb(0xff333333), white, 4.5), rgb(0xff333333));
  // Light grey on white is mirrored first: 0x99 becomes 0x66, which reads.
  EXPECT_EQ(toColor(legibleOn(rgb(0xff999999), white, 4.5)), 0xff666666u);
  // Where the mirror is not enough: the lightest darkening that reaches 7.
  const RealColor grey = legibleOn(rgb(0xff999999), white, 7);
  EXPECT_GE(contrastRatio(grey, white), 7);
  EXPECT_LT(contrastRatio(grey, white), 7.001);
  EXPECT_DOUBLE_EQ(grey.red, grey.blue);
  // A hued colour keeps hue and saturation.
  const RealColor orange = rgb(0xffffa040);
  const RealColor darker = legibleOn(orange, white, 4.5);
  EXPECT_GE(contrastRatio(darker, white), 4.5);
  EXPECT_NEAR(toHsl(darker).hue, toHsl(orange).hue, 1e-9);
  EXPECT_NEAR(toHsl(darker).saturation, toHsl(orange).saturation, 1e-9);
  // Dark blue on black: mirrored and lightened.
  const RealColor navy = legibleOn(rgb(0xff000080), black, 4.5);
  EXPECT_GE(contrastRatio(navy, black), 4.5);
  EXPECT_GT(toHsl(navy).lightness, 0.5);
  // No lightness reaches 25: the extreme is answered.
  EXPECT_EQ(toColor(legibleOn(rgb(0xff999999), white, 25)), 0xff000000u);
  // Chosen for white with contrast 2.85 only: on a new ground it is brought
  // to 2.85, not to 4.5, and darkened from its own lightness.
  const RealColor picked = rgb(0xff999999);
  const double had = contrastRatio(picked, white);
  const RealColor moved = legibleOn(picked, rgb(0xffdddddd), 4.5, white);
  EXPECT_GE(contrastRatio(moved, rgb(0xffdddddd)), had);
  EXPECT_LT(contrastRatio(moved, rgb(0xffdddddd)), had + 0.001);
}

TEST(WidgetUtilsTest, BoundaryOnReachesThree) {
  const RealColor surface = rgb(0xfff0f0f0);
  EXPECT_EQ(boundaryOn(rgb(0xff555555), surface), rgb(0xff555555));
  const RealColor outline = boundaryOn(rgb(0xffcccccc), surface);
  EXPECT_GE(contrastRatio(outline, surface), 3);
  EXPECT_LT(contrastRatio(outline, surface), 3.001);
  // On a mid ground white reads better: a dark outline is lightened.
  const RealColor light = boundaryOn(rgb(0xff303030), rgb(0xff707070));
  EXPECT_GE(contrastRatio(light, rgb(0xff707070)), 3);
  EXPECT_LT(contrastRatio(light, rgb(0xff707070)), 3.001);
  EXPECT_GT(light.red, 0x70 / 255.0);
}

TEST(WidgetUtilsTest, LegibleCacheIsPerEngineAndEmptiedAtItsBound) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  const RealColor white = rgb(0xffffffff);
  const RealColor first = legibleOn(rgb(0xff999999), white, 4.5);
  EXPECT_EQ(legibleCacheSize(), 1u);
  EXPECT_EQ(legibleOn(rgb(0xff999999), white, 4.5), first);
  EXPECT_EQ(legibleCacheSize(), 1u);
  for (int i = 1; i < 600; ++i) legibleOn(rgb(0xff999999), white, 1 + i / 100.0);
  EXPECT_LE(legibleCacheSize(), kLegibleCacheBound);
  EXPECT_EQ(legibleOn(rgb(0xff999999), white, 4.5), first);
  engine.context().clear();
}

}  // namespace
}  // namespace kestrel::widget_utils
