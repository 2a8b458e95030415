// The palette's requests to the host, as the test host receives them over a
// real socket: theme flags on 259, the rails choice on 260.
#include "kestrel_ee/src/branding/theme_color_palette_control.h"

#include <gtest/gtest.h>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/theme.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel_ee/src/branding/branding.h"
#include "tests/kestrel/src/app/bridge_fixture.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

using testhost::Message;

class PaletteRequests : public BridgeHostTest {
 protected:
  PaletteRequests() {
    registerBranding();
    waitOpen();
  }
  Message bodyOn(std::int64_t channel, std::size_t n) {
    const std::optional<testhost::Frame> frame = awaitFrame(channel, n);
    return frame ? frame->body : Message{};
  }
};

TEST_F(PaletteRequests, SwatchesAndTheRailsToggleSendTheirValues) {
  syncThemeColor(u" EF4444 ");
  EXPECT_EQ(bodyOn(kPropertySetChannel, 1), (Message{0xBC, 0x11, 0x0D, 'E', 'F', '4', '4', '4', '4', 0x00}));

  // A named swatch forces its mode, so the user's own choice is cleared.
  ThemeCore::instance().themeModeOverride.setValue(ThemeMode::light);
  syncThemeName(u"blackandred", u"dark");
  EXPECT_EQ(bodyOn(kPropertySetChannel, 2), (Message{0xA4, 0x11, 0x09, 'd', 'a', 'r', 'k', 0x1C, 0x17, 'b', 'l',
                                                     'a',  'c',  'k',  'a', 'n', 'd', 'r', 'e',  'd',  0x00}));
  EXPECT_EQ(ThemeCore::instance().themeModeOverride.value(), std::nullopt);

  requestViewRails(false);
  EXPECT_EQ(bodyOn(kViewRailsSetChannel, 1), (Message{0x0B, 'f', 'a', 'l', 's', 'e'}));
  requestViewRails(true);
  EXPECT_EQ(bodyOn(kViewRailsSetChannel, 2), (Message{0x09, 't', 'r', 'u', 'e'}));
  settle();
}

// The strip under a pointer: the fourth seed swatch is EF4444, the toggle
// follows the twelve swatches.
TEST_F(PaletteRequests, TappingTheStripSendsTheSwatchAndTheRailsChoice) {
  tk::WidgetsBinding::instance().setManualFrames(true);
  tk::HeadlessView view({400, 40});
  view.setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<ThemeColorToolbarPaletteControl>(true)));
  tk::WidgetsBinding::instance().pump();
  int pointer = 0;
  const auto tap = [&](double x) {
    for (const bool down : {true, false}) {
      tk::PointerEventData d;
      d.type = down ? tk::PointerEventType::down : tk::PointerEventType::up;
      d.position = {x, 9};
      d.buttons = down ? tk::kPrimaryButton : 0;
      d.down = down;
      d.pointer = down ? ++pointer : pointer;
      view.dispatchPointer(d);
      loop().runUntilIdle();
    }
  };
  EXPECT_EQ(view.pixel(71, 9), 0xFFEF4444u);
  tap(71);
  EXPECT_EQ(bodyOn(kPropertySetChannel, 1), (Message{0xBC, 0x11, 0x0D, 'E', 'F', '4', '4', '4', '4', 0x00}));
  tap(253);  // folders are docked: hide the rails
  EXPECT_EQ(bodyOn(kViewRailsSetChannel, 1), (Message{0x0B, 'f', 'a', 'l', 's', 'e'}));
  settle();
  EXPECT_EQ(framesOn(kPropertySetChannel).size(), 1u);
}

// The swatches' border is the palette record's; a theme without one gives
// its scheme's outlineVariant.
TEST_F(PaletteRequests, TheSwatchBorderComesFromThePaletteRecordOrTheScheme) {
  tk::WidgetsBinding::instance().setManualFrames(true);
  tk::HeadlessView view({300, 40});
  ThemeData theme;
  theme.scheme = createLightColorScheme();
  theme.scheme.roles.outlineVariant = 0xFF00FF00;
  const auto strip = [&](const ThemeData& data) {
    view.setContent(tk::make<Theme>(
        data, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<ThemeColorToolbarPaletteControl>(false))));
    tk::WidgetsBinding::instance().pump();
    return view.pixel(2, 9);  // the first swatch's left edge
  };
  EXPECT_EQ(strip(theme), 0xFF00FF00u);
  auto palette = std::make_shared<ThemeColorPaletteThemeExtension>(*buildThemeColorPaletteTheme(theme.scheme));
  palette->borderColor = 0xFFFF00FF;
  theme.extensions.put(palette);
  EXPECT_EQ(strip(theme), 0xFFFF00FFu);
  EXPECT_EQ(view.pixel(10, 9), 0xFF1847CAu);  // the fill inside it
}

TEST_F(PaletteRequests, ARequestIsCurrentOnlyWhenTheConfigurationHoldsItExactly) {
  auto flags = std::make_shared<ConfigFlags>();
  flags->theme_color = u"EF4444";
  applyConfigFlags(flags);
  ThemeFlags same;
  same.themeColor = u" EF4444 ";
  EXPECT_TRUE(same.isCurrent());
  ThemeFlags otherCase;
  otherCase.themeColor = u"ef4444";
  EXPECT_FALSE(otherCase.isCurrent());
  ThemeFlags named;
  named.themeName = u"vintra";
  EXPECT_FALSE(named.isCurrent());
  EXPECT_TRUE(ThemeFlags{}.isCurrent());
}

}  // namespace
}  // namespace kestrel
