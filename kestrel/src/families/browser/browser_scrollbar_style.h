// Page scroll bars after the theme: the style sheet made from the
// ScrolledComposite record's thumb, thumb hover and track colours, and the
// script that installs it in a document (a style element with the id
// "tessel-scrollbar-style", first in the head, or in the root element when
// there is no head; retried on the document's child list until one exists).
#pragma once

#include <string>

#include "kestrel/src/theme/records/scrolledcomposite_theme_extension.h"
#include "toolkit/painting/color.h"

namespace kestrel {

// "rgba(r,g,b,a)" with the alpha (times the factor) to three decimals.
std::string cssRgba(tk::Color color, double alphaFactor = 1.0);
// The whole style sheet, one line.
std::string browserScrollbarCss(const ScrolledCompositeThemeExtension& theme);
// The install script of a style sheet.
std::string browserScrollbarStyleScript(const std::string& css);

}  // namespace kestrel
