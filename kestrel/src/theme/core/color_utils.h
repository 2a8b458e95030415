// Host colours to drawable colours: every host colour reaches the screen
// through these, so that the remap into the shown theme applies wherever a
// host colour is drawn.
#pragma once

#include <optional>

#include "kestrel/src/models/color.h"
#include "toolkit/painting/color.h"

namespace kestrel {

// The record's low 8 bits of alpha, red, green and blue; no remap.
tk::Color colorAsGiven(const VColor& color);
// The remapped host colour; none gives the default, or transparent.
tk::Color colorFromVColor(const VColor* color, std::optional<tk::Color> defaultColor = std::nullopt);
std::optional<tk::Color> colorOrNull(const VColor* color);
// A host background: the ground remap, else the colour remap.
tk::Color groundFromVColor(const VColor& color);
// The default ground and ink of the mode shown.
tk::Color getBackground();
tk::Color getForeground();

}  // namespace kestrel
