/*
 * Chooses between what the host sends (colours, fonts, bounds, alignment) and what the theme or
 * caller offers. The scopes carry host values down the tree, and a missing scope or record
 * generally leads to the fallback. The colour functions build on one another: appPaintsColors asks
 * whether host colours are on, paintsAppBackground whether a given background is really painted,
 * and the text colour functions use both to decide whether a host colour is kept exactly or
 * adjusted for contrast.
 */
#include "kestrel/src/controls/widget_host_utils.h"

#include <algorithm>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/theme/records/color_scheme.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

bool sameColor(const VColor* a, const VColor* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->alpha == b->alpha && a->red == b->red && a->green == b->green && a->blue == b->blue;
}

tk::Color legible(tk::Color color, tk::Color background, double minRatio) {
  return widget_utils::toColor(
      widget_utils::legibleOn(widget_utils::fromColor(color), widget_utils::fromColor(background), minRatio));
}

// The control class of the context takes the host's font colours.
bool classTakesHostColors(tk::BuildContext& context) {
  // An active colour scope settles it before any name is looked up; without a control name the
  // general setting decides.
  if (SwtColorScope::isActive(context)) return true;
  const std::optional<std::string> name = SwtControlScope::nameOf(context);
  if (!name) return useSwtFontColors();
  const std::u16string kind = tk::utf8ToUtf16(*name);
  return useSwtFontColors(std::u16string_view(kind));
}

}  // namespace

// ---- scopes ----

std::shared_ptr<VColor> ParentForegroundScope::of(tk::BuildContext& context) {
  // Null means either no scope or a scope without a foreground; callers cannot tell the two apart.
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ParentForegroundScope>();
  return scope == nullptr ? nullptr : scope->foreground;
}

std::shared_ptr<VFont> ParentForegroundScope::fontOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ParentForegroundScope>();
  return scope == nullptr ? nullptr : scope->font;
}

std::shared_ptr<VColor> ParentForegroundScope::selectionForegroundOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ParentForegroundScope>();
  return scope == nullptr ? nullptr : scope->selectionForeground;
}

bool SwtColorScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  // Compared by value, so an equal ground in a new record does not rebuild the dependents.
  return !sameColor(static_cast<const SwtColorScope&>(old).ground.get(), ground.get());
}

bool SwtColorScope::isActive(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<SwtColorScope>() != nullptr;
}

bool SwtColorScope::leavesToTheme(tk::BuildContext& context, const VColor* record) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SwtColorScope>();
  // The ground must be present, because sameColor would take two nulls for equal.
  return scope != nullptr && scope->ground != nullptr && record != nullptr && sameColor(scope->ground.get(), record);
}

namespace widget_utils {

tk::Color colorOf(const VColor& record) {
  // Clamped before the cast to unsigned, where -1 would otherwise become a huge number; 300
  // becomes 255.
  const auto byte = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
  return tk::colorFromARGB(byte(record.alpha), byte(record.red), byte(record.green), byte(record.blue));
}

bool appPaintsColors(tk::BuildContext* context) {
  const auto flags = getConfigFlags();
  // With the flag on, the answer comes before the scope is looked up, so the context gains no
  // dependency on it here.
  if (flags && flags->use_swt_colors == true) return true;
  return context != nullptr && SwtColorScope::isActive(*context);
}

bool paintsAppBackground(tk::BuildContext* context, const VColor* background) {
  if (background == nullptr || !appPaintsColors(context)) return false;
  // A background equal to the scope's ground is left to the theme. Without a context no scope can
  // be asked, so the flag alone has decided.
  return context == nullptr || !SwtColorScope::leavesToTheme(*context, background);
}

tk::Color getBackgroundColor(const VColor* background, tk::Color fallback, tk::BuildContext* context) {
  return paintsAppBackground(context, background) ? colorOf(*background) : fallback;
}

tk::Color getForegroundColor(tk::BuildContext& context, tk::Color fallback, const VColor* foreground, double minRatio,
                             std::optional<tk::Color> background, const VColor* ground) {
  if (!classTakesHostColors(context)) return fallback;
  if (foreground == nullptr) return fallback;
  const tk::Color color = colorOf(*foreground);
  // The host's colour is kept exactly only where the host's ground is painted as well, or where
  // the caller names no ground. Otherwise the text stands on a ground the host did not choose, and
  // its contrast is raised to minRatio.
  if (appPaintsColors(&context) && (ground == nullptr || paintsAppBackground(&context, ground))) return color;
  // The composed theme does not reach the widgets yet: the light baseline's surface.
  return legible(color, background.value_or(ColorScheme::baselineLight().surface()), minRatio);
}

std::optional<tk::Color> cellDataBackground(const VColor* cellBackground, bool selected) {
  // A selected cell gives up its own background, so the row's stays in view.
  if (cellBackground == nullptr || selected) return std::nullopt;
  return colorOf(*cellBackground);
}

tk::Color cellTextColor(tk::BuildContext& context, const VColor* cellBackground, tk::Color fallback,
                        const VColor* foreground, tk::Color rowBackground, bool selected, double minRatio) {
  // For the blend below, a black cell at alpha 51 (opacity 0.2) over a white row gives a grey of
  // 204. The result is made opaque so that contrast is measured against the colour actually seen.
  const std::optional<tk::Color> cell = cellDataBackground(cellBackground, selected);
  // The cell's ground over the row's, by the cell's alpha.
  const tk::Color background =
      cell ? tk::colorWithAlpha(tk::colorLerp(rowBackground, *cell, tk::colorOpacity(*cell)), 255) : rowBackground;
  const tk::Color color = getForegroundColor(context, fallback, foreground, minRatio, background);
  if (!cell) return color;
  if (appPaintsColors(&context) && *cell == colorOf(*cellBackground)) return color;
  // Applies to the fallback colour too, which getForegroundColor returns without checking it
  // against the cell's ground.
  return legible(color, background, minRatio);
}

tk::BorderSide focusAwareBorderSide(tk::Color color, bool focused, tk::Color focusColor) {
  return focused ? tk::BorderSide{focusColor, 2} : tk::BorderSide{color, 1};
}

// ---- layout and style helpers ----

tk::TextStyle getTextStyle(const tk::TextStyle& base, const VFont* font, std::optional<tk::Color> color) {
  const auto flags = getConfigFlags();
  // With this flag the host's font is taken whole; otherwise just the weight and slant of its
  // first font data reach the base style.
  if (flags && flags->use_swt_fonts == true && font != nullptr) {
    FontRequest request;
    request.color = color;
    request.ambient = &base;
    return FontUtils::textStyleFromVFont(font, request);
  }
  tk::TextStyle style = base;
  if (color) style.color = color;
  // Style 0 leaves the base's weight and slant alone, while 2 sets italic and also resets a bold
  // base to w400.
  if (font != nullptr && font->fontData && !font->fontData->empty() && font->fontData->front() &&
      font->fontData->front()->style != 0) {
    const int64_t s = font->fontData->front()->style;
    style.fontWeight = s == 1 || s == 3 ? tk::FontWeight::w700 : tk::FontWeight::w400;
    style.italic = s == 2 || s == 3;
  }
  return style;
}

std::optional<tk::BoxConstraints> getConstraintsFromBounds(const VRectangle* bounds) {
  // An empty or negative size means no constraint, rather than a tight box that would hide the
  // child.
  if (bounds == nullptr || bounds->width <= 0 || bounds->height <= 0) return std::nullopt;
  return tk::BoxConstraints::tight({static_cast<double>(bounds->width), static_cast<double>(bounds->height)});
}

tk::TextAlign getTextAlignFromStyle(std::int64_t style, tk::TextAlign fallback) {
  // The order matters when several bits are set: left wins over center, and center over right.
  if (hasStyle(style, kSwtLeft)) return tk::TextAlign::left;
  if (hasStyle(style, kSwtCenter)) return tk::TextAlign::center;
  if (hasStyle(style, kSwtRight)) return tk::TextAlign::right;
  return fallback;
}

tk::EdgeInsets adjustPaddingForAlignment(std::optional<std::int64_t> alignment, tk::EdgeInsets padding) {
  // No alignment counts as left. Centred content gets no extra padding.
  if (!alignment || *alignment == kSwtLeft) {
    padding.left += 4;
  } else if (*alignment == kSwtRight) {
    padding.right += 4;
  }
  return padding;
}

tk::EdgeInsets fitCellPadding(tk::EdgeInsets padding, double cellWidth, double contentWidth) {
  const double available = cellWidth - contentWidth;
  if (padding.left + padding.right <= available) return padding;
  // The sides share the free space evenly, even if they differed before: a cell of 100 with
  // content of 90 and padding 12 and 4 ends with 5 on each side. Content wider than the cell gets
  // 0, never a negative padding.
  padding.left = padding.right = available > 0 ? available / 2 : 0;
  return padding;
}

void afterNextFrame(std::function<void()> callback) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([callback = std::move(callback)](tk::Micros) { callback(); });
  // Asks for a frame, as the callback would otherwise wait until something else caused one.
  binding.scheduleFrame();
}

bool hasLineDelimiter(const std::u16string& text) { return text.find_first_of(u"\n\r") != std::u16string::npos; }

}  // namespace widget_utils
}  // namespace kestrel
