/*
 * Draws a CLabel in one of two forms, chosen anew at each build: a compact chip inside a toolbar
 * area, or the ordinary label with image, text and ground. Both take their text from
 * clabelDrawnText and their colours from theme and host, and both end in the control wrapper. The
 * ordinary form passes its padded and sized box through withGround, which picks between colour,
 * gradient and tiled image; the chip has a fill of its own that follows hovered_.
 */
#include "kestrel/src/families/labels/clabel_tessel.h"

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/theme/settings/clabel_theme_settings.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr int64_t kCenter = 0x1000000, kRight = 0x20000;
constexpr int64_t kCursorHand = 21;
constexpr double kDefaultMargin = 3;
constexpr double kChipImageSize = 16;
constexpr double kChipTextGap = 4;

// Compares the whole value, not single bits; an absent alignment, 0 or anything else unknown draws
// left.
tk::TextAlign alignOf(const VCLabel& model) {
  const int64_t alignment = model.alignment.value_or(0);
  return alignment == kCenter  ? tk::TextAlign::center
         : alignment == kRight ? tk::TextAlign::right
                               : tk::TextAlign::left;
}

// Each side falls back by itself, and a margin of 0 set by the host counts as set. The label
// passes 3 for absent sides, the chip 0.
tk::EdgeInsets marginsOf(const VCLabel& model, double absent) {
  const auto margin = [absent](const std::optional<int64_t>& m) { return m ? static_cast<double>(*m) : absent; };
  return {margin(model.leftMargin), margin(model.topMargin), margin(model.rightMargin), margin(model.bottomMargin)};
}

tk::WidgetPtr chipImage(const std::shared_ptr<VImage>& image) {
  ImageRequest request;
  request.width = request.height = kChipImageSize;
  return tk::make<tk::SizedBox>(kChipImageSize, kChipImageSize, ImageUtils::buildVImage(image, request));
}

}  // namespace

// The set is static because the caller receives a reference that must outlive the call.
const std::set<std::int64_t>& CLabelImpl::unrenderedProperties() const {
  static const std::set<std::int64_t> none;
  return none;
}

bool CLabelImpl::isChipMode() {
  const VCLabel& model = state();
  if (!model.cursor || model.cursor->cursorStyle != kCursorHand || !model.image) return false;
  const std::u16string text = model.text.value_or(u"");
  return (!text.empty() && text != u"<none>") || !model.toolTipText.value_or(u"").empty();
}

tk::WidgetPtr CLabelImpl::build(tk::BuildContext& context) {
  const auto& theme = themeRecordOf<CLabelThemeExtension>(context);
  if (ToolbarAreaMarker::of(context) && isChipMode()) return buildToolbarChip(context, theme);
  return buildCLabel(context, theme);
}

tk::WidgetPtr CLabelImpl::buildCLabel(tk::BuildContext& context, const CLabelThemeExtension& theme) {
  const VCLabel& model = state();
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  // The host's foreground applies only while enabled; a disabled label keeps the theme's disabled
  // colour.
  const tk::Color color =
      enabled ? foregroundColor(getCLabelTextColor(theme, true), model.foreground, theme.minTextContrast)
              : getCLabelTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getCLabelTextStyle(theme, enabled), model.font, color);
  const std::u16string drawn = clabelDrawnText(model.text.value_or(u""));
  const tk::TextAlign align = alignOf(model);
  const std::optional<tk::Size> size = positiveSize(model);

  tk::WidgetPtr image = familyImage(model.image, enabled, 0);
  auto text = [&] {
    return tk::make<tk::Text>(
        drawn, style, tk::TextOptions{.textAlign = align, .maxLines = 1, .ellipsis = u"\u2026", .softWrap = false});
  };
  tk::WidgetPtr content;
  // An image alone stands without the gap. With no image the text is built even when empty, so
  // content is never null.
  if (image && drawn.empty()) {
    content = image;
  } else if (!image) {
    content = text();
  } else {
    tk::RenderFlex::Config row;
    row.mainAxisAlignment = align == tk::TextAlign::center  ? tk::MainAxisAlignment::center
                            : align == tk::TextAlign::right ? tk::MainAxisAlignment::end
                                                            : tk::MainAxisAlignment::start;
    // A sized label needs the row at full width, or the alignment would have no spare room to work
    // in; an unsized one hugs its content.
    row.mainAxisSize = size ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    // Flexible lets the text shrink to the room beside the image, where it ends in an ellipsis.
    content = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{image, tk::make<tk::SizedBox>(theme.imageGap, 0.0), tk::make<tk::Flexible>(text())},
        row);
  }
  tk::WidgetPtr box = tk::make<tk::Padding>(marginsOf(model, kDefaultMargin), std::move(content));
  // The margins count within the size: a width of 100 with the default margins leaves 94 for the
  // content, and anything larger is clipped.
  if (size) {
    const tk::Alignment at = align == tk::TextAlign::center  ? tk::Alignment::center()
                             : align == tk::TextAlign::right ? tk::Alignment::centerRight()
                                                             : tk::Alignment::centerLeft();
    box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::ClipRect>(tk::make<tk::Align>(at, box)));
  }
  return wrap(context, withGround(context, std::move(box)), enabled ? 1.0 : theme.disabledOpacity);
}

// Order of precedence: a gradient with at least one colour, then the label's own image, then the
// plain colour. A parent's image suppresses the colour, not the gradient.
tk::WidgetPtr CLabelImpl::withGround(tk::BuildContext& context, tk::WidgetPtr box) {
  const VCLabel& model = state();
  const std::shared_ptr<VImage> ownImage = model.backgroundImage();
  const bool parentImage = ParentBackgroundScope::backgroundImageOf(context) != nullptr;
  std::optional<tk::Color> color;
  // Where the bar's ground is to show, the colour stays unset, so nothing is painted over the bar.
  if (!ToolbarAreaMarker::showsBarGround(context, model.background))
    color = backgroundColor(model.background, ParentBackgroundScope::backgroundOf(context));
  // A parent's image shows through unless the CLabel brings its own.
  if (parentImage && !ownImage) color.reset();
  std::vector<tk::Color> gradient;
  // Null entries are skipped; a list of nothing but nulls counts as no gradient.
  if (model.gradientColors)
    for (const auto& c : *model.gradientColors)
      if (c) gradient.push_back(colorOf(*c));
  // When no tiles can be built from the image, control falls through to the colour below.
  if (gradient.empty() && ownImage) {
    if (auto tiles = ImageUtils::buildTiledBackgroundImage(ownImage.get()))
      return tiledGround(std::move(tiles), color, std::move(box));
  }
  std::vector<int64_t> percents;
  if (model.gradientPercents) percents = *model.gradientPercents;
  // Without a decoration the box goes back as it came.
  if (const auto ground = getCLabelDecoration(color, gradient, percents, model.gradientVertical.value_or(false)))
    box = tk::make<tk::DecoratedBox>(*ground, std::move(box));
  return box;
}

// Relies on isChipMode having passed: the image is used below without a null test.
tk::WidgetPtr CLabelImpl::buildToolbarChip(tk::BuildContext& context, const CLabelThemeExtension& theme) {
  const VCLabel& model = state();
  const auto& tool = themeRecordOf<ToolItemThemeExtension>(context);
  // Drawn as enabled: a disabled chip is dimmed by the control wrapper alone.
  const tk::Color color = foregroundColor(getCLabelTextColor(theme, true), model.foreground, theme.minTextContrast);
  const tk::TextStyle style = hostTextStyle(getCLabelTextStyle(theme, true), model.font, color);
  const std::u16string drawn = clabelDrawnText(model.text.value_or(u""));

  std::vector<tk::WidgetPtr> items{chipImage(model.image)};
  // A chip that qualified by its tooltip alone may have no text to draw; it then shows its image
  // without a gap.
  if (!drawn.empty()) {
    items.push_back(tk::make<tk::SizedBox>(kChipTextGap, 0.0));
    items.push_back(tk::make<tk::Flexible>(
        tk::make<tk::ClipRect>(tk::make<tk::Text>(drawn, style, tk::TextOptions{.maxLines = 1, .softWrap = false}))));
  }
  // Addon images follow the text at the same 16 by 16 size, and null entries are left out.
  if (const ChipAddonImages::Images addons = ChipAddonImages::of(context))
    for (const auto& addon : *addons)
      if (addon) items.push_back(chipImage(addon));
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  tk::BoxDecoration fill;
  fill.color = hovered_ ? tool.hoverColor : tool.segmentTrackColor;
  fill.borderRadius = tk::BorderRadius::circular(tool.segmentCornerRadius);
  tk::WidgetPtr chip = tk::make<tk::DecoratedBox>(
      fill, tk::make<tk::Padding>(marginsOf(model, 0), tk::make<tk::Row>(std::move(items), row)));
  // Center keeps the chip at its own size in the middle of the host's bounds instead of stretching
  // its fill over them.
  tk::WidgetPtr box = tk::make<tk::Center>(std::move(chip));
  if (const std::optional<tk::Size> size = positiveSize(model))
    box = tk::make<tk::SizedBox>(size->width, size->height, std::move(box));
  box = hoverRegion(
      [this](bool on) {
        // Rebuilds only on a real change, and only while mounted, since setState needs a live
        // state.
        if (mounted() && on != hovered_ && enabledOf(state(), AbsentEnabled::enabled)) setState([&] { hovered_ = on; });
      },
      std::move(box));
  return wrap(context, std::move(box));
}

}  // namespace kestrel
