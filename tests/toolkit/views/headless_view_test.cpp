/*
 * Shows widget trees in a Harness and checks the pixels its view holds. The shared scene runs once
 * per pixel ratio; its points are logical and are multiplied by the ratio before each lookup, so
 * one table serves both sizes. A smaller tree is read back as RGBA bytes and as PNG, which must
 * agree, and the same data then feeds the codec's error cases.
 */
#include "toolkit/views/headless_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/painting/pixels.h"
#include "tests/toolkit/views/scene.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/foundation/errors.h"

namespace tk {
namespace {

using testing::Harness;

class HeadlessScene : public ::testing::TestWithParam<double> {};

TEST_P(HeadlessScene, GivesTheExpectedPixels) {
  const double ratio = GetParam();
  Harness h({200, 100}, ratio);
  h.show(testing::scene());
  ASSERT_EQ(h.view().pixelWidth(), static_cast<int>(200 * ratio));
  for (const auto& p : testing::kScenePoints) {
    EXPECT_TRUE(testing::colorNear(h.view().surface(), static_cast<int>(p.x * ratio), static_cast<int>(p.y * ratio),
                                   p.color, 2))
        << p.what;
  }
  // The text: dark pixels inside its box, none just outside it.
  TextPainter painter(InlineSpan::textSpan(testing::kSceneText, testing::sceneTextStyle()));
  // The box comes from a separate layout of the same text, which must run before size() is read.
  painter.layout();
  const Rect box = Rect::fromOffsetSize(testing::kSceneTextOrigin, painter.size());
  int dark = 0;
  for (int y = static_cast<int>(box.top * ratio); y < static_cast<int>(box.bottom * ratio); ++y) {
    for (int x = static_cast<int>(box.left * ratio); x < static_cast<int>(box.right * ratio); ++x) {
      if (colorRed(h.view().pixel(x, y)) < 80) ++dark;
    }
  }
  // The threshold grows with the area: more than 10 dark pixels at ratio 1, more than 40 at ratio
  // 2.
  EXPECT_GT(dark, static_cast<int>(10 * ratio * ratio));
  for (int y = static_cast<int>(box.top * ratio); y < static_cast<int>(box.bottom * ratio); ++y) {
    EXPECT_EQ(h.view().pixel(static_cast<int>(std::ceil(box.right * ratio)) + 2, y), colors::white);
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, HeadlessScene, ::testing::Values(1.0, 2.0));

TEST(HeadlessView, ReadsBackAsRgbaAndPng) {
  Harness h({4, 2}, 1.0);
  h.show(make<Row>(std::vector<WidgetPtr>{make<SizedBox>(2.0, 2.0, make<ColoredBox>(0xffff0000)),
                                          make<SizedBox>(2.0, 2.0, make<Opacity>(0.5, make<ColoredBox>(0xff0000ff)))}));
  const auto rgba = h.view().readRgba();
  ASSERT_EQ(rgba.size(), 4u * 2 * 4);
  EXPECT_EQ((std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4)), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Byte 15 is the alpha of the first row's last pixel; 0.5 * 255 is 127.5, hence the tolerance of
  // one.
  EXPECT_NEAR(rgba[3 * 4 + 3], 128, 1);  // half-transparent over a transparent view
  // Full blue at half alpha shows that the colours are not premultiplied.
  EXPECT_EQ(rgba[3 * 4 + 2], 255);
  const auto png = h.view().readPng();
  int width = 0, height = 0;
  const auto decoded = decodePng(png, width, height);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(decoded, rgba);

  auto broken = png;
  broken.resize(png.size() / 2);
  EXPECT_THROW(decodePng(broken, width, height), FormatError);
  EXPECT_THROW(decodePng({1, 2, 3}, width, height), FormatError);
  // The 4 by 2 image has 32 bytes, but 3 by 3 needs 36.
  EXPECT_THROW(encodePng(3, 3, rgba), ArgumentError);
}

}  // namespace
}  // namespace tk
