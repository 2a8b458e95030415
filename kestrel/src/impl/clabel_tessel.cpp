/*
 * Builds the label's widget tree anew from the model and the theme record. Colour, style, text and
 * alignment are settled first; then the image, the text or a row of both becomes the content.
 * Padding, a clipped box of fixed size, the ground and the common wrap go around it in that order,
 * so each layer encloses the ones before it.
 */
#include "kestrel/src/impl/clabel_tessel.h"

#include "kestrel/src/impl/utils/family_look.h"
#include "kestrel/src/impl/utils/text_utils.h"
#include "kestrel/src/theme/theme_settings/clabel_theme_settings.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// Alignment is compared with these for equality, not tested bit by bit: a value that carries any
// further bit matches neither and falls to left.
constexpr int64_t kCenter = 0x1000000, kRight = 0x20000;
constexpr double kDefaultMargin = 3;

}  // namespace

// The empty set is static because callers get a reference, which has to outlive the call.
const std::set<std::int64_t>& CLabelImpl::unrenderedProperties() const {
  static const std::set<std::int64_t> none;
  return none;
}

tk::WidgetPtr CLabelImpl::build(tk::BuildContext& context) {
  const VCLabel& model = state();
  const auto& theme = themeRecordOf<CLabelThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  // The model's foreground and the contrast minimum count only while enabled; a disabled label
  // takes the theme's colour as it is.
  const tk::Color color =
      enabled ? foregroundColor(getCLabelTextColor(theme, true), model.foreground, theme.minTextContrast)
              : getCLabelTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getCLabelTextStyle(theme, enabled), model.font, color);
  const std::u16string drawn = clabelDrawnText(model.text.value_or(u""));
  const int64_t alignment = model.alignment.value_or(0);
  const tk::TextAlign align = alignment == kCenter  ? tk::TextAlign::center
                              : alignment == kRight ? tk::TextAlign::right
                                                    : tk::TextAlign::left;
  const std::optional<tk::Size> size = positiveSize(model);

  tk::WidgetPtr image = familyImage(model.image, enabled, 0);
  auto text = [&] {
    return tk::make<tk::Text>(
        drawn, style, tk::TextOptions{.textAlign = align, .maxLines = 1, .ellipsis = u"\u2026", .softWrap = false});
  };
  tk::WidgetPtr content;
  if (image && drawn.empty()) {
    content = image;
  } else if (!image) {
    // With neither image nor text this still builds an empty Text, so the padding below has a
    // child.
    content = text();
  } else {
    tk::RenderFlex::Config row;
    row.mainAxisAlignment = align == tk::TextAlign::center  ? tk::MainAxisAlignment::center
                            : align == tk::TextAlign::right ? tk::MainAxisAlignment::end
                                                            : tk::MainAxisAlignment::start;
    // A fixed size lets the row fill the width, which gives the main-axis alignment free room to
    // work in; otherwise the row shrinks to its children.
    row.mainAxisSize = size ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    content = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{image, tk::make<tk::SizedBox>(theme.imageGap, 0.0), tk::make<tk::Flexible>(text())},
        row);
  }
  // Each side falls back on its own: a left margin of 10 with the rest absent gives 10, 3, 3, 3,
  // while an explicit 0 stays 0.
  const auto margin = [](const std::optional<int64_t>& m) { return m ? static_cast<double>(*m) : kDefaultMargin; };
  tk::WidgetPtr box = tk::make<tk::Padding>(tk::EdgeInsets{margin(model.leftMargin), margin(model.topMargin),
                                                           margin(model.rightMargin), margin(model.bottomMargin)},
                                            std::move(content));
  // Margins lie inside the fixed size: a width of 100 with margins of 3 leaves 94 for the content,
  // and the clip cuts what is larger.
  if (size) {
    const tk::Alignment at = align == tk::TextAlign::center  ? tk::Alignment::center()
                             : align == tk::TextAlign::right ? tk::Alignment::centerRight()
                                                             : tk::Alignment::centerLeft();
    box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::ClipRect>(tk::make<tk::Align>(at, box)));
  }
  std::vector<tk::Color> gradient;
  if (model.gradientColors)
    for (const auto& c : *model.gradientColors)
      if (c) gradient.push_back(colorOf(*c));
  std::vector<int64_t> percents;
  if (model.gradientPercents) percents = *model.gradientPercents;
  // The ground goes around the sized box, so it covers the margins as well.
  if (const auto ground = getCLabelDecoration(backgroundColor(model.background, std::nullopt), gradient, percents,
                                              model.gradientVertical.value_or(false)))
    box = tk::make<tk::DecoratedBox>(*ground, std::move(box));
  return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
}

}  // namespace kestrel
