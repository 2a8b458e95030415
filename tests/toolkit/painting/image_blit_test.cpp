#include "toolkit/painting/image_blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "toolkit/painting/picture.h"

namespace tk {
namespace {

constexpr int kSide = 24;

// Translucent, unevenly shaded pixels over a translucent ground, so that
// any difference in blending or placement shows.
Image shadedImage() {
  std::vector<uint8_t> rgba(10 * 7 * 4);
  for (int i = 0; i < 10 * 7; ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(i * 37);
    rgba[i * 4 + 1] = static_cast<uint8_t>(255 - i * 11);
    rgba[i * 4 + 2] = static_cast<uint8_t>(i * 5);
    rgba[i * 4 + 3] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i * 29);
  }
  return Image::fromRgba(10, 7, rgba);
}

Surface ground() {
  const Surface s = Surface::make(kSide, kSide);
  Canvas c(s);
  c.drawColor(0x80336699, BlendMode::src);
  c.drawRect(Rect::fromLTWH(0, 0, kSide, kSide / 2), Paint::fill(0xc0ffcc00));
  return s;
}

std::vector<uint8_t> bytesOf(const Surface& s) {
  s.flush();
  const uint8_t* d = s.data();
  return {d, d + static_cast<std::size_t>(s.stride()) * s.height()};
}

struct BlitCase {
  const char* name;
  std::function<void(Canvas&)> setUp;  // transform, clip or layer before the draw
  Offset at;
  bool blits;  // whether the pixels are written directly
};

const BlitCase blitCases[] = {
    {"plain", [](Canvas&) {}, {3, 4}, true},
    {"translatedWhole", [](Canvas& c) { c.translate(5, -2); }, {1, 1}, true},
    {"partlyOutside", [](Canvas&) {}, {-4, 20}, true},
    {"wholePixelClip",
     [](Canvas& c) { c.clipRect(Rect::fromLTWH(5, 5, 6, 4), ClipOp::intersect, false); },
     {3, 3},
     true},
    {"clipOfTwoBoxes",
     [](Canvas& c) { c.clipRect(Rect::fromLTWH(6, 0, 3, kSide), ClipOp::difference, false); },
     {2, 2},
     true},
    {"insideALayerWithClip",
     [](Canvas& c) {
       c.saveLayer(Rect::fromLTWH(3, 5, 14, 12), Paint());
       c.clipRect(Rect::fromLTWH(4, 6, 9, 9), ClipOp::intersect, false);
     },
     {2, 4},
     true},
    {"fractionalPosition", [](Canvas&) {}, {3.5, 4}, false},
    {"scaled", [](Canvas& c) { c.scale(2); }, {1, 1}, false},
    {"antiAliasedClip", [](Canvas& c) { c.clipRect(Rect::fromLTWH(4.5, 4.5, 6, 4)); }, {3, 3}, false},
    {"roundedClip",
     [](Canvas& c) { c.clipRRect(RRect::fromRectAndRadius(Rect::fromLTWH(2, 2, 12, 10), Radius::circular(4))); },
     {3, 3},
     false},
};

class ImageBlit : public ::testing::TestWithParam<BlitCase> {};

// The direct path gives exactly the bytes that Cairo's own image fill gives,
// and declines wherever it could not.
TEST_P(ImageBlit, MatchesCairoByteForByte) {
  const BlitCase& c = GetParam();
  const Image image = shadedImage();
  const Surface direct = ground(), reference = ground();
  {
    Canvas canvas(direct);
    c.setUp(canvas);
    EXPECT_EQ(blitImage(canvas, image, c.at), c.blits);
    if (!c.blits) canvas.drawImage(image, c.at);
  }
  {
    Canvas canvas(reference);
    c.setUp(canvas);
    canvas.drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()),
                         Rect::fromLTWH(c.at.dx, c.at.dy, image.width(), image.height()));
  }
  EXPECT_EQ(bytesOf(direct), bytesOf(reference));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageBlit, ::testing::ValuesIn(blitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageBlitTargets, RecordingsAndSelfDrawsAreLeftToCairo) {
  const Image image = shadedImage();
  PictureRecorder recorder;
  Canvas& recording = recorder.beginRecording();
  EXPECT_FALSE(blitImage(recording, image, {0, 0}));
  recorder.endRecording();

  Canvas onItself(image.surface());
  EXPECT_FALSE(blitImage(onItself, image, {1, 0}));
}

// A picture that recorded the target keeps what the target showed then,
// though the target's pixels change underneath afterwards.
TEST(ImageBlitTargets, EarlierRecordingsOfTheTargetKeepTheirPixels) {
  const Surface target = ground();
  const std::vector<uint8_t> original = bytesOf(target);
  PictureRecorder recorder;
  recorder.beginRecording().drawImage(Image::wrap(target), {0, 0});
  const Picture before = recorder.endRecording();
  {
    Canvas canvas(target);
    ASSERT_TRUE(blitImage(canvas, shadedImage(), {0, 0}));
  }
  EXPECT_NE(bytesOf(target), original);
  EXPECT_EQ(bytesOf(before.toImage(kSide, kSide).surface()), original);
}

// Cairo takes a fresh surface for clear and would paint over it as if it
// still were: it has to learn of the pixels written behind its back.
TEST(ImageBlitTargets, CairoDrawingAfterwardsBlendsOverTheBlit) {
  const Image image = shadedImage();
  const auto draw = [&](bool direct) {
    const Surface s = Surface::make(kSide, kSide);
    Canvas canvas(s);
    if (direct) {
      EXPECT_TRUE(blitImage(canvas, image, {2, 2}));
    } else {
      canvas.drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()),
                           Rect::fromLTWH(2, 2, image.width(), image.height()));
    }
    canvas.drawRect(Rect::fromLTWH(0, 0, kSide, kSide), Paint::fill(0x40ff0000));
    return bytesOf(s);
  };
  EXPECT_EQ(draw(true), draw(false));
}

}  // namespace
}  // namespace tk
