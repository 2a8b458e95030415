// The view rails' record. Seed themes carry none: the record's defaults
// stand in, built from the theme's own colour scheme (or, with no theme, the
// baseline of the brightness), so a lookup never fails.
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/view_rails_theme_extension.h"

namespace kestrel {

std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const tk::ThemeExtensions& theme, bool dark);
std::shared_ptr<const ViewRailsThemeExtension> viewRailsThemeOf(const std::optional<ThemeData>& theme);

}  // namespace kestrel
