// Theme composition: the base schemes, the ground rule, the colour texts,
// the text theme, the shared-role record of each brightness, and the named
// recipes' lookup, type scales and record replacement.
#include "kestrel/src/theme/core/theme.h"

#include <gtest/gtest.h>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/kestrel/src/theme/records/record_order.h"
#include "tests/toolkit/widgets/harness.h"

namespace kestrel {
namespace {

// Pins the exact colours, type sizes and record order that theme composition yields, from single
// helper functions up to whole named themes. The fixture holds a toolkit harness and a reference
// to the shared ThemeCore, so a test that sets the dark flag or adds a named theme changes that
// one object and not a copy. Themes are built from a host ground and a brightness, then read back
// through their scheme, text theme and extension set. Expected colours are written alpha first, so
// a wrong alpha fails as surely as a wrong hue.
class ThemeTest : public ::testing::Test {
 protected:
  tk::testing::Harness harness_;
  ThemeCore& core_ = ThemeCore::instance();
};

TEST_F(ThemeTest, EdgeCases) {
  struct Ground {
    std::optional<std::int64_t> host;
    bool dark;
    tk::Color expected;
  };
  // Only the low 24 bits of a host ground count, and the alpha is forced to FF: 0x7F123456 gives
  // 0xFF123456, and -1, all ones, gives white. The dark flag matters only when there is no host
  // value.
  for (const Ground& g : std::vector<Ground>{{0x123456, false, 0xFF123456},
                                             {0x7F123456, true, 0xFF123456},
                                             {-1, false, 0xFFFFFFFF},
                                             {std::nullopt, true, 0xFF2C2C2C},
                                             {std::nullopt, false, 0xFFF2F4F7}}) {
    EXPECT_EQ(calculateBackgroundColor(g.host, g.dark), g.expected) << g.host.value_or(-99) << ' ' << g.dark;
  }

  struct Text {
    std::optional<std::u16string> text;
    std::optional<tk::Color> expected;
  };
  // Blanks are trimmed, six hex digits get an opaque alpha, and eight digits carry their own.
  // "0x1a2b3c" is eight characters long, so its length alone would not reject it; the x does, as
  // the g does in "12345g".
  for (const Text& t : std::vector<Text>{{u" 1a2b3c ", 0xFF1A2B3C},
                                         {u"80FF0000", 0x80FF0000},
                                         {u"#1a2b3c", std::nullopt},
                                         {u"0x1a2b3c", std::nullopt},
                                         {u"abc", std::nullopt},
                                         {u"1234567", std::nullopt},
                                         {u"12345g", std::nullopt},
                                         {u"", std::nullopt},
                                         {std::nullopt, std::nullopt}}) {
    EXPECT_EQ(parseThemeColor(t.text), t.expected);
  }

  // Without a host ground the engine's dark flag picks it for both themes.
  core_.darkModeActive = true;
  const ThemeData light = createLightNonDefaultTheme(std::nullopt);
  const ThemeData dark = createDarkNonDefaultTheme(std::nullopt);
  EXPECT_EQ(light.pageBackground(), 0xFF2C2C2Cu);
  EXPECT_EQ(dark.pageBackground(), 0xFF2C2C2Cu);
  // The flag lives in the shared core, so it is put back here. The two themes built above are
  // values and keep the dark ground; only themes built from now on see the change.
  core_.darkModeActive = false;
  EXPECT_EQ(createDarkNonDefaultTheme(std::nullopt).pageBackground(), 0xFFF2F4F7u);
  // A host ground wins over the flag and still loses its own alpha, 7F becoming FF.
  EXPECT_EQ(createDarkNonDefaultTheme(0x7F123456).pageBackground(), 0xFF123456u);

  // Light takes the fixed shared-role record; dark derives its own.
  EXPECT_EQ(light.colorScheme(), ColorSchemeExtension{});
  EXPECT_EQ(light.colorScheme().primaryHovered, 0xFF4A4A4Au);
  EXPECT_EQ(dark.colorScheme().primaryHovered, 0xFF002DADu);
  EXPECT_EQ(dark.colorScheme().onSurfaceVariantDisabled, 0x80F9FAFBu);
  const ColorSchemeExtension& fixed = light.colorScheme();
  for (const auto& [value, expected] :
       std::vector<std::pair<tk::Color, tk::Color>>{{fixed.secondaryPressed, 0xFFDCDCDC},
                                                    {fixed.primaryVariantDisabled, 0xFFF4F4F8},
                                                    {fixed.surfaceBorderDisabled, 0x33171819},
                                                    {fixed.surfacePlaceholder, 0xFF6E7075},
                                                    {fixed.neutral, 0xFFF0F2F5},
                                                    {fixed.labelInputDefault, 0xFF47494D},
                                                    {fixed.ctabFolderHighlightColor, 0xFF626262},
                                                    {fixed.ctabFolderUnselectedColor, 0xFFE7E8E8},
                                                    {fixed.toolbarDivider, 0xFFDBDBDB},
                                                    {fixed.ctabFolderSelectedTextColor, 0xFFFFFFFF}}) {
    EXPECT_EQ(value, expected);
  }
  // Derived from the base light scheme instead: its outline at 0.12, its
  // tertiary for warnings.
  const ColorSchemeExtension derived = ColorSchemeExtension::derive(light.scheme);
  EXPECT_EQ(derived.primaryHovered, 0xFF002DADu);
  // The opacity replaces the alpha the outline already has instead of multiplying it. The outline
  // is 0x1A171819, and 0.12 * 255 = 30.6 rounds to 31, which is 1F; multiplying 1A by 0.12 would
  // leave only 03.
  EXPECT_EQ(derived.surfaceBorderEnabled, 0x1F171819u);
  EXPECT_EQ(derived.surfaceBorderHovered, 0x4D171819u);
  EXPECT_EQ(derived.warning, 0xFFF59E0Bu);
  EXPECT_NE(derived, fixed);

  // The base schemes: the tuned roles over what the neutral seed gives.
  EXPECT_EQ(light.scheme.roles.primary, 0xFF5959EBu);
  EXPECT_EQ(light.scheme.roles.outline, 0x1A171819u);
  EXPECT_EQ(light.scheme.roles.onPrimaryContainer, 0xFF004F58u);
  EXPECT_EQ(dark.scheme.roles.surface, 0xFF1F2937u);
  EXPECT_EQ(dark.scheme.roles.tertiary, 0xFFBAC6EAu);

  // Body small alone takes onSurfaceVariant; five styles stay unset.
  const TextTheme& text = light.textTheme;
  EXPECT_EQ(text.bodySmall.color, 0xFF6E7075u);
  EXPECT_EQ(text.bodyMedium.color, 0xFF171819u);
  EXPECT_EQ(text.displayLarge.fontSize, 48);
  EXPECT_EQ(text.displayLarge.fontFamily, BundledAssets::family("Inter"));
  // Pointers keep the loop from copying the styles. An unset style equals a default-constructed
  // one, so giving any of these five a size or colour breaks the check.
  for (const tk::TextStyle* unset :
       {&text.displayMedium, &text.displaySmall, &text.headlineMedium, &text.headlineSmall, &text.labelLarge}) {
    EXPECT_EQ(*unset, tk::TextStyle{});
  }
  // The shared roles first, then the 40 families, in theme order; each is
  // found by its type.
  for (const ThemeData* theme : {&light, &dark}) {
    // Inside namespace kestrel, testing means kestrel::testing from record_order.h, which is why
    // the fixture has to write ::testing for the test library's own namespace.
    EXPECT_EQ(testing::recordOrder(*theme), testing::kComposedOrder);
    for (const tk::ThemeExtensionPtr& record : theme->extensions.inOrder()) {
      // Comparing addresses also shows that no type occurs twice: with a duplicate, find could
      // return only one of the two, and the other would fail here.
      EXPECT_EQ(theme->extensions.find(record->type()), record.get());
    }
  }
  // Both ways of reaching the shared roles must lead to the same object, so addresses are
  // compared, not values.
  EXPECT_EQ(light.extensions.get<ColorSchemeExtension>(), &light.colorScheme());
}

// The shared roles as derived from a scheme, the fixed record, the copy and
// the comparison.
TEST_F(ThemeTest, TheSharedRolesRecord) {
  const ColorSchemeExtension derived = ColorSchemeExtension::derive(createLightColorScheme());
  struct Role {
    tk::Color value;
    tk::Color expected;
  };
  // The alphas show the opacity behind each role: 0.2 * 255 = 51 is 33, and 0.04 * 255 = 10.2
  // rounds to 10, which is 0A. At zero opacity the red, green and blue stay, so transparentFill is
  // 0x005959EB and not 0.
  for (const Role& r : std::vector<Role>{{derived.primaryHovered, 0xFF002DAD},
                                         {derived.surfaceBorderEnabled, 0x1F171819},
                                         {derived.surfaceBorderHovered, 0x4D171819},
                                         {derived.onSurfaceVariantDisabled, 0x80171819},
                                         {derived.color16, 0x33F59E0B},
                                         {derived.color18, 0x00F59E0B},
                                         {derived.color19, 0x00F59E0B},
                                         {derived.color33, 0xD9DC0A56},
                                         {derived.transparentFill, 0x005959EB},
                                         {derived.color110, 0x0A171819},
                                         {derived.compositePanelBorderColor, 0x1A171819}}) {
    EXPECT_EQ(r.value, r.expected);
  }
  EXPECT_EQ(ColorSchemeExtension::kFieldCount, 119u);

  // Without tertiary roles the tertiary runs take the secondary ones.
  ColorScheme plain = createLightColorScheme();
  // The assignment runs from right to left and empties all four optional roles, so no part of the
  // tertiary group is left to be picked up.
  plain.roles.tertiary = plain.roles.onTertiary = plain.roles.tertiaryContainer = plain.roles.onTertiaryContainer =
      std::nullopt;
  const ColorSchemeExtension secondary = ColorSchemeExtension::derive(plain);
  EXPECT_EQ(secondary.warning, plain.secondary());
  // The fallback changes the base colour but not the opacity: color16 was the tertiary at 0.2
  // above and is the secondary at 0.2 here.
  EXPECT_EQ(secondary.color16, tk::colorWithOpacity(plain.secondary(), 0.2));
  EXPECT_EQ(secondary.color64, plain.secondary());
  EXPECT_EQ(secondary.color55, plain.onSecondary());
  EXPECT_EQ(secondary.color62, plain.onSecondary());

  // A copy without changes is equal, with the same hash; neutral alone
  // changes colour 103.
  const std::shared_ptr<const ColorSchemeExtension> fixed = createColorSchemeExtension();
  EXPECT_EQ(*fixed, ColorSchemeExtension{});
  // Passing a scheme derives the record from it, while the call without arguments gives the fixed
  // record.
  EXPECT_EQ(*createColorSchemeExtension(createLightColorScheme()), derived);
  const auto same = fixed->copyWith({});
  EXPECT_EQ(*same, *fixed);
  EXPECT_EQ(same->hash(), fixed->hash());
  // Only the members named in the initializer are replaced; the others stay empty and keep the
  // values of the source record.
  const auto neutral = fixed->copyWith({.neutral = 0xFF123456});
  const std::vector<ThemeFieldText> before = describeThemeRecord(*fixed), after = describeThemeRecord(*neutral);
  ASSERT_EQ(after.size(), 119u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Indexes count from zero, so 102 is the 103rd field. The check works both ways: that text
    // must differ, and the other 118 must not.
    EXPECT_EQ(after[i].value == before[i].value, i != 102) << after[i].name;
  }
  EXPECT_NE(*fixed, derived);
  const auto slider = buildSliderTheme(recordInputs(false), false);
  EXPECT_FALSE(fixed->equalsExtension(*slider));
  // A record of another family cannot be blended in, so the call hands back the same object, not a
  // copy.
  EXPECT_EQ(fixed->lerpExtension(slider.get(), 0.5).get(), fixed.get());
  EXPECT_EQ(*fixed->lerp(neutral.get(), 1), *neutral);
}

TEST_F(ThemeTest, NamedThemesAreLookedUpExactlyAfterTrimming) {
  // The address serves as the identity of the default recipe: a null name, an empty name and an
  // unknown one must all lead to it.
  const NamedTheme* standard = &namedThemeFor(std::nullopt);
  EXPECT_EQ(standard, &namedThemeFor(u""));
  EXPECT_EQ(standard->lightScheme.roles.primary, 0xFF0F766Eu);
  EXPECT_EQ(standard->darkExtension->onSurfaceVariantDisabled, 0xFF4B515Au);
  EXPECT_FALSE(standard->defaultFocusIndicators);

  NamedTheme compact;
  compact.lightScheme = createLightColorScheme();
  compact.darkScheme = createDarkColorScheme();
  compact.typeScale = compactTypeScale();
  // The recipe is stored in the shared core under the bare name. The pointer taken above is still
  // read after this call, so adding an entry must not move the default recipe.
  core_.addNamedTheme("compact", compact);
  const NamedTheme& found = namedThemeFor(u" compact\t");
  EXPECT_NE(&found, standard);
  // Case counts, so this is an unknown name and falls back to the default recipe.
  EXPECT_EQ(&namedThemeFor(u"Compact"), standard);
  for (const bool dark : {false, true}) {
    const ThemeData data = found.build(std::nullopt, dark);
    EXPECT_EQ(data.textTheme.displayLarge.fontSize, 34);
    EXPECT_EQ(data.textTheme.bodyMedium.fontSize, 10);
    EXPECT_EQ(data.textTheme.labelLarge, tk::TextStyle{});
    // The text family's size follows bodyMedium, so the compact scale reaches the records as well
    // as the text theme.
    EXPECT_EQ(data.extensions.get<TextThemeExtension>()->fontSize, 10);
    // No record of its own: derived from its scheme, not the fixed one.
    EXPECT_EQ(data.colorScheme(), ColorSchemeExtension::derive(data.scheme));
  }

  // Replacing records keeps the others; nones change nothing.
  const ThemeData base = standard->build(std::nullopt, false);
  // Null entries are skipped, so a caller can pass a record that may be missing without testing it
  // first.
  EXPECT_EQ(withExtensions(base, {nullptr, nullptr}), base);
  const ThemeData dark = standard->build(std::nullopt, true);
  // The dark button record takes the place of the light one with the same type. The label record
  // and the unchanged size show that nothing else was swapped and nothing was appended.
  const ThemeData mixed = withExtensions(base, {dark.extensions.share<ButtonThemeExtension>()});
  EXPECT_EQ(*mixed.extensions.get<ButtonThemeExtension>(), *dark.extensions.get<ButtonThemeExtension>());
  EXPECT_EQ(*mixed.extensions.get<LabelThemeExtension>(), *base.extensions.get<LabelThemeExtension>());
  EXPECT_EQ(mixed.extensions.size(), base.extensions.size());
}

}  // namespace
}  // namespace kestrel
