// The view rails' record. Seed themes carry none: the standard record of
// the theme's brightness stands in, so a lookup never fails.
#pragma once

#include <memory>

#include "kestrel/src/theme/records/view_rails_theme_extension.h"

namespace kestrel {

std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const tk::ThemeExtensions& theme, bool dark);

}  // namespace kestrel
