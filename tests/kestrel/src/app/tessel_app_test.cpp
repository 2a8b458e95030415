// The app root: the shown theme from the host's configuration, the user's
// override and the colour remaps.
#include <gtest/gtest.h>

#include "kestrel/src/app/tessel_app.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// The default page grounds (chosen by the shown mode, not the brightness of
// the theme), pinned as literals: expected values computed by the theme code
// under test would follow any fault in it.
constexpr tk::Color kLightGround = 0xFFF2F4F7u;
constexpr tk::Color kDarkGround = 0xFF2C2C2Cu;

class TesselAppTest : public ::testing::Test {
 protected:
  // Both trailing switches are on and no background is given, so the ground comes from the theme.
  void show(ThemeMode mode) {
    harness_.show(tk::make<TesselApp>(tk::make<tk::SizedBox>(10.0, 10.0), mode, std::nullopt, true, true));
  }
  // Starts from fresh flags on each call: a value set by an earlier call is gone unless fill sets
  // it again. The pump lets the app rebuild before the checks.
  void configure(const std::function<void(ConfigFlags&)>& fill) {
    auto flags = std::make_shared<ConfigFlags>();
    fill(*flags);
    applyConfigFlags(flags);
    harness_.pump();
  }
  // The child is a box that paints nothing, so this pixel shows the ground behind it.
  tk::Color ground() { return harness_.view().pixel(100, 90); }

  tk::testing::Harness harness_{{200, 100}};
  ThemeCore& theme_ = ThemeCore::instance();
};

// A forced theme alone is no remap. Once the user overrides it, colours are mapped from the forced
// dark look to the light one chosen.
TEST_F(TesselAppTest, ForcedThemeThenUserOverrideRemapsFromTheForcedLook) {
  show(ThemeMode::light);
  EXPECT_EQ(ground(), kLightGround);
  EXPECT_FALSE(theme_.darkModeActive);

  configure([](ConfigFlags& f) { f.force_theme = u"dark"; });
  EXPECT_TRUE(theme_.darkModeActive);
  EXPECT_EQ(ground(), kDarkGround);
  EXPECT_FALSE(theme_.appColorRemap());

  theme_.themeModeOverride.setValue(ThemeMode::light);
  harness_.pump();
  EXPECT_FALSE(theme_.darkModeActive);
  EXPECT_EQ(ground(), kLightGround);
  ASSERT_TRUE(theme_.appColorRemap());
  EXPECT_TRUE(theme_.appColorRemap()->from.dark);
  EXPECT_FALSE(theme_.appColorRemap()->to.dark);
}

// Here the app's own variant is dark while the shown theme is light, so the ground is mapped from
// dark to light. Turning on use_swt_colors drops that remap.
TEST_F(TesselAppTest, GroundRemapFollowsTheAppVariantUnlessHostColoursArePainted) {
  show(ThemeMode::light);
  configure([](ConfigFlags& f) {
    f.force_theme = u"light";
    f.app_variant = u"dark";
  });
  ASSERT_TRUE(theme_.appGroundRemap());
  EXPECT_TRUE(theme_.appGroundRemap()->from.dark);
  EXPECT_FALSE(theme_.appGroundRemap()->to.dark);

  configure([](ConfigFlags& f) {
    f.force_theme = u"light";
    f.app_variant = u"dark";
    f.use_swt_colors = true;
  });
  EXPECT_FALSE(theme_.appGroundRemap());
}

// The name " standard " is trimmed, so the second configuration gives the same line as the first;
// its new hover delay is not part of the line.
TEST_F(TesselAppTest, ThemeLinePrintedOnlyWhenItChanges) {
  ::testing::internal::CaptureStdout();
  show(ThemeMode::light);
  configure([](ConfigFlags& f) { f.theme_name = u" standard "; });
  configure([](ConfigFlags& f) {
    f.theme_name = u"standard";
    f.hover_delay_ms = 100;
  });
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string line = "Theme config -> theme_name=standard, force_theme=null, effective_theme_mode=light";
  const auto first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  // Searching on from just past the first match proves that the line was not printed twice.
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("theme_name=null"), std::string::npos);
}

// The alpha byte 0x12 is replaced by 0xFF and the colour bytes stay, so 0x12345678 becomes
// 0xFF345678.
TEST_F(TesselAppTest, BackgroundArgumentBecomesTheOpaqueGround) {
  harness_.show(tk::make<TesselApp>(tk::make<tk::SizedBox>(10.0, 10.0), ThemeMode::light, 0x12345678u, false, false));
  EXPECT_EQ(ground(), 0xFF345678u);
}

}  // namespace
}  // namespace kestrel
