// Getters of the CCombo family: the frame and the drop-down menu's entries.
#pragma once

#include <functional>

#include "kestrel/src/theme/records/ccombo_theme_extension.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// Disabled, focused, under the pointer, else no visible frame.
tk::Color getCComboFrameColor(const CComboThemeExtension& theme, bool enabled, bool focused, bool hovered);
// 3 with SWT.BORDER, else the record's frame width.
double getCComboFrameWidth(const CComboThemeExtension& theme, int64_t style);

// A menu entry's height: the style's line height + 16, at least the
// record's smallest entry, rounded up.
double ccomboItemExtent(const CComboThemeExtension& theme, const tk::TextStyle& style);

// How one menu entry is drawn: no pressed or hover overlay, a compact hit
// area, and the highlight behind it while isHighlighted answers true.
struct CComboEntryStyle {
  tk::Color foreground = 0;
  tk::Size minSize;
  double maxHeight = 0;  // any width
  tk::EdgeInsets padding;
  std::function<tk::Color()> background;
};
CComboEntryStyle getCComboEntryStyle(const CComboThemeExtension& theme, const tk::TextStyle& style,
                                     std::function<bool()> isHighlighted, double minWidth, double height);

}  // namespace kestrel
