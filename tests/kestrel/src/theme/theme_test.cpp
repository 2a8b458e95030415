// Theme composition: the base schemes, the ground rule, the colour texts,
// the text theme, the shared-role record of each brightness, and the named
// recipes' lookup, type scales and record replacement.
#include "kestrel/src/theme/theme.h"

#include <gtest/gtest.h>

#include "kestrel/src/impl/utils/bundled_assets.h"
#include "kestrel/src/theme/theme_core.h"
#include "tests/toolkit/widgets/harness.h"

namespace kestrel {
namespace {

// Builds whole themes from host values and named recipes and compares them with fixed colours,
// sizes and records. Grounds and colour texts are parsed first, then ThemeData is built and its
// schemes, shared-role record, text theme and extensions are inspected. Both tests work on the one
// ThemeCore instance, whose dark flag and named themes feed the builders. A flag or name therefore
// has to be set before the build or lookup that reads it, and stays set afterwards.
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
  // The low 24 bits of a host value are kept and alpha is forced to FF, so 0x7F123456 becomes
  // 0xFF123456 and -1 becomes white. The dark flag counts only when there is no host value. In the
  // failure text, -99 stands for that absence.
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
  // Surrounding spaces are dropped. Six hex digits get full alpha, so 1a2b3c becomes 0xFF1A2B3C,
  // and eight digits bring their own. Other lengths, a prefix or a non-hex digit give nullopt
  // rather than a partly parsed colour.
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
  // Besides setting up the opposite case, where a dark theme gets the light ground, this leaves
  // the shared core in light mode for whatever runs next.
  core_.darkModeActive = false;
  EXPECT_EQ(createDarkNonDefaultTheme(std::nullopt).pageBackground(), 0xFFF2F4F7u);
  EXPECT_EQ(createDarkNonDefaultTheme(0x7F123456).pageBackground(), 0xFF123456u);

  // Light takes the fixed shared-role record; dark derives its own.
  EXPECT_EQ(light.colorScheme, ColorSchemeExtension{});
  EXPECT_EQ(light.colorScheme.primaryHovered, 0xFF4A4A4Au);
  EXPECT_EQ(dark.colorScheme.primaryHovered, 0xFF002DADu);
  EXPECT_EQ(dark.colorScheme.onSurfaceVariantDisabled, 0x80F9FAFBu);
  const ColorSchemeExtension& fixed = light.colorScheme;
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
  // The outline's alpha is replaced, not multiplied: 0x1A171819 keeps its RGB, and 0.12 × 255 =
  // 30.6 rounds to 0x1F. The hovered border's 0x4D is 77, which matches an opacity of 0.3.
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
  for (const tk::TextStyle* unset :
       {&text.displayMedium, &text.displaySmall, &text.headlineMedium, &text.headlineSmall, &text.labelLarge}) {
    EXPECT_EQ(*unset, tk::TextStyle{});
  }
  // Fails when a record is added to or dropped from the build without the constant being changed
  // to match.
  EXPECT_EQ(light.extensions.size(), kThemeRecordCount);
}

TEST_F(ThemeTest, NamedThemesAreLookedUpExactlyAfterTrimming) {
  const NamedTheme* standard = &namedThemeFor(std::nullopt);
  // Addresses are compared, not contents: an absent name and an empty one must resolve to the very
  // same stored theme.
  EXPECT_EQ(standard, &namedThemeFor(u""));
  EXPECT_EQ(standard->lightScheme.roles.primary, 0xFF0F766Eu);
  EXPECT_EQ(standard->darkExtension->onSurfaceVariantDisabled, 0xFF4B515Au);
  EXPECT_FALSE(standard->defaultFocusIndicators);

  // No shared-role record is set on this recipe, which is what makes build() derive one from the
  // scheme in the loop below.
  NamedTheme compact;
  compact.lightScheme = createLightColorScheme();
  compact.darkScheme = createDarkColorScheme();
  compact.typeScale = compactTypeScale();
  core_.addNamedTheme("compact", compact);
  const NamedTheme& found = namedThemeFor(u" compact\t");
  EXPECT_NE(&found, standard);
  // Lookup is case-sensitive, and an unknown name falls back to the standard theme instead of
  // failing. The pointer was taken before compact was added, so adding a theme must not move those
  // already stored.
  EXPECT_EQ(&namedThemeFor(u"Compact"), standard);
  for (const bool dark : {false, true}) {
    const ThemeData data = found.build(std::nullopt, dark);
    EXPECT_EQ(data.textTheme.displayLarge.fontSize, 34);
    EXPECT_EQ(data.textTheme.bodyMedium.fontSize, 10);
    EXPECT_EQ(data.textTheme.labelLarge, tk::TextStyle{});
    // The text field's record follows the recipe's type scale: its font size equals the 10 of body
    // medium, in both brightnesses.
    EXPECT_EQ(data.extensions.get<TextThemeExtension>()->fontSize, 10);
    // No record of its own: derived from its scheme, not the fixed one.
    EXPECT_EQ(data.colorScheme, ColorSchemeExtension::derive(data.scheme));
  }

  // Replacing records keeps the others; nones change nothing.
  const ThemeData base = standard->build(std::nullopt, false);
  EXPECT_EQ(withExtensions(base, {nullptr, nullptr}), base);
  const ThemeData dark = standard->build(std::nullopt, true);
  // Records are matched by type, so the dark button record takes the place of the light one. The
  // unchanged size below shows it was replaced and not added beside it.
  const ThemeData mixed = withExtensions(base, {dark.extensions.share<ButtonThemeExtension>()});
  EXPECT_EQ(*mixed.extensions.get<ButtonThemeExtension>(), *dark.extensions.get<ButtonThemeExtension>());
  EXPECT_EQ(*mixed.extensions.get<LabelThemeExtension>(), *base.extensions.get<LabelThemeExtension>());
  EXPECT_EQ(mixed.extensions.size(), base.extensions.size());
}

}  // namespace
}  // namespace kestrel
