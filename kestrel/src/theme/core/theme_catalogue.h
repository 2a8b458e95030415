// The named themes' data from schema/themes/catalogue.json: fixed palettes,
// seeded schemes, the shared-role and widget record fields each recipe
// replaces, and the recipes of the second package.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/color_scheme.h"

namespace kestrel {

// The palette of that name and brightness; roles it does not list stay unset.
std::optional<ColorScheme> fixedPalette(std::string_view name, bool dark);
// The record with the fields that the named recipe replaces in that brightness.
ColorSchemeExtension withCatalogueReplacements(ColorSchemeExtension extension, std::string_view name, bool dark);
// The second package's recipes in catalogue order.
std::vector<std::pair<std::string, NamedTheme>> catalogueRecipes();

}  // namespace kestrel
