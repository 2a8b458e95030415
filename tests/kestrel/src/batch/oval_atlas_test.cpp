#include "kestrel/src/batch/oval_atlas.h"

#include <gtest/gtest.h>

#include "tests/toolkit/painting/pixels.h"

namespace kestrel::batch {
namespace {

const DeviceGrid kOne{1, 0, 0};
const PaintContext kAa{true, 1};

OvalParams circle(double x, double y, double d, tk::Color color = 0xff2060c0) {
  return {{x, y, x + d, y + d}, color, 0, true, std::nullopt};
}

TEST(OvalAtlas, KeysFollowDeviceGeometry) {
  const auto key = [](const OvalParams& o, const DeviceGrid& g = kOne, PaintContext c = kAa, bool ms = false) {
    return OvalAtlas::key(o, g, c, ms);
  };
  // Left edges at device x 10.25 and 10.5: two phases; 10.1 is off the quarter grid.
  EXPECT_NE(key(circle(10.25, 0, 8)), key(circle(10.5, 0, 8)));
  EXPECT_EQ(key(circle(10.25, 0, 8)) >> 31, 1);
  EXPECT_EQ(key(circle(10.5, 0, 8)) >> 31, 2);
  EXPECT_EQ(key(circle(10.1, 0, 8)), -1);
  EXPECT_EQ(key(circle(3, 4, 8)), key(circle(30, 40, 8)));
  EXPECT_EQ(key(circle(3, 4, 8)), 1 + 2 * (32 + 1024 * 32));
  // A stroke under 2 device pixels never uses the atlas.
  const OvalParams ring{{0, 0, 10, 10}, 0xff000000, 1, false, std::nullopt};
  EXPECT_EQ(key(ring), -1);
  EXPECT_NE(key(ring, DeviceGrid{2, 0, 0}), -1);
  // At most 128 device pixels with the margin.
  EXPECT_NE(key(circle(0, 0, 124)), -1);
  EXPECT_EQ(key(circle(0, 0, 125)), -1);
  EXPECT_EQ(key(circle(0, 0, 8), kOne, {false, 1}), -1);
  EXPECT_EQ(key(circle(0, 0, 8), DeviceGrid{}), -1);
  // Multisampling renderers key the luma too.
  EXPECT_NE(key(circle(0, 0, 8, 0xff000000), kOne, kAa, true), key(circle(0, 0, 8, 0xffffffff), kOne, kAa, true));
  EXPECT_EQ(key(circle(0, 0, 8, 0xff000000)), key(circle(0, 0, 8, 0xffffffff)));
  EXPECT_EQ(OvalAtlas::quarters(2.75), 11);
  EXPECT_EQ(OvalAtlas::quarters(2.7), std::nullopt);
}

// The atlas paints the pixels that drawing each oval directly paints.
TEST(OvalAtlas, RunPaintsWhatEachOvalPaints) {
  struct Case {
    const char* name;
    std::vector<OvalParams> ovals;
    int painted;
  };
  const OvalParams ring{{20, 4, 34, 18}, 0xffc02020, 3, false, std::nullopt};
  OvalParams clipped = circle(40.25, 30, 6);
  clipped.clip = Box{0, 0, 60, 60};
  const Case cases[] = {
      {"three ovals are too few", {circle(2, 2, 9), circle(12, 2, 9), circle(22, 2, 9)}, 0},
      {"four, mixed fills, strokes and phases",
       {circle(2, 2, 9), ring, circle(4.5, 30.25, 12, 0x80008000), circle(40.75, 40.5, 7)},
       4},
      {"the third has another clip: the run stops at two",
       {circle(2, 2, 9), circle(12, 2, 9), clipped, circle(22, 2, 9)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OvalAtlas atlas;
    const tk::Surface viaAtlas = tk::Surface::make(64, 64), direct = tk::Surface::make(64, 64);
    viaAtlas.clear(tk::colors::white);
    direct.clear(tk::colors::white);
    {
      tk::Canvas canvas(viaAtlas);
      EXPECT_EQ(atlas.drawRun(canvas, c.ovals, 0, kOne, kAa), c.painted);
    }
    if (c.painted == 0) continue;
    {
      tk::Canvas canvas(direct);
      for (const OvalParams& o : c.ovals) paintOvalPlainly(canvas, o, o.color);
    }
    EXPECT_TRUE(tk::testing::pixelsNear(viaAtlas, direct, 1));
  }
}

TEST(OvalAtlas, NewSpritesGoIntoFreeShelfSpace) {
  OvalAtlas atlas;
  const tk::Surface s = tk::Surface::make(64, 64);
  tk::Canvas canvas(s);
  const std::vector<OvalParams> first = {circle(0, 0, 8), circle(10, 0, 8), circle(20, 0, 20), circle(30, 0, 8)};
  ASSERT_EQ(atlas.drawRun(canvas, first, 0, kOne, kAa), 4);
  // Tallest first on the first shelf.
  ASSERT_EQ(atlas.sprites().size(), 2u);
  EXPECT_EQ(atlas.cells()[0], (OvalAtlas::Cell{0, 0, 24, 24}));
  EXPECT_EQ(atlas.cells()[1], (OvalAtlas::Cell{24, 0, 36, 12}));
  const tk::Image before = atlas.image();
  const std::vector<uint8_t> kept = before.toRgba();

  // Painting the same run again builds nothing; a new size is added in place.
  ASSERT_EQ(atlas.drawRun(canvas, first, 0, kOne, kAa), 4);
  const std::vector<OvalParams> second = {circle(0, 30, 8), circle(10, 30, 5), circle(20, 30, 8), circle(30, 30, 8)};
  ASSERT_EQ(atlas.drawRun(canvas, second, 0, kOne, kAa), 4);
  EXPECT_EQ(atlas.rebuilds(), 1);
  ASSERT_EQ(atlas.sprites().size(), 3u);
  EXPECT_EQ(atlas.cells()[2], (OvalAtlas::Cell{36, 0, 45, 9}));
  EXPECT_EQ(atlas.cells()[0], (OvalAtlas::Cell{0, 0, 24, 24}));
  // The cells already in use keep their pixels.
  const std::vector<uint8_t> now = atlas.image().toRgba();
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 36; ++x) {
      const size_t i = (size_t(y) * OvalAtlas::kWidth + x) * 4;
      ASSERT_EQ(now[i + 3], kept[i + 3]) << x << ", " << y;
    }
  }
}

TEST(OvalAtlas, AFullSheetIsRebuiltWithTheRunThatFits) {
  OvalAtlas atlas;
  const tk::Surface s = tk::Surface::make(16, 16);
  tk::Canvas canvas(s);
  ASSERT_EQ(atlas.drawRun(canvas, std::vector<OvalParams>(4, circle(0, 0, 8)), 0, kOne, kAa), 4);
  const tk::Image old = atlas.image();
  const std::vector<uint8_t> oldPixels = old.toRgba();
  // 5000 distinct large sprites (sizes and phases differ) cannot all fit.
  std::vector<OvalParams> many;
  for (int i = 0; i < 5000; ++i) many.push_back(circle((i / 60 % 4) * 0.25, (i / 240 % 4) * 0.25, 60 + i % 60));
  const int painted = atlas.drawRun(canvas, many, 0, kOne, kAa);
  EXPECT_EQ(atlas.rebuilds(), 2);
  EXPECT_GE(painted, 4);
  EXPECT_LT(painted, 5000);
  EXPECT_FALSE(atlas.slotOf(OvalAtlas::key(circle(0, 0, 8), kOne, kAa)));
  for (int i = 0; i < painted; ++i) EXPECT_TRUE(atlas.slotOf(OvalAtlas::key(many[i], kOne, kAa)));
  EXPECT_FALSE(atlas.slotOf(OvalAtlas::key(many[painted], kOne, kAa)));
  // The sheet it replaced is a separate image, untouched for whoever holds it.
  EXPECT_NE(old.raw(), atlas.image().raw());
  EXPECT_EQ(old.toRgba(), oldPixels);
}

TEST(OvalAtlas, RunsPastOneMeshAreSplitNotTruncated) {
  OvalAtlas atlas;
  const tk::Surface s = tk::Surface::make(64, 64);
  tk::Canvas canvas(s);
  // 16383 sprites fill one mesh; the last oval lands in a second one.
  std::vector<OvalParams> many(16400, circle(2, 2, 8));
  many.back() = circle(40, 40, 8, 0xffff0000);
  EXPECT_EQ(atlas.drawRun(canvas, many, 0, kOne, kAa), 16400);
  EXPECT_TRUE(tk::testing::colorNear(s, 44, 44, 0xffff0000, 0));
}

}  // namespace
}  // namespace kestrel::batch
