// Remote renders: rasters shared by content, kept within their bound, waits
// and the PNG answer for the host.
#include <gtest/gtest.h>

#include "kestrel/src/diagnostics/wire_stats.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/kestrel/src/images/images_fixture.h"
#include "toolkit/painting/canvas.h"

namespace kestrel {
namespace {

using RemoteRendersTest = ImagesTest;

// The picture covers only side by side pixels from the origin. The size given at registration may
// be larger, and what lies beyond the square then stays transparent.
tk::Picture square(tk::Color color, int side) {
  tk::PictureRecorder recorder;
  recorder.beginRecording().drawRect(tk::Rect::fromLTWH(0, 0, side, side), tk::Paint::fill(color));
  return recorder.endRecording();
}

// registerRemotePicture takes the ref, the picture, width and height, then the content key and the
// depth. Equal non-zero keys share one raster; key 0 means the content has no identity to share
// by.
TEST_F(RemoteRendersTest, EqualContentSharesOneRasterAndContentZeroNever) {
  // Refs 1 and 2 carry different colours under the one key 77 on purpose. Sharing goes by the key
  // and not by the pixels, so whichever is rasterised first supplies the raster for both.
  ImageUtils::registerRemotePicture(1, square(0xFFFF0000, 4), 4, 4, 77, 0);
  ImageUtils::registerRemotePicture(2, square(0xFF00FF00, 4), 4, 4, 77, 0);
  ImageUtils::registerRemotePicture(3, square(0xFF0000FF, 4), 4, 4, 0, 0);
  ImageUtils::registerRemotePicture(4, square(0xFF0000FF, 4), 4, 4, 0, 0);
  WireStats::start();
  const tk::Image& first = ImageUtils::remoteRender(1)->rasteriseSync();
  const tk::Image& second = ImageUtils::remoteRender(2)->rasteriseSync();
  EXPECT_EQ(first.raw(), second.raw());  // the same pixels, taken again
  EXPECT_NE(ImageUtils::remoteRender(3)->rasteriseSync().raw(), ImageUtils::remoteRender(4)->rasteriseSync().raw());
  const TaggedMap stats = WireStats::stop();
  // The three are one raster for key 77 and one each for refs 3 and 4, which look alike but have
  // key 0. The single reuse is ref 2.
  EXPECT_EQ(stats.find("rendersRasterised")->asInt(), 3);
  EXPECT_EQ(stats.find("rendersReused")->asInt(), 1);

  // Releasing one keeps the raster for the other.
  ImageUtils::releaseRemoteImage(1);
  // Work the release may have queued runs here, so the next check sees the state after it and not
  // the one before.
  loop().runUntilIdle();
  // Ref 2 was drawn green, so red shows that it still reads the raster made for ref 1, although
  // ref 1 is gone.
  EXPECT_EQ(ImageUtils::remoteRender(2)->rasteriseSync().pixelColor(1, 1), 0xFFFF0000u);
}

TEST_F(RemoteRendersTest, TheSixtyFifthKeptRasterEvictsTheOldestWhileItsUserKeepsIt) {
  // The loop runs from 0 to 64 and so makes 65 contents, keys 1000 to 1064, which is one more than
  // the bound keeps. The colour holds i in its blue byte, so ref 100 is plain black and can be
  // told from the others.
  for (int i = 0; i <= 64; ++i) {
    ImageUtils::registerRemotePicture(100 + i, square(0xFF000000u | static_cast<uint32_t>(i), 2), 2, 2, 1000 + i, 0);
    ImageUtils::remoteRender(100 + i)->rasteriseSync();
  }
  EXPECT_EQ(cacheEvictions("remoteRasters"), 1);
  // The evicted raster still serves the render that made it.
  EXPECT_EQ(ImageUtils::remoteRender(100)->rasteriseSync().pixelColor(0, 0), 0xFF000000u);
  // A new render of the evicted content rasterises again.
  ImageUtils::registerRemotePicture(99, square(0xFFFFFFFF, 2), 2, 2, 1000, 0);
  // White is the proof of a new raster: had key 1000 still been kept, ref 99 would have come out
  // black like ref 100.
  EXPECT_EQ(ImageUtils::remoteRender(99)->rasteriseSync().pixelColor(0, 0), 0xFFFFFFFFu);
}

TEST_F(RemoteRendersTest, RegisteringAgainReplacesAndWakesWaiters) {
  auto waited = ImageUtils::awaitRemoteRender(9);
  // The loop's clock counts microseconds, so this is one second. The wait must stay open because
  // nothing is registered under ref 9 yet.
  loop().advance(1'000'000);
  EXPECT_FALSE(waited.isComplete());
  // The width of 3 and the height of 5 differ, so swapped sides would show. The square fills only
  // rows 0 to 2 of the five.
  ImageUtils::registerRemotePicture(9, square(0xFFFF0000, 3), 3, 5, 0, 2);
  loop().runUntilIdle();
  ASSERT_TRUE(waited.isComplete());
  ASSERT_TRUE(waited.get());
  EXPECT_EQ(waited.get()->depth(), 2);

  // The same ref gets a green picture in place of the red one. The PNG asked for next must be of
  // this second picture.
  ImageUtils::registerRemotePicture(9, square(0xFF00FF00, 3), 3, 5, 0, 0);
  auto png = ImageUtils::encodeRemoteImagePng(9);
  loop().runUntilIdle();
  ASSERT_TRUE(png.isComplete() && png.get());
  const RgbaPixels pixels = decodeRgba(*png.get());
  EXPECT_EQ(pixels.width, 3);
  EXPECT_EQ(pixels.height, 5);
  // The pixels are four bytes each in the order red, green, blue, alpha, so byte 1 is the green of
  // pixel (0, 0). It would be 0 if the red picture were still registered.
  EXPECT_EQ(pixels.rgba[1], 0xFF);           // green
  // The index is 4 * 3 * 5 - 1 = 59, the alpha of the last pixel (2, 4). Row 4 lies outside the
  // square and must stay transparent.
  EXPECT_EQ(pixels.rgba[4 * 3 * 5 - 1], 0);  // below the drawn square

  auto never = ImageUtils::awaitRemoteRender(10);
  // Reaching the limit completes the wait with null, so a caller has to check the render it gets
  // and cannot count on one.
  loop().advance(ImageUtils::kRenderWait);
  loop().runUntilIdle();
  ASSERT_TRUE(never.isComplete());
  EXPECT_EQ(never.get(), nullptr);
}

// An image element that waits for its render shows it once it arrives.
TEST_F(RemoteRendersTest, ElementsWaitForTheirRender) {
  ConfigFlags flags;
  flags.preserve_icon_colors = true;
  setConfigFlags(flags);
  auto image = std::make_shared<VImage>();
  image->remoteRef = 12;
  show(ImageUtils::buildVImage(image, {.size = 16}));
  // Ref 12 has no render yet, so building and showing the element must work without one and leave
  // the view blank.
  EXPECT_EQ(inked(), 0);
  ImageUtils::registerRemotePicture(12, square(0xFF0000FF, 16), 16, 16, 0, 0);
  show(ImageUtils::buildVImage(image, {.size = 16}));
  EXPECT_EQ(pixel(8, 8), 0xFF0000FFu);
}

TEST_F(RemoteRendersTest, GroundColourIsTheOpaqueCentreOfARegisteredRender) {
  tk::PictureRecorder recorder;
  // The rectangle covers columns 0 and 1 of a render four wide. Pixel (2, 2) is the first clear
  // one to the right of it, which makes this the edge case for the centre.
  recorder.beginRecording().drawRect(tk::Rect::fromLTWH(0, 0, 2, 4), tk::Paint::fill(0x80FF0000));
  ImageUtils::registerRemotePicture(21, recorder.endRecording(), 4, 4, 0, 0);  // centre (2, 2) stays clear
  ImageUtils::registerRemotePicture(22, square(0x8000FF00, 4), 4, 4, 0, 0);
  // The colour comes as a future that the loop completes, so the loop has to run before the value
  // is read. The optional inside is empty where no ground colour was found.
  const auto colourOf = [this](int64_t ref) {
    VImage image;
    image.remoteRef = ref;
    auto colour = ImageUtils::groundColorOf(image);
    loop().runUntilIdle();
    return colour.get();
  };
  EXPECT_EQ(colourOf(21), std::nullopt);
  // The centre pixel is half transparent, 0x8000FF00, and the answer is the same green with full
  // alpha, 0xFF00FF00.
  EXPECT_EQ(colourOf(22), std::optional<tk::Color>(0xFF00FF00));
  EXPECT_EQ(colourOf(23), std::nullopt);  // not registered
}

TEST_F(RemoteRendersTest, RastersAsBytes) {
  const tk::Image raster = decodeImage(pngOf(2, 1, 0x80FF0000));
  const auto bytesOf = [&](ImageByteFormat format) {
    auto bytes = ImageUtils::toBytes(raster, format);
    loop().runUntilIdle();
    return *bytes.get();
  };
  // The source pixel is 0x80FF0000. Premultiplying gives 255 * 128 / 255 = 128, or 0x80, for red;
  // the tolerance of 1 leaves room for rounding. The straight format keeps red at 0xFF.
  EXPECT_NEAR(bytesOf(ImageByteFormat::rawRgba)[0], 0x80, 1);  // premultiplied red
  EXPECT_EQ(bytesOf(ImageByteFormat::rawStraightRgba)[0], 0xFF);
  EXPECT_EQ(decodeRgba(bytesOf(ImageByteFormat::png)).width, 2);
}

// ---- colour states ------------------------------------------------------------

constexpr tk::Color kWhite = 0xFFFFFFFF;

// The dark flag is set on the theme and on its scheme alike, so that no code reading one of them
// disagrees with code reading the other.
ThemeData themeWith(tk::Color surface, tk::Color onSurface, bool dark) {
  ThemeData data;
  data.dark = dark;
  data.scheme.dark = dark;
  data.scheme.roles.surface = surface;
  data.scheme.roles.onSurface = onSurface;
  return data;
}

class RemoteRenderColours : public RemoteRendersTest {
 protected:
  // ThemeCore is one shared instance, so a remap left on would change the colours of the tests
  // that run after this one.
  ~RemoteRenderColours() override {
    core_.setAppColorRemap(std::nullopt, light_);
    core_.setAppGroundRemap(std::nullopt, light_);
  }
  ThemeCore& core_ = ThemeCore::instance();
  const ThemeData light_ = themeWith(0xFFFFFFFF, 0xFF000000, false);
  const ThemeData dark_ = themeWith(0xFF333333, 0xFFCCCCCC, true);
};

// A light host shown dark draws its white ground as the dark surface; the
// host reads its own white back, before and after the user switched back.
TEST_F(RemoteRenderColours, ARenderKeepsTheStateItWasDrawnUnderAndConvertsToTheOther) {
  core_.setAppColorRemap(light_, dark_);
  // With the remap on, white is turned into 0xFF333333 before it is recorded. The picture thus
  // holds dark pixels, and the render notes the state it was registered under.
  ImageUtils::registerRemotePicture(31, square(remapAppColor(kWhite), 4), 4, 4, 0, 0);
  RemoteRender& drawnDark = *ImageUtils::remoteRender(31);
  EXPECT_FALSE(drawnDark.stale());
  EXPECT_EQ(&drawnDark.rasterise(), &drawnDark.rasteriseSync());  // already as shown
  EXPECT_EQ(drawnDark.rasterise().pixelColor(1, 1), 0xFF333333u);
  // Passing false asks for the host's own colours, so the recorded 0xFF333333 is converted back to
  // white.
  EXPECT_EQ(drawnDark.rasterise(false).pixelColor(1, 1), kWhite);
  VImage image;
  image.remoteRef = 31;
  // The key names the colour state as well as the ref. The same ref gives another key once the
  // remap is off, so an image kept under the old key is not taken for the new state.
  EXPECT_EQ(ImageUtils::stableImageKey(&image), "remote-31-inverted");

  core_.setAppColorRemap(std::nullopt, light_);
  ImageUtils::registerRemotePicture(32, square(kWhite, 4), 4, 4, 0, 0);
  RemoteRender& drawnLight = *ImageUtils::remoteRender(32);
  EXPECT_TRUE(drawnDark.stale());
  EXPECT_FALSE(drawnLight.stale());
  EXPECT_EQ(ImageUtils::stableImageKey(&image), "remote-31-app");
  // The render was recorded dark and the app is now shown light, so this call converts the raster.
  // The address is kept to check that the next call returns the same converted raster.
  const tk::Image& back = drawnDark.rasterise();
  EXPECT_EQ(back.pixelColor(1, 1), kWhite);
  EXPECT_EQ(&drawnDark.rasterise(), &back);  // converted once
  auto png = ImageUtils::encodeRemoteImagePng(31);
  loop().runUntilIdle();
  ASSERT_TRUE(png.isComplete() && png.get());
  EXPECT_EQ(decodeRgba(*png.get()).rgba[0], 0xFF);  // white, as the host drew it

  // Shown dark again: the render drawn light is the stale one now.
  core_.setAppColorRemap(light_, dark_);
  // Staleness compares the recorded state with the current one at each call: drawnDark went from
  // fresh to stale and is fresh again without being registered anew.
  EXPECT_FALSE(drawnDark.stale());
  EXPECT_TRUE(drawnLight.stale());
  EXPECT_EQ(drawnLight.rasterise().pixelColor(1, 1), 0xFF333333u);
  EXPECT_EQ(drawnDark.rasterise().pixelColor(1, 1), 0xFF333333u);
}

TEST_F(RemoteRenderColours, EqualContentSharesARasterOnlyWithinOneRecordedState) {
  // Ref 41 is registered before the remap and ref 42 under it, both with key 500. Both are
  // rasterised only afterwards, so what separates them is the state at registration. Sharing by
  // key alone would give both one raster.
  ImageUtils::registerRemotePicture(41, square(kWhite, 2), 2, 2, 500, 0);
  core_.setAppColorRemap(light_, dark_);
  ImageUtils::registerRemotePicture(42, square(0xFF333333, 2), 2, 2, 500, 0);
  EXPECT_NE(ImageUtils::remoteRender(41)->rasteriseSync().raw(), ImageUtils::remoteRender(42)->rasteriseSync().raw());
  EXPECT_EQ(ImageUtils::remoteRender(42)->rasteriseSync().pixelColor(0, 0), 0xFF333333u);
}

// A host whose own look is light, in a renderer shown dark: a picture of its
// light ground drawn before that used as a background comes in the dark
// ground; one drawn under the same ground pick stays as drawn.
TEST_F(RemoteRenderColours, AGroundBandMovesIntoTheShownThemeAndACheckerboardDoesNot) {
  // Refs 51 and 53 are the same grey square, one registered before the ground remap is set and one
  // after it. Only that order makes their grounds differ below.
  ImageUtils::registerRemotePicture(51, square(0xFFF0F0F0, 4), 4, 4, 0, 0);
  core_.setAppGroundRemap(light_, dark_);
  ImageUtils::registerRemotePicture(53, square(0xFFF0F0F0, 4), 4, 4, 0, 0);
  tk::PictureRecorder recorder;
  tk::Canvas& canvas = recorder.beginRecording();
  // Pixels whose x + y is odd are white and the others black: (1, 0) is white and (0, 0) is black.
  // The picture therefore has no single ground colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      canvas.drawRect(tk::Rect::fromLTWH(x, y, 1, 1), tk::Paint::fill((x + y) % 2 ? kWhite : 0xFF000000));
  ImageUtils::registerRemotePicture(52, recorder.endRecording(), 4, 4, 0, 0);
  EXPECT_FALSE(ImageUtils::remoteRender(51)->groundPick());
  ASSERT_TRUE(ImageUtils::remoteRender(53)->groundPick());
  const auto groundOf = [this](int64_t ref) {
    VImage image;
    image.remoteRef = ref;
    auto colour = ImageUtils::groundColorOf(image);
    loop().runUntilIdle();
    return colour.get();
  };
  EXPECT_EQ(groundOf(51), std::optional<tk::Color>(appGround(0xFFF0F0F0)));
  // This guards the check above: if the remap left 0xFFF0F0F0 as it is, that check would pass
  // without any conversion.
  EXPECT_NE(appGround(0xFFF0F0F0), 0xFFF0F0F0u);
  EXPECT_EQ(groundOf(53), std::optional<tk::Color>(0xFFF0F0F0));
  const tk::Image& checker = ImageUtils::remoteRender(52)->rasteriseGround();
  EXPECT_EQ(checker.pixelColor(1, 0), kWhite);
  EXPECT_EQ(checker.pixelColor(0, 0), 0xFF000000u);
}

}  // namespace
}  // namespace kestrel
