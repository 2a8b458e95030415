// The theme the host's configuration selects, end to end: the test host
// sends the configuration and a primary push button over loopback, the app
// root shows them headless on the loop's fake clock, and the button's fill
// is read from the pixels. The palette strip's requests travel back to the
// host, and its covering picture goes once the host's answer applied.
#include <gtest/gtest.h>

#include "kestrel/src/app/tessel_app.h"
#include "kestrel/src/app/theme_transition.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/dynamic_scheme.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel_ee/src/branding/branding.h"
#include "kestrel_ee/src/branding/theme_color_palette_control.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kProperties = channel::kSwtTesselProperties;
constexpr int64_t kForceTheme = 1106, kShowPalette = 1116, kThemeColor = 1118, kColorsByWidget = 1119,
                  kThemeName = 1120;
constexpr int64_t kButtonType = type::kButton, kCompositeType = type::kComposite;
constexpr int64_t kRootId = 1, kButtonId = 2;
constexpr tk::Offset kInButton{15, 24};      // the fill, left of the label
constexpr tk::Offset kEF4444{71, 69};        // the fourth seed swatch of the strip at y 60
constexpr tk::Color kTeal = 0xFFBEDFE4;      // teal's push buttons in both modes
constexpr tk::Color kStandard = 0xFF0F766E;  // "standard" light: its primary

// A map of texts as the properties record carries it.
std::vector<uint8_t> textMap(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<uint8_t> out{static_cast<uint8_t>(entries.size() + 1)};
  for (const auto& [key, value] : entries) {
    for (const std::string* text : {&key, &value}) {
      out.push_back(static_cast<uint8_t>(text->size() * 2 + 1));
      out.insert(out.end(), text->begin(), text->end());
    }
  }
  return out;
}

class ThemeSelection : public HostTest {
 protected:
  ThemeSelection() : HostTest({300, 160}) {
    registerBranding();
    initSwtTesselProperties();
  }

  // The host's configuration, seen to apply, then the theme's animation run out.
  void configure(const testhost::Record& record) {
    const int64_t before = configFlagsVersion().value();
    host.send(testhost::frameOn(kProperties, record.bytes()));
    ASSERT_TRUE(waitFor([&] { return configFlagsVersion().value() > before; }));
    settleFrames();
  }
  void settleFrames() {
    for (int i = 0; i < 4; ++i) {
      pump();
      advanceMs(100);
    }
    pump();
  }

  // A primary push button in a composite, the palette strip under it, in the
  // app root of the Display.
  void show(ThemeMode mode, std::optional<tk::Color> ground = std::nullopt) {
    RecordBytes composite;
    composite.field(1025).varint(2).ref(kButtonId);
    if (ground) {
      const tk::Color g = *ground;  // stored blue first
      composite.field(1152).byte(1).bytes({static_cast<uint8_t>(g), static_cast<uint8_t>(g >> 8),
                                           static_cast<uint8_t>(g >> 16), static_cast<uint8_t>(g >> 24)});
    }
    rect(composite, 0, 0, 220, 50);
    RecordBytes button;
    button.field(323).byte(1);
    button.field(325).string("Button");
    rect(button, 10, 10, 90, 28);
    button.field(1160).byte(2);
    button.field(6208).zigzag(0x8);
    host.send(testhost::frameOn(
        VRegistry::kWireChannel,
        WireMessage().whole(kCompositeType, kRootId, 1, composite).whole(kButtonType, kButtonId, 1, button).bytes()));
    VRegistry& registry = VRegistry::instance();
    ASSERT_TRUE(waitFor([&] { return registry.valueAt(WidgetKey::of(kButtonType, kButtonId)) != nullptr; }));
    const auto model = registry.valueAt(WidgetKey::of(kCompositeType, kRootId));
    const tk::WidgetPtr content = tk::make<ControlOverlay>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
        tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(model)),
        tk::make<tk::Positioned>(tk::Positioned::Edges{.left = 0.0, .top = 60.0},
                                 tk::make<ThemeColorToolbarPaletteControl>(true)),
        tk::make<tk::Positioned>(tk::Positioned::Edges{.left = 0.0, .top = 110.0, .width = 300.0, .height = 40.0},
                                 tk::make<tk::Builder>([model](tk::BuildContext& context) -> tk::WidgetPtr {
                                   // The composite's host ground as a family paints one.
                                   Theme::maybeOf(context);
                                   const auto* composite = dynamic_cast<const VComposite*>(model.get());
                                   const tk::Color ground = composite && composite->background
                                                                ? groundFromVColor(*composite->background)
                                                                : tk::colors::transparent;
                                   return tk::make<tk::ColoredBox>(ground);
                                 }))}));
    view_->setContent(tk::make<TesselApp>(content, mode, std::nullopt, true, true));
    settleFrames();
  }
  tk::Color at(tk::Offset p) { return headless().pixel(static_cast<int>(p.dx), static_cast<int>(p.dy)); }
};

TEST_F(ThemeSelection, TheThemeNameSelectsTheRecipeAsTrimmedAndSpelled) {
  struct Case {
    const char16_t* name;
    const char16_t* force;
    tk::Color button;
    bool focusIndicators;
  };
  show(ThemeMode::light);
  for (const Case& c : {Case{u" teal ", u"light", kTeal, false}, Case{u" teal ", u"dark", kTeal, false},
                        Case{u"Teal", u"light", kStandard, false}, Case{u"blackandred", u"light", 0, true}}) {
    SCOPED_TRACE(tk::utf16ToUtf8(c.name) + " " + tk::utf16ToUtf8(c.force));
    configure(testhost::Record().string(kForceTheme, c.force).string(kThemeName, c.name));
    EXPECT_EQ(ThemeCore::instance().darkModeActive, std::u16string_view(c.force) == u"dark");
    if (c.button != 0) {
      EXPECT_EQ(at(kInButton), c.button);
    }
    EXPECT_EQ(focusIndicators(), c.focusIndicators);
  }
  // Under a theme name the strip holds the five named swatches, each the
  // recipe's surface on the left and its primary on the right.
  const ColorScheme& vintra = namedThemeFor(u"vintra").lightScheme;
  EXPECT_EQ(at({5, 69}), vintra.surface());
  EXPECT_EQ(at({16, 69}), vintra.primary());
  EXPECT_EQ(at({5 + 4 * 20, 69}), namedThemeFor(u"blackandred").darkScheme.surface());
  EXPECT_NE(at({5 + 5 * 20 + 4, 69}), 0xFFEC4899u);  // the sixth seed swatch is gone
  // Its title strip is black in dark brightness only, and only while no
  // theme colour is given.
  EXPECT_EQ(namedThemeBarColor(*getConfigFlags(), true), 0xFF000000u);
  EXPECT_EQ(namedThemeBarColor(*getConfigFlags(), false), std::nullopt);
  configure(testhost::Record().string(kThemeColor, u"22C55E").string(kThemeName, u"blackandred"));
  EXPECT_EQ(namedThemeBarColor(*getConfigFlags(), true), std::nullopt);
}

TEST_F(ThemeSelection, AFamilyColourRecoloursOnlyItsFamilyAndKeysAreTakenAsSent) {
  show(ThemeMode::light);
  const tk::Color seeded = schemeFromSeed(0xFF22C55E, false).primary();
  const tk::Color red = schemeFromSeed(0xFFEF4444, false).primary();
  configure(testhost::Record().string(kThemeColor, u"22C55E"));
  EXPECT_EQ(at(kInButton), seeded);
  const tk::Color swatchBorder = at({61, 60});
  configure(testhost::Record().string(kThemeColor, u"22C55E").raw(kColorsByWidget, textMap({{"button", "EF4444"}})));
  EXPECT_EQ(at(kInButton), red);
  EXPECT_EQ(at({61, 60}), swatchBorder);  // the palette follows only "toolbar"
  configure(testhost::Record().string(kThemeColor, u"22C55E").raw(kColorsByWidget, textMap({{"Button", "EF4444"}})));
  EXPECT_EQ(at(kInButton), seeded);
}

TEST_F(ThemeSelection, ASeedSwatchAsksTheHostAndItsPictureGoesWithTheAnswer) {
  show(ThemeMode::light);
  configure(testhost::Record().boolean(kShowPalette, true));
  const tk::Color before = at(kInButton);
  EXPECT_EQ(before, schemeFromSeed(0xFF1847CA, false).primary());
  ASSERT_EQ(at(kEF4444), 0xFFEF4444u);
  click(kEF4444);
  const auto sent = awaitFrames({259}, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (testhost::Message{0xBC, 0x11, 0x0D, 'E', 'F', '4', '4', '4', '4', 0x00}));
  EXPECT_TRUE(ThemeTransition::covering());

  // The answer holds the colour: the picture fades and the new look shows.
  configure(testhost::Record().boolean(kShowPalette, true).string(kThemeColor, u"EF4444"));
  settleFrames();
  EXPECT_FALSE(ThemeTransition::covering());
  EXPECT_EQ(at(kInButton), schemeFromSeed(0xFFEF4444, false).primary());
}

TEST_F(ThemeSelection, WithoutAnAnswerThePictureGoesAfterThreeSeconds) {
  show(ThemeMode::light);
  click(kEF4444);
  awaitFrames({259}, 1);
  ASSERT_TRUE(ThemeTransition::covering());
  advanceMs(2900);
  pump();
  EXPECT_TRUE(ThemeTransition::covering());
  advanceMs(100);
  pump();
  // Then a short fade, 50 ms a frame.
  int frames = 0;
  for (; frames < 20 && ThemeTransition::covering(); ++frames) {
    advanceMs(50);
    pump();
  }
  EXPECT_LT(frames, 20);
}

// A swatch names itself after the host's hover delay; the rails toggle
// shows the view_sidebar glyph in the primary colour while rails are docked.
TEST_F(ThemeSelection, TheStripsLabelsAndTheRailsGlyph) {
  constexpr tk::Color kTooltipFill = 0xFFF1EFF6;              // the light theme's tooltip ground
  constexpr tk::Offset kInTooltip{71 + 12 + 3, 69 + 20 + 3};  // the pointer, the tooltip's offset, its border
  show(ThemeMode::light);
  const tk::Color ground = at(kInTooltip);
  pointer(tk::PointerEventType::hover, kEF4444);
  advanceMs(500);
  pump();
  EXPECT_EQ(at(kInTooltip), ground);
  advanceMs(100);
  pump();
  EXPECT_EQ(at(kInTooltip), kTooltipFill);
  pointer(tk::PointerEventType::hover, {200, 150});
  pump();
  EXPECT_EQ(at(kInTooltip), ground);

  const tk::Color primary = schemeFromSeed(0xFF1847CA, false).primary();
  int inked = 0;
  for (int y = 60; y < 78; ++y)
    for (int x = 244; x < 262; ++x) inked += headless().pixel(x, y) == primary;
  EXPECT_GT(inked, 20);
  // Rails are docked, so the toggle asks to hide them.
  click({253, 69});
  const auto rails = awaitFrames({260}, 1);
  ASSERT_EQ(rails.size(), 1u);
  EXPECT_EQ(rails[0].body, (testhost::Message{0x0B, 'f', 'a', 'l', 's', 'e'}));
}

// A forced light app shown dark by the user's choice: a host ground, as
// the families paint one, comes out at the dark ground's lightness with its
// hue and alpha.
TEST_F(ThemeSelection, TheUsersDarkOverAForcedLightMovesTheHostGround) {
  constexpr tk::Color kHostGround = 0xFFE3EAF2;  // light, slightly blue
  constexpr tk::Offset kInGround{160, 130};
  show(ThemeMode::dark, kHostGround);
  configure(testhost::Record().string(kForceTheme, u"light"));
  EXPECT_EQ(at(kInGround), kHostGround);
  ThemeCore& core = ThemeCore::instance();
  core.themeModeOverride.setValue(ThemeMode::dark);
  settleFrames();
  ASSERT_TRUE(core.colorFrom() && core.colorTo());
  const AnchorPair from = *core.colorFrom(), to = *core.colorTo();
  EXPECT_FALSE(from.dark());
  EXPECT_TRUE(to.dark());
  using widget_utils::toHsl, widget_utils::fromColor;
  const widget_utils::Hsl host = toHsl(fromColor(kHostGround)), shown = toHsl(fromColor(at(kInGround)));
  const double expected =
      to.ground + (host.lightness - from.ground) / (from.text - from.ground) * (to.text - to.ground);
  EXPECT_NEAR(shown.lightness, expected, 1.0 / 255);
  EXPECT_LT(shown.lightness, 0.3);
  EXPECT_NEAR(shown.hue, host.hue, 3);
  EXPECT_EQ(at(kInGround) >> 24, 0xFFu);
}

}  // namespace
}  // namespace kestrel::testing
