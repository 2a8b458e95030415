// The rules by which the getters let the host's colours and fonts through:
// a host background is painted only where host colours are painted, a host
// foreground is kept legible on its ground, a host font restyles text only
// when the host configuration asks for host fonts.
//
// ColorPlace is what a control's place in the tree tells these rules (its
// SWT class and the colour scope above it); the control's build fills it
// from its context, so the getters stay pure functions of their inputs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/models/color.h"
#include "kestrel/src/models/font.h"
#include "kestrel/src/models/rectangle.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

struct ColorPlace {
  std::optional<std::string> controlClass;    // the enclosing control's SWT class
  bool insideColorScope = false;              // a subtree whose host colours are painted
  std::shared_ptr<const VColor> scopeGround;  // that scope's ground, none when it has none
  tk::Color surface = 0xFFFFFFFF;             // the scheme's surface: ground when none is given
};

// The host's colours are painted: use_swt_colors, or a colour scope above.
bool appPaintsColors(const ColorPlace* place);
// A host background is painted: present, host colours painted, and not the
// ground its colour scope already shows.
bool paintsAppBackground(const ColorPlace* place, const VColor* background);
tk::Color getBackgroundColor(const VColor* background, tk::Color fallback, const ColorPlace* place = nullptr);
// The theme colour unless the control's class shows host font colours (or
// a colour scope is active) and the host sent one; a host colour is kept as
// is where its ground is painted too, else made legible on `background`
// (the place's surface when none).
tk::Color getForegroundColor(const ColorPlace& place, tk::Color fallback, const VColor* foreground, double minRatio,
                             std::optional<tk::Color> background = std::nullopt, const VColor* ground = nullptr);

// The base style in the colour; with use_swt_fonts the host font's style,
// else the font's bold and italic bits applied to the base.
tk::TextStyle getTextStyle(const tk::TextStyle& base, const VFont* font, tk::Color color);

// A model's bounds as a size; none when absent or when a side is below 1.
std::optional<tk::Size> usableSize(const VRectangle* bounds);

}  // namespace kestrel
