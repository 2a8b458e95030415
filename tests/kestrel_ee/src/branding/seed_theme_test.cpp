// The themes of an app that names no theme: seeded from theme_color, each
// family recoloured by its own entry in theme_colors_by_widget.
#include "kestrel_ee/src/branding/seed_theme.h"

#include <gtest/gtest.h>

#include "kestrel/src/theme/records/dynamic_scheme.h"
#include "kestrel_ee/src/branding/branding.h"
#include "kestrel_ee/src/branding/theme_color_palette_theme_settings.h"
#include "tests/kestrel/src/theme/records/record_order.h"
#include "tests/toolkit/widgets/harness.h"

namespace kestrel {
namespace {

class SeedThemeTest : public ::testing::Test {
 protected:
  void configure(std::optional<std::u16string> color, std::map<std::u16string, std::u16string> byWidget = {}) {
    auto flags = std::make_shared<ConfigFlags>();
    flags->theme_color = std::move(color);
    if (!byWidget.empty()) flags->theme_colors_by_widget = std::move(byWidget);
    applyConfigFlags(flags);
  }
  ThemeData hookTheme(bool dark) { return (*core_.defaultThemeHook)(std::nullopt, dark); }

  // The record types whose records differ between the two themes.
  static std::vector<std::string_view> differing(const ThemeData& a, const ThemeData& b) {
    std::vector<std::string_view> out;
    EXPECT_EQ(a.extensions.size(), b.extensions.size());
    for (const tk::ThemeExtensionPtr& record : a.extensions.records()) {
      const tk::ThemeExtension* other = b.extensions.find(record->type());
      if (other == nullptr || !record->equalsExtension(*other)) out.push_back(themeRecordName(*record));
    }
    return out;
  }

  tk::testing::Harness harness_;
  ThemeCore& core_ = ThemeCore::instance();
};

TEST_F(SeedThemeTest, AFamilyColourRecoloursOnlyItsFamily) {
  registerBranding();
  ASSERT_TRUE(core_.defaultThemeHook);
  configure(u"22C55E");
  const ThemeData plain = hookTheme(false);
  EXPECT_EQ(plain.scheme, schemeFromSeed(0xFF22C55E, false));
  configure(u"22C55E", {{u"button", u"EF4444"}});
  const ThemeData button = hookTheme(false);
  EXPECT_EQ(differing(plain, button), std::vector<std::string_view>{ButtonThemeExtension::kName});
  ThemeInputs red = recordInputs(false);
  red.scheme = schemeFromSeed(0xFFEF4444, false);
  red.extension = ColorSchemeExtension::derive(red.scheme);
  red.text = button.textTheme;
  EXPECT_EQ(*button.extensions.get<ButtonThemeExtension>(), *buildButtonTheme(red, false));
  // Keys are matched as sent, and a colour that does not parse is none.
  configure(u"22C55E", {{u"Button", u"EF4444"}, {u"label", u"#EF4444"}});
  EXPECT_TRUE(differing(plain, hookTheme(false)).empty());
  // The tool bar's colour reaches its records together.
  configure(u"22C55E", {{u"toolbar", u"EF4444"}});
  std::vector<std::string_view> toolbar = differing(plain, hookTheme(false));
  std::sort(toolbar.begin(), toolbar.end());
  std::vector<std::string_view> expected{ToolBarThemeExtension::kName, ThemeColorPaletteThemeExtension::kName,
                                         ScalingScaleThemeExtension::kName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(toolbar, expected);
}

TEST_F(SeedThemeTest, DefaultSeedGroundAndTheRecordsEveryThemeNeeds) {
  for (const std::optional<std::u16string>& color :
       std::vector<std::optional<std::u16string>>{std::nullopt, u"#22C55E", u"22C55"}) {
    configure(color);
    EXPECT_EQ(parseGlobalSeedColor(*getConfigFlags()), std::nullopt);
    EXPECT_EQ(createDarkDefaultTheme(std::nullopt, std::nullopt).scheme, schemeFromSeed(kDefaultSeedColor, true));
  }
  configure(u" 22c55e ");
  EXPECT_EQ(parseGlobalSeedColor(*getConfigFlags()), 0xFF22C55Eu);

  core_.darkModeActive = true;
  EXPECT_EQ(createLightDefaultTheme(std::nullopt, std::nullopt).pageBackground(), 0xFF2C2C2Cu);
  core_.darkModeActive = false;
  EXPECT_EQ(createDarkDefaultTheme(std::nullopt, std::nullopt).pageBackground(), 0xFFF2F4F7u);
  EXPECT_EQ(createDarkDefaultTheme(0x123456, std::nullopt).pageBackground(), 0xFF123456u);

  // The view rails and the file dialog read their record unchecked: a seeded
  // theme carries the standard theme's.
  for (const bool dark : {false, true}) {
    const ThemeData seeded =
        dark ? createDarkDefaultTheme(std::nullopt, 0xFF22C55E) : createLightDefaultTheme(std::nullopt, 0xFF22C55E);
    const ThemeData standard = standardTheme().build(std::nullopt, dark);
    ASSERT_NE(seeded.extensions.get<ViewRailsThemeExtension>(), nullptr);
    ASSERT_NE(seeded.extensions.get<FileDialogThemeExtension>(), nullptr);
    EXPECT_EQ(*seeded.extensions.get<ViewRailsThemeExtension>(), *standard.extensions.get<ViewRailsThemeExtension>());
    EXPECT_EQ(*seeded.extensions.get<FileDialogThemeExtension>(), *standard.extensions.get<FileDialogThemeExtension>());
    // The composed order with the palette after StyledText, then the two
    // records they borrow.
    std::vector<std::string_view> order;
    for (const std::string_view name : testing::kComposedOrder) {
      if (name == "ViewRailsThemeExtension" || name == "FileDialogThemeExtension") continue;
      order.push_back(name);
      if (name == "StyledTextThemeExtension") order.push_back("ThemeColorPaletteThemeExtension");
    }
    order.insert(order.end(), {"ViewRailsThemeExtension", "FileDialogThemeExtension"});
    EXPECT_EQ(testing::recordOrder(seeded), order);
    EXPECT_EQ(*seeded.extensions.get<ThemeColorPaletteThemeExtension>(), *buildThemeColorPaletteTheme(seeded.scheme));
  }
}

TEST_F(SeedThemeTest, TheCatalogueIsRegisteredByName) {
  const NamedTheme* standard = &namedThemeFor(u"teal");  // before the registration
  registerBranding();
  EXPECT_EQ(&namedThemeFor(u"Teal"), standard);
  const NamedTheme& teal = namedThemeFor(u" teal ");
  ASSERT_NE(&teal, standard);
  for (const bool dark : {false, true}) {
    const ThemeData data = teal.build(std::nullopt, dark);
    EXPECT_EQ(data.extensions.get<ButtonThemeExtension>()->pushButtonColor, 0xFFBEDFE4u) << dark;
    EXPECT_EQ(data.scheme.roles.primary, dark ? 0xFF5FAFBFu : 0xFF428F9Fu);
    EXPECT_EQ(data.colorScheme().secondaryPressed, 0xFF9DD2A3u);
    EXPECT_EQ(data.extensions.size(), kThemeRecordCount);
  }

  std::vector<std::string> names;
  for (const auto& entry : core_.namedThemes) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"standard", "nondefault", "compact", "blackandred", "greyandblack",
                                             "rosewave", "sunbeam", "vintra", "green", "teal", "indigo", "emberglow",
                                             "brownandrust", "tomato", "navyandamber", "navyandsky", "cobaltandcyan",
                                             "azure", "greenandcharcoal"}));
  const auto named = [](std::u16string name) {
    auto flags = std::make_shared<ConfigFlags>();
    flags->theme_name = std::move(name);
    applyConfigFlags(flags);
  };
  named(u"blackandred");
  EXPECT_TRUE(focusIndicators());
  named(u"teal");
  EXPECT_FALSE(focusIndicators());
  const NamedTheme& blackAndRed = namedThemeFor(u"blackandred");
  EXPECT_TRUE(blackAndRed.defaultFocusIndicators);
  EXPECT_EQ(blackAndRed.darkBarColor, 0xFF000000u);
  EXPECT_EQ(blackAndRed.darkExtension->primaryVariantDisabled, 0x66000000u);
  // Its widget overrides replace single fields and keep the records' places.
  const ThemeData blackAndRedDark = blackAndRed.build(std::nullopt, true);
  EXPECT_EQ(blackAndRedDark.extensions.get<CTabItemThemeExtension>()->textColor, 0xFFBAB3C0u);
  EXPECT_EQ(blackAndRedDark.extensions.get<ScaleThemeExtension>()->thumbColor, 0xFF9F8EADu);
  EXPECT_EQ(testing::recordOrder(blackAndRedDark), testing::kComposedOrder);
  // No record of its own: both are derived from its schemes, light too.
  const ThemeData sunbeam = namedThemeFor(u"sunbeam").build(std::nullopt, false);
  EXPECT_EQ(sunbeam.colorScheme(), ColorSchemeExtension::derive(sunbeam.scheme));
  EXPECT_EQ(sunbeam.colorScheme().primaryHovered, 0xFF002DADu);
  // A fixed palette's unset tertiary container falls back to tertiary.
  EXPECT_EQ(namedThemeFor(u"vintra").lightScheme.roles.tertiaryContainer, std::nullopt);
  const ThemeData compact = namedThemeFor(u"compact").build(std::nullopt, true);
  EXPECT_EQ(compact.textTheme.displayLarge.fontSize, 34);
  EXPECT_EQ(compact.textTheme.bodyMedium.fontSize, 10);
  EXPECT_EQ(namedThemeFor(u"nondefault").build(std::nullopt, true), createDarkNonDefaultTheme(std::nullopt));
}

}  // namespace
}  // namespace kestrel
