#include "kestrel/src/theme/settings/host_look.h"

#include <algorithm>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/models/fontdata.h"
#include "kestrel/src/theme/records/theme_record.h"

namespace kestrel {
namespace {

bool sameColor(const VColor& a, const VColor& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

bool appPaintsColors(const ColorPlace* place) {
  return getConfigFlags()->use_swt_colors.value_or(false) || (place && place->insideColorScope);
}

bool paintsAppBackground(const ColorPlace* place, const VColor* background) {
  if (!background || !appPaintsColors(place)) return false;
  const bool leftToScope =
      place && place->insideColorScope && place->scopeGround && sameColor(*place->scopeGround, *background);
  return !leftToScope;
}

tk::Color getBackgroundColor(const VColor* background, tk::Color fallback, const ColorPlace* place) {
  return paintsAppBackground(place, background) ? colorFromVColor(background, fallback) : fallback;
}

tk::Color getForegroundColor(const ColorPlace& place, tk::Color fallback, const VColor* foreground, double minRatio,
                             std::optional<tk::Color> background, const VColor* ground) {
  std::optional<std::u16string> kind;
  if (place.controlClass) kind = std::u16string(place.controlClass->begin(), place.controlClass->end());
  if (!useSwtFontColors(kind) && !place.insideColorScope) return fallback;
  if (!foreground) return fallback;
  const tk::Color color = colorFromVColor(foreground, fallback);
  if (appPaintsColors(&place) && (!ground || paintsAppBackground(&place, ground))) return color;
  return theme_record::legibleOn(color, background.value_or(place.surface), minRatio);
}

tk::TextStyle getTextStyle(const tk::TextStyle& base, const VFont* font, tk::Color color) {
  if (font && getConfigFlags()->use_swt_fonts.value_or(false)) {
    return FontUtils::textStyleFromVFont(font, {.color = color, .ambient = &base});
  }
  tk::TextStyle style = base;
  style.color = color;
  if (!font || !font->fontData || font->fontData->empty() || !font->fontData->front()) return style;
  const int64_t bits = font->fontData->front()->style;
  if (bits == 0) return style;
  style.fontWeight = (bits == 1 || bits == 3) ? tk::FontWeight::w700 : tk::FontWeight::w400;
  style.italic = bits == 2 || bits == 3;
  return style;
}

std::optional<tk::Size> usableSize(const VRectangle* bounds) {
  if (!bounds || bounds->width < 1 || bounds->height < 1) return std::nullopt;
  return tk::Size(static_cast<double>(bounds->width), static_cast<double>(bounds->height));
}

}  // namespace kestrel
