// Host colours and pictures carried into the shown theme: single colours,
// grounds, pixel buffers, renders made under an earlier remap, and bands.
#include "kestrel/src/theme/core/theme_mode_override.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/app/tessel_app.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

namespace wu = widget_utils;

double lightnessOf(tk::Color c) { return wu::toHsl(wu::fromColor(c)).lightness; }
double hueOf(tk::Color c) { return wu::toHsl(wu::fromColor(c)).hue; }

ThemeData themeWith(tk::Color surface, tk::Color onSurface, bool dark) {
  ThemeData data;
  data.dark = dark;
  data.scheme.dark = dark;
  data.scheme.roles.surface = surface;
  data.scheme.roles.onSurface = onSurface;
  return data;
}

class ThemeModeOverrideTest : public ::testing::Test {
 protected:
  tk::testing::Harness harness_{{200, 100}};
  ThemeCore& core_ = ThemeCore::instance();
  const ThemeData light_ = themeWith(0xFFFFFFFF, 0xFF000000, false);
  const ThemeData dark_ = themeWith(0xFF333333, 0xFFCCCCCC, true);
};

// The host keeps its light colours while the user shows dark: its ground
// fill lands on the dark ground's lightness, hue and alpha kept.
TEST_F(ThemeModeOverrideTest, UserOverrideMovesHostGroundsToTheShownTheme) {
  harness_.show(tk::make<TesselApp>(tk::make<tk::SizedBox>(10.0, 10.0), ThemeMode::light, std::nullopt, true, true));
  auto flags = std::make_shared<ConfigFlags>();
  flags->force_theme = u"light";
  applyConfigFlags(flags);
  harness_.pump();
  EXPECT_EQ(remapAppColor(0x80F2F4F7), 0x80F2F4F7u);
  core_.themeModeOverride.setValue(ThemeMode::dark);
  harness_.pump();
  ASSERT_TRUE(core_.appColorRemap());
  const ThemeData& shown = core_.appColorRemap()->to;
  const tk::Color hostGround = 0x80E8F0FF;  // a pale blue fill at half alpha
  const tk::Color moved = remapAppColor(hostGround);
  EXPECT_NEAR(lightnessOf(moved), lightnessOf(shown.scheme.surface()), 0.06);
  EXPECT_NEAR(hueOf(moved), hueOf(hostGround), 2.0);
  EXPECT_EQ(moved >> 24, 0x80u);
  core_.themeModeOverride.setValue(std::nullopt);
  harness_.pump();
}

TEST_F(ThemeModeOverrideTest, SingleColoursAndGrounds) {
  // Off: unchanged.
  EXPECT_EQ(remapAppColor(0x7F123456), 0x7F123456u);
  EXPECT_EQ(appGround(0x7F123456), 0x7F123456u);

  core_.setAppColorRemap(light_, dark_);
  EXPECT_EQ(remapAppColor(0xFFFFFFFF), 0xFF333333u);
  EXPECT_EQ(remapAppColor(0x40000000), 0x40CCCCCCu);
  // A theme whose ground and text match moves nothing.
  core_.setAppColorRemap(themeWith(0xFF808080, 0xFF808080, false), dark_);
  EXPECT_EQ(remapAppColor(0xFF123456), 0xFF123456u);
  core_.setAppColorRemap(std::nullopt, dark_);

  core_.setAppGroundRemap(light_, dark_);
  EXPECT_EQ(appGround(0xFFF0F0F0), movedColor(0xFFF0F0F0, AnchorPair::of(light_.scheme), AnchorPair::of(dark_.scheme)));
  EXPECT_NE(appGround(0xFFF0F0F0), 0xFFF0F0F0u);
  EXPECT_EQ(appGround(0xFFFF8080), 0xFFFF8080u);  // saturated: not a ground
  EXPECT_EQ(appGround(0xFF404040), 0xFF404040u);  // nearer the text
  EXPECT_EQ(appGround(0x80CCCCCC), 0x80CCCCCCu);  // the shown text colour
  core_.setAppGroundRemap(std::nullopt, dark_);
  EXPECT_TRUE(core_.textPainted().empty());
}

TEST_F(ThemeModeOverrideTest, HostColourRecords) {
  VColor host;
  host.alpha = 0x17F;  // only the low 8 bits count
  host.red = 0x12;
  host.green = 0x34;
  host.blue = 0x156;
  EXPECT_EQ(colorFromVColor(&host), 0x7F123456u);
  EXPECT_EQ(groundFromVColor(host), 0x7F123456u);
  EXPECT_EQ(colorFromVColor(nullptr), 0x00000000u);
  EXPECT_EQ(colorFromVColor(nullptr, 0xFF010203), 0xFF010203u);
  EXPECT_EQ(colorOrNull(nullptr), std::nullopt);
  core_.setAppColorRemap(light_, dark_);
  host.alpha = 0xFF;
  host.red = host.green = host.blue = 0xFF;
  EXPECT_EQ(colorOrNull(&host), 0xFF333333u);
  core_.setAppColorRemap(std::nullopt, dark_);
  EXPECT_EQ(getBackground(), 0xFFFFFFFFu);
  core_.darkModeActive = true;
  EXPECT_EQ(getForeground(), 0xFFFFFFFFu);
  core_.darkModeActive = false;
}

TEST_F(ThemeModeOverrideTest, PixelsKeepTheAnchorsTheyWereDrawnUnder) {
  const std::vector<std::uint8_t> host{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 128, 0, 0, 128};
  std::vector<std::uint8_t> pixels = host;
  EXPECT_FALSE(convertAppPixels(pixels, appColorState(), false));  // nothing was ever remapped

  core_.setAppColorRemap(light_, dark_);
  const AppColorState made = appColorState();
  ASSERT_TRUE(made.remapped);
  EXPECT_FALSE(convertAppPixels(pixels, made, true));  // already as wanted
  EXPECT_TRUE(convertAppPixels(pixels, {}, true));
  EXPECT_EQ(pixels[0], 0x33);
  EXPECT_EQ(std::vector(pixels.begin(), pixels.begin() + 4), std::vector(pixels.begin() + 4, pixels.begin() + 8));
  EXPECT_EQ(std::vector(pixels.begin() + 8, pixels.begin() + 12), std::vector<std::uint8_t>(4, 0));

  // The theme changes before the remapped picture goes back to host
  // colours: its own anchors bring back the host's pixels.
  core_.setAppColorRemap(themeWith(0xFFEEEEEE, 0xFF111111, false), themeWith(0xFF000000, 0xFFFFFFFF, true));
  EXPECT_TRUE(convertAppPixels(pixels, made, false));
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(pixels[i], host[i], 1) << i;
  core_.setAppColorRemap(std::nullopt, dark_);
}

TEST_F(ThemeModeOverrideTest, BandsOfGroundColours) {
  const auto fill = [](std::size_t w, std::size_t h, auto colourAt) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t v = colourAt(x, y);
        out.insert(out.end(), {v, v, v, 255});
      }
    }
    return out;
  };
  core_.setAppGroundRemap(light_, dark_);
  // A light gradient across the rows: a band of the light ground.
  std::vector<std::uint8_t> band = fill(4, 8, [](std::size_t, std::size_t y) { return 240 + y; });
  EXPECT_TRUE(moveGroundPixels(band, 4, std::nullopt));
  EXPECT_LT(band[0], 0x40);
  std::vector<std::uint8_t> checker = fill(4, 4, [](std::size_t x, std::size_t y) { return (x + y) % 2 ? 250 : 5; });
  const std::vector<std::uint8_t> before = checker;
  EXPECT_FALSE(moveGroundPixels(checker, 4, std::nullopt));
  EXPECT_EQ(checker, before);
  // Already the shown theme's ground.
  std::vector<std::uint8_t> shown = fill(4, 2, [](std::size_t, std::size_t) { return 0x33; });
  EXPECT_FALSE(moveGroundPixels(shown, 4, appGroundPick()));
  std::vector<std::uint8_t> narrow(8, 255);
  EXPECT_FALSE(moveGroundPixels(narrow, 4, appGroundPick()));
  EXPECT_FALSE(moveGroundPixels(narrow, 0, appGroundPick()));
  core_.setAppGroundRemap(std::nullopt, dark_);
}

}  // namespace
}  // namespace kestrel
