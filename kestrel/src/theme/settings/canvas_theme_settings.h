// Getters of the Canvas family.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

// The model's bounds when both sides are positive, else the default size
// whole: a canvas the host has not sized yet still has room to paint.
tk::Size getCanvasSize(const std::optional<tk::Size>& bounds, const CanvasThemeExtension& theme);

}  // namespace kestrel
