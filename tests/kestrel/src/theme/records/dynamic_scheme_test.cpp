// The seeded schemes against the reference package's roles in data/.
#include "kestrel/src/theme/records/dynamic_scheme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/src/theme/records/hct.h"

namespace kestrel {
namespace {

using Role = std::function<std::optional<tk::Color>(const ColorScheme::Roles&)>;

// Checks the colour schemes made from a seed, and the colour model below them, against known
// values. One test reads a text file in which a header names the columns and each row gives a
// seed, a brightness and the expected roles, then builds that scheme and compares it role by role
// as hex text. The roles table links column names to scheme members and must keep the order of the
// header.
#define KESTREL_ROLE(name)                                                              \
  {                                                                                     \
#name, [](const ColorScheme::Roles& r) { return std::optional<tk::Color>(r.name); } \
  }

// The macro uses the member's name as its column name, and the optional wrapper gives plain and
// optional members one signature. The inverseOnSurface entry is written out because its member has
// a different name.
const std::vector<std::pair<std::string, Role>>& roles() {
  static const std::vector<std::pair<std::string, Role>> table{
      KESTREL_ROLE(primary),
      KESTREL_ROLE(onPrimary),
      KESTREL_ROLE(primaryContainer),
      KESTREL_ROLE(onPrimaryContainer),
      KESTREL_ROLE(secondary),
      KESTREL_ROLE(onSecondary),
      KESTREL_ROLE(secondaryContainer),
      KESTREL_ROLE(onSecondaryContainer),
      KESTREL_ROLE(tertiary),
      KESTREL_ROLE(onTertiary),
      KESTREL_ROLE(tertiaryContainer),
      KESTREL_ROLE(onTertiaryContainer),
      KESTREL_ROLE(error),
      KESTREL_ROLE(onError),
      KESTREL_ROLE(errorContainer),
      KESTREL_ROLE(onErrorContainer),
      KESTREL_ROLE(surface),
      KESTREL_ROLE(onSurface),
      KESTREL_ROLE(surfaceDim),
      KESTREL_ROLE(surfaceBright),
      KESTREL_ROLE(surfaceContainerLowest),
      KESTREL_ROLE(surfaceContainerLow),
      KESTREL_ROLE(surfaceContainer),
      KESTREL_ROLE(surfaceContainerHigh),
      KESTREL_ROLE(surfaceContainerHighest),
      KESTREL_ROLE(surfaceVariant),
      KESTREL_ROLE(onSurfaceVariant),
      KESTREL_ROLE(outline),
      KESTREL_ROLE(outlineVariant),
      KESTREL_ROLE(shadow),
      KESTREL_ROLE(scrim),
      KESTREL_ROLE(inverseSurface),
      {"inverseOnSurface", [](const ColorScheme::Roles& r) { return r.onInverseSurface; }},
      KESTREL_ROLE(inversePrimary),
      KESTREL_ROLE(surfaceTint),
  };
  return table;
}

#undef KESTREL_ROLE

// Gives uppercase digits with no prefix and no padding, the form the file must use: 0xFF777777
// becomes FF777777.
std::string hex(std::optional<tk::Color> c) {
  if (!c) return "none";
  std::ostringstream out;
  out << std::hex << std::uppercase << *c;
  return out.str();
}

// Every role of every seed in both brightnesses, exactly.
TEST(DynamicScheme, MatchesTheReferenceRoles) {
  std::ifstream in(KESTREL_THEME_DATA "/dynamic_colour.txt");
  ASSERT_TRUE(in) << "missing " KESTREL_THEME_DATA "/dynamic_colour.txt";
  std::string line;
  std::vector<std::string> columns;
  int schemes = 0;
  std::vector<std::string> required{"FF626262", "FF1847CA", "FF428F9F", "FF84C145", "FFFDD800", "FF1C5DA7"};
  while (std::getline(in, line)) {
    std::istringstream words(line);
    // This test must come before the comment skip below, because the header also starts with '#'.
    if (line.starts_with("# columns:")) {
      std::string w;
      words >> w >> w >> w >> w;  // "#", "columns:", seed, brightness
      while (words >> w) columns.push_back(w);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    ASSERT_EQ(columns.size(), roles().size());
    std::string seedText, brightness;
    words >> seedText >> brightness;
    // Matches by text, so a seed counts only in the spelling of the list. Erasing it again for the
    // other brightness does nothing.
    std::erase(required, seedText);
    const auto seed = static_cast<std::uint32_t>(std::stoul(seedText, nullptr, 16));
    const ColorScheme scheme = schemeFromSeed(seed, brightness == "dark");
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // A shifted column would compare every later value with the wrong role, so the test stops
      // here.
      ASSERT_EQ(columns[i], roles()[i].first);
      std::string expected;
      // On a short row this stays empty, which hex() never returns, so the gap shows up as a
      // mismatch.
      words >> expected;
      EXPECT_EQ(hex(roles()[i].second(scheme.roles)), expected) << seedText << ' ' << brightness << ' ' << columns[i];
    }
    ++schemes;
  }
  // Without a minimum, a file with no data rows would pass.
  EXPECT_GE(schemes, 400);
  EXPECT_TRUE(required.empty());
}

TEST(Hct, RoundTripsAndKnownValues) {
  // sRGB blue: hue, chroma and tone as the colour model defines them.
  const Hct blue = Hct::fromArgb(0xFF0000FF);
  EXPECT_NEAR(blue.hue, 282.788, 0.01);
  EXPECT_NEAR(blue.chroma, 87.23, 0.01);
  EXPECT_NEAR(blue.tone, 32.30, 0.01);
  for (const std::uint32_t argb : {0xFF123456u, 0xFFFDD800u, 0xFF00FF00u, 0xFF777777u}) {
    const Hct hct = Hct::fromArgb(argb);
    EXPECT_EQ(hex(Hct::from(hct.hue, hct.chroma, hct.tone)), hex(argb));
  }
  // With no chroma the hue of 120 has no effect, and the tone alone picks the grey.
  EXPECT_EQ(hex(Hct::from(120, 0, 50)), "FF777777");
}

}  // namespace
}  // namespace kestrel
