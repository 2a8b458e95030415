/*
 * Resolves the CCombo's frame from its state and style bits, and bundles what a drop-down entry
 * needs to draw itself, with a background that is asked for anew at each call.
 */
#include "kestrel/src/theme/settings/ccombo_theme_settings.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/images/font_utils.h"

namespace kestrel {
namespace {

constexpr int64_t kBorder = 0x800;
constexpr double kBorderedFrameWidth = 3;

}  // namespace

tk::Color getCComboFrameColor(const CComboThemeExtension& theme, bool enabled, bool focused, bool hovered) {
  if (!enabled) return theme.ccomboDisabledBorderColor;
  if (focused) return theme.ccomboFocusedBorderColor;
  if (hovered) return theme.ccomboHoverBorderColor;
  return 0x00000000;
}

double getCComboFrameWidth(const CComboThemeExtension& theme, int64_t style) {
  return (style & kBorder) ? kBorderedFrameWidth : theme.frameWidth;
}

double ccomboItemExtent(const CComboThemeExtension& theme, const tk::TextStyle& style) {
  // A line height of 17.2 gives 33.2 and so 34, if the record's minimum is no larger.
  return std::ceil(std::max(FontUtils::lineHeight(style) + 16, theme.minEntryHeight));
}

CComboEntryStyle getCComboEntryStyle(const CComboThemeExtension& theme, const tk::TextStyle& style,
                                     std::function<bool()> isHighlighted, double minWidth, double height) {
  CComboEntryStyle entry;
  // A colour set in the text style wins over the record's.
  entry.foreground = style.color.value_or(theme.ccomboTextColor);
  entry.minSize = tk::Size(minWidth, height);
  entry.maxHeight = height;
  entry.padding = theme.entryPadding;
  const tk::Color highlight = theme.ccomboHighlightColor;
  // The colour is captured by value, so the callback does not depend on the theme reference
  // staying alive. An empty isHighlighted means no highlight.
  entry.background = [highlight, isHighlighted = std::move(isHighlighted)] {
    return isHighlighted && isHighlighted() ? highlight : tk::Color{0x00000000};
  };
  return entry;
}

}  // namespace kestrel
