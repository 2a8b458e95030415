// Getters of the Sash family.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/sash_theme_extension.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

// Each side of the model's bounds that is not positive takes the record's
// default for that side.
tk::Size getSashSize(const std::optional<tk::Size>& bounds, const SashThemeExtension& theme);

}  // namespace kestrel
