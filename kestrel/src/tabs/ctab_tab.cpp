/*
 * Works out how one folder tab looks and builds the widgets that show it. tabLook turns theme,
 * model, strip and tab state into a TabLook of plain values, and buildAdvancedTab builds from
 * that, so decisions about colour, inset and visibility belong in the first step. A tab is drawn
 * either with rectangular sides or as a pill, never both. Throughout, the "body" side is the one
 * facing the folder's page: a tab's lower edge normally, its upper edge when the strip is at the
 * bottom. A strip with a cut height loses that many units from the body side, and the painted
 * sides, pill and label all have to allow for the same cut.
 */
#include "kestrel/src/tabs/ctab_tab.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "kestrel/src/theme/settings/ctabfolder_theme_settings.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// A quarter of a second, shared by the tab's box and its pill so that both change over the same
// time.
constexpr tk::Micros kTabChange = 250'000;
constexpr std::uint32_t kSelectedDirtyAlpha = 190;
constexpr std::uint32_t kDirtyAlpha = 140;
constexpr std::int64_t kDefaultMinimumCharacters = 20;
// The style is what makes this side invisible: a solid side of width 0 is still painted as a
// hairline by paintSides.
const tk::BorderSide kNoSide{tk::colors::black, 0, tk::BorderStyle::none};

tk::BorderSide solid(tk::Color color, double width) { return {color, width, tk::BorderStyle::solid}; }

// A compressing strip gives labels a minimum length; a scrolling one does not.
bool stripScrolls() { return ctabTabScroll(); }

// An empty name counts as no theme.
bool namedThemeSet() {
  const auto& name = getConfigFlags()->theme_name;
  return name && !name->empty();
}

// One device pixel in local units along each axis.
tk::Size devicePixel(const tk::Canvas& canvas) {
  // The lengths of the transformed unit axes, so rotation does not disturb the result: at a scale
  // of 2 a device pixel is 0.5 local units. An axis collapsed to zero falls back to 1 rather than
  // dividing by zero.
  const tk::Matrix m = canvas.getTransform();
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  return {sx > 0 ? 1 / sx : 1, sy > 0 ? 1 / sy : 1};
}

// Drops bands without area, which come from sides of style none and from a rectangle too low to
// leave room between its top and bottom bands.
void paintBand(tk::Canvas& canvas, const tk::Rect& band, tk::Color color) {
  if (band.width() > 0 && band.height() > 0) canvas.drawRect(band, tk::Paint::fill(color));
}

// The far sides win the corners, so a selected tab's bar spans its width.
void paintSides(tk::Canvas& canvas, const tk::Rect& r, const tk::Border& border) {
  const tk::Size pixel = devicePixel(canvas);
  // Width 0 means one device pixel here, not nothing; only style none takes no room.
  const auto extent = [](const tk::BorderSide& side, double hairline) {
    if (side.style == tk::BorderStyle::none) return 0.0;
    return side.width > 0 ? side.width : hairline;
  };
  const double t = extent(border.top, pixel.height), b = extent(border.bottom, pixel.height);
  const double l = extent(border.left, pixel.width), rt = extent(border.right, pixel.width);
  paintBand(canvas, tk::Rect::fromLTRB(r.left, r.top, r.right, r.top + t), border.top.color);
  paintBand(canvas, tk::Rect::fromLTRB(r.left, r.bottom - b, r.right, r.bottom), border.bottom.color);
  // The upright bands run between the top and bottom ones, so no corner is painted twice, which
  // would show with translucent colours.
  paintBand(canvas, tk::Rect::fromLTRB(r.left, r.top + t, r.left + l, r.bottom - b), border.left.color);
  paintBand(canvas, tk::Rect::fromLTRB(r.right - rt, r.top + t, r.right, r.bottom - b), border.right.color);
}

tk::Color tabGround(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const TabStrip& strip,
                    const TabState& state, bool enabled, tk::Color selectionGround) {
  tk::Color ground = theme.tabDisabledBackgroundColor;
  if (enabled && !state.selected) ground = state.hovered ? theme.tabHoverBackgroundColor : theme.tabBackgroundColor;
  if (enabled && state.selected) ground = namedThemeSet() ? selectionGround : theme.tabSelectedBackgroundColor;
  // A selected tab keeps its ground as chosen, even when disabled; the row's background is
  // considered for unselected tabs only.
  if (state.selected) return ground;
  return widget_utils::getBackgroundColor(strip.rowBackground.get(), ground, &context);
}

// Disabled wins over hovered.
tk::Color tabEdge(const CTabFolderThemeExtension& theme, bool hovered, bool enabled) {
  if (!enabled) return theme.tabDisabledBorderColor;
  return hovered ? theme.tabHoverBorderColor : theme.tabBorderColor;
}

// Only the corners away from the body are rounded; those that meet the page stay square.
tk::BorderRadius farCorners(double radius, bool bottom) {
  const tk::Radius r = tk::Radius::circular(radius), none{};
  return bottom ? tk::BorderRadius{none, none, r, r} : tk::BorderRadius{r, r, none, none};
}

tk::EdgeInsets operator+(const tk::EdgeInsets& a, const tk::EdgeInsets& b) {
  return {a.left + b.left, a.top + b.top, a.right + b.right, a.bottom + b.bottom};
}

// Tests whether a minimum is present, not its value, so 0 still makes the content flexible. The
// loose fit lets it shrink to the room left without forcing it to fill that room.
tk::WidgetPtr shrinkable(const std::optional<std::int64_t>& minimumCharacters, tk::WidgetPtr content) {
  if (!minimumCharacters) return content;
  return tk::make<tk::Flexible>(std::move(content), 1, tk::FlexFit::loose);
}

tk::WidgetPtr contentRow(const TabLook& look, const CTabItem& entry, const std::function<void()>& onClose) {
  tk::WidgetPtr item = entry.widget ? tk::WidgetPtr(entry.widget) : tk::SizedBox::shrink();
  // Only the item goes through shrinkable; the gap and mark added below are fixed parts of the
  // row, so a narrow tab takes its width from the label.
  std::vector<tk::WidgetPtr> parts{
      shrinkable(look.context.minimumCharacters, tk::make<TabItemContextProvider>(look.context, std::move(item)))};
  if (look.closeShown || look.dirty) {
    CloseOrDirty::Config mark;
    mark.dirty = look.dirty;
    // A tab that is dirty but shows no close button gets a mark without a close action.
    if (look.closeShown) mark.onClose = onClose;
    mark.enabled = look.enabled;
    mark.size = look.markSize;
    mark.closeColor = look.closeColor;
    mark.dirtyColor = look.dirtyColor;
    parts.push_back(tk::make<tk::SizedBox>(look.markGap, std::nullopt));
    parts.push_back(tk::make<CloseOrDirty>(std::move(mark)));
  }
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  // The shift moves the finished row, leaving the padding and the tab's size as they are.
  return tk::make<tk::Transform>(tk::Matrix::translation(look.contentShift.dx, look.contentShift.dy),
                                 tk::make<tk::Row>(std::move(parts), row));
}

tk::WidgetPtr pill(const TabLook& look, std::shared_ptr<GlobalPointNotifier> glowPoint) {
  QuietAnimatedContainer::Options options;
  options.decoration = look.pillDecoration;
  options.curve = tk::curves::easeOut;
  // A disabled pill gets no glow child, and the notifier is then simply released.
  if (look.enabled) options.child = tk::make<PillGlow>(std::move(glowPoint));
  return tk::make<tk::Padding>(look.pillInsets, tk::make<QuietAnimatedContainer>(kTabChange, std::move(options)));
}

}  // namespace

void RectangularSides::paint(tk::Canvas& canvas, tk::Size size) {
  const tk::Rect r =
      tk::Rect::fromLTRB(insets_.left, insets_.top, size.width - insets_.right, size.height - insets_.bottom);
  // A cut or inset that uses up the whole box leaves nothing to draw.
  if (r.width() <= 0 || r.height() <= 0) return;
  paintSides(canvas, r, sides_);
  // Painted last, so the ring covers the sides where they overlap.
  if (ring_) paintSides(canvas, r, tk::Border{*ring_, *ring_, *ring_, *ring_});
}

// A painter of another type counts as changed. Any new field that affects paint must be compared
// here too, or the old drawing stays.
bool RectangularSides::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const RectangularSides*>(&old);
  return o == nullptr || o->sides_ != sides_ || o->ring_ != ring_ || o->insets_ != insets_;
}

// The inset that keeps drawing out of the cut part: with a cut of 6, a bottom strip gets 6 at the
// top and a top strip 6 at the bottom.
tk::EdgeInsets clippedEdge(double cut, bool bottom) {
  return bottom ? tk::EdgeInsets{0, cut, 0, 0} : tk::EdgeInsets{0, 0, 0, cut};
}

// Half the cut moves content from the middle of the full height to the middle of what shows. For
// height 32 and cut 6 in a bottom strip, 6 to 32 shows, with its middle at 19, which is 16 + 3.
tk::Offset clippedEdgeShift(double cut, bool bottom) { return {0, bottom ? cut / 2 : -cut / 2}; }

// The child may still take its full height inside a box shorter by the cut, and the excess is
// clipped. Aligning to the far side puts that excess on the body side: height 32 with cut 6 shows
// 26 units, the lowest 26 in a bottom strip. Without a cut the child comes back unwrapped.
tk::WidgetPtr clipToShownHeight(tk::WidgetPtr child, double cut, bool bottom, double height) {
  if (cut == 0) return child;
  const tk::RenderConstrainedOverflowBox::Limits limits{std::nullopt, std::nullopt, 0.0, height};
  const tk::Alignment at = bottom ? tk::Alignment::bottomCenter() : tk::Alignment::topCenter();
  return tk::make<tk::SizedBox>(std::nullopt, height - cut,
                                tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(limits, std::move(child), at)));
}

tk::Border tabSides(bool selected, bool enabled, bool highlightOn, bool bottom,
                    const std::optional<tk::BorderSide>& outline, const TabSideParts& parts) {
  // These defaults stand for an unselected tab, and for a selected but disabled one, when there is
  // no outline: hairlines on the right and body sides only.
  tk::BorderSide far = kNoSide, right = parts.hairline, body = parts.hairline, left = kNoSide;
  // With an outline, the selected tab is enclosed on three sides and open to the page through its
  // bar, while the other tabs carry the outline along the body side, which continues the line.
  if (outline && selected) {
    far = enabled && highlightOn ? parts.highlightSide : *outline;
    right = left = *outline;
    body = parts.barSide;
  } else if (outline) {
    body = *outline;
  } else if (selected && enabled) {
    far = highlightOn ? parts.highlightSide : kNoSide;
    left = parts.hairline;
    body = parts.barSide;
  }
  // Border takes top, right, bottom, left, so far and body trade places for a bottom strip.
  return bottom ? tk::Border{body, right, far, left} : tk::Border{far, right, body, left};
}

TabLook tabLook(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                const TabStrip& strip, const TabState& state, bool dirty) {
  // Flags the model leaves unset count as off, so a model without an enabled value gives a
  // disabled tab.
  const bool enabled = model.enabled.value_or(false);
  const bool highlightOn = model.highlightEnabled.value_or(false);
  const bool activeShown = highlightOn && model.highlightActive.value_or(false);
  const bool selected = state.selected;

  // The order matters from here: this ground feeds the selected text colour, that feeds the
  // state's text colour, and the final text colour also tints the dirty mark.
  const tk::Color selectionGround =
      widget_utils::getBackgroundColor(model.selectionBackground.get(), theme.tabSelectedBackgroundColor);
  const tk::Color selectedText = widget_utils::getForegroundColor(
      context, theme.tabSelectedTextColor, model.selectionForeground.get(), theme.minTextContrast, selectionGround);
  const tk::Color stateText = getCTabTextColor(theme, selected, enabled, state.hovered, selectedText);
  const tk::Color text =
      widget_utils::getForegroundColor(context, stateText, model.foreground.get(), theme.minTextContrast);
  const tk::Color ground = tabGround(context, theme, strip, state, enabled, selectionGround);

  TabLook look;
  // An outline side rules out pills, whatever the pill setting.
  look.pill = pillTabs() && !strip.outlineSide;
  look.enabled = enabled;
  look.hovered = state.hovered;
  look.height = strip.tabHeight;
  if (!look.pill) {
    // The bar has the tab's own ground colour, so it reads as an opening to the page rather than a
    // line. Its thickness is at least 1: a model value of 0 gives 1, and 3 gives 3.
    const TabSideParts parts{solid(ground, std::max<double>(1, model.selectionBarThickness.value_or(1))),
                             solid(tabEdge(theme, state.hovered, enabled), 0),
                             solid(theme.tabHighlightColor, theme.tabHighlightWidth)};
    look.sides = tabSides(selected, enabled, highlightOn, strip.bottom, strip.outlineSide, parts);
    look.ring = getCTabFocusRingSide(theme, activeShown, enabled, selected);
    look.box.color = ground;
    look.box.borderRadius = farCorners(theme.tabCornerRadius, strip.bottom);
    if (selected && enabled) look.box.image = strip.selectionImage;
  } else {
    // False only when highlighting is on but the active highlight is not shown.
    const bool accented = activeShown || !highlightOn;
    // Left empty unless the model sets a selection background, so the theme's fallback colour is
    // not passed off as the model's choice.
    const std::optional<tk::Color> fill =
        model.selectionBackground ? std::optional<tk::Color>(selectionGround) : std::nullopt;
    look.pillDecoration =
        pillTabDecoration(strip.scheme, state.hovered, selected, accented, enabled, fill, strip.selectionImage);
    // The cut is added on the body side, keeping the pill inside the part that shows.
    look.pillInsets = pillTabInsetInCutStrip(strip.cutHeight) + clippedEdge(strip.cutHeight, strip.bottom);
  }
  const tk::Border& s = look.sides;
  look.padding = tk::EdgeInsets{theme.tabHorizontalPadding + s.left.paintedWidth(), s.top.paintedWidth(),
                                theme.tabHorizontalPadding + s.right.paintedWidth(), s.bottom.paintedWidth()};
  const tk::Offset shift = clippedEdgeShift(strip.cutHeight, strip.bottom);
  // Unequal top and bottom sides would push the centred label off the middle through the padding;
  // half their difference undoes that. With 3 above and 1 below, the padding moves it down 1 and
  // this moves it back up 1.
  look.contentShift = {shift.dx, shift.dy + (s.bottom.paintedWidth() - s.top.paintedWidth()) / 2};
  // Lines on the body side stay in the part of a cut strip that shows.
  look.sideInsets = clippedEdge(strip.cutHeight, strip.bottom);

  // The default applies only when the model gives no value; an explicit 0 is kept.
  const std::optional<std::int64_t> minimumCharacters =
      stripScrolls() ? std::nullopt
                     : std::optional<std::int64_t>(model.minimumCharacters.value_or(kDefaultMinimumCharacters));
  // The last two flags exclude each other, and both need a selected, enabled tab.
  look.context = TabItemContext{selected, enabled, selected && enabled && activeShown,
                                selected && enabled && highlightOn && !activeShown, minimumCharacters};
  look.closeShown = state.closeAvailable && (selected || model.unselectedCloseVisible.value_or(false));
  look.dirty = dirty;
  look.markSize = theme.closeButtonSize;
  look.markGap = theme.closeButtonGap;
  look.closeColor = getCTabCloseButtonColor(theme, selected);
  look.dirtyColor = tk::colorWithAlpha(text, selected ? kSelectedDirtyAlpha : kDirtyAlpha);
  return look;
}

tk::WidgetPtr buildAdvancedTab(const TabLook& look, const CTabItem& entry, TabActions actions,
                               std::shared_ptr<GlobalPointNotifier> glowPoint, tk::KeyPtr key) {
  std::vector<tk::WidgetPtr> layers;
  // The pill goes in first so that it lies beneath the label.
  if (look.pill) layers.push_back(tk::Positioned::fill(pill(look, std::move(glowPoint))));
  layers.push_back(tk::make<tk::Padding>(
      look.padding, tk::make<tk::Align>(tk::Alignment::center(), contentRow(look, entry, actions.onClose))));
  QuietAnimatedContainer::Options box;
  box.child = tk::make<tk::Stack>(std::move(layers), tk::Alignment::center(), tk::StackFit::loose, tk::Clip::none);
  box.decoration = look.box;
  // The full tab height, not reduced by the cut; the insets and shift in the look are measured
  // against it.
  box.height = look.height;
  box.curve = tk::curves::easeOut;
  // The sides sit outside the animated box, so they take new values at once while the box eases to
  // its own.
  const tk::WidgetPtr painted =
      tk::make<tk::CustomPaint>(nullptr, tk::make<QuietAnimatedContainer>(kTabChange, std::move(box)),
                                std::make_shared<RectangularSides>(look.sides, look.ring, look.sideInsets));
  tk::GestureDetector::Callbacks taps;
  taps.onTap = std::move(actions.onSelect);
  tk::MouseRegion::Callbacks region{std::move(actions.onEnter), std::move(actions.onExit), std::move(actions.onHover)};
  const tk::SystemMouseCursor cursor = look.enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow;
  return tk::make<tk::RepaintBoundary>(
      tk::make<tk::MouseRegion>(std::move(region),
                                tk::make<tk::GestureDetector>(std::move(taps), painted, tk::HitTestBehavior::opaque),
                                cursor, true),
      std::move(key));
}

// Gives none both when the service returns nothing and when its result holds no image, so a
// decoration is never built around a null image.
std::optional<tk::DecorationImage> buildSelectionBgImage(const VCTabFolder& model) {
  // Never the host's file path: only what the image service decodes, under its caps.
  const auto decoded = ImageUtils::buildTiledBackgroundImage(model.selectionBgImage.get());
  if (!decoded || !decoded->image) return std::nullopt;
  return tk::DecorationImage{decoded->image};
}

}  // namespace kestrel
