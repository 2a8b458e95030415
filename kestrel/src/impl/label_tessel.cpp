/*
 * Builds the Label's widget tree from its model, as a one-pixel line or as a row of image and
 * text. Both forms pass through the shared control wrap and a focus scope that reports focus
 * changes. For the row, the host's size, if positive, decides the outer layout: with it the
 * content is aligned and clipped inside a fixed box, without it the label shrinks to its content.
 */
#include "kestrel/src/impl/label_tessel.h"

#include "kestrel/src/impl/image_utils.h"
#include "kestrel/src/impl/utils/family_look.h"
#include "kestrel/src/impl/utils/mnemonic_text.h"
#include "kestrel/src/impl/utils/text_utils.h"
#include "kestrel/src/theme/theme_settings/label_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

constexpr int64_t kSeparator = 0x2, kWrap = 0x40, kVertical = 0x200, kLeft = 0x4000, kRight = 0x20000,
                  kCenter = 0x1000000;

// The order of the tests settles styles with several bits: 0x1004000 has both left and centre and
// gives left. With none set the result is start.
tk::TextAlign textAlignOf(int64_t style) {
  if ((style & kLeft) != 0) return tk::TextAlign::left;
  if ((style & kCenter) != 0) return tk::TextAlign::center;
  if ((style & kRight) != 0) return tk::TextAlign::right;
  return tk::TextAlign::start;
}

class LinePainter final : public tk::CustomPainter {
 public:
  LinePainter(bool vertical, tk::Color color) : vertical_(vertical), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    // Flooring puts the line on a whole logical pixel: a vertical line in a width of 5 starts at x
    // = 2, not 2.5, where it would blur over two columns.
    const tk::Rect line = vertical_ ? tk::Rect::fromLTWH(std::floor(size.width / 2), 0, 1, size.height)
                                    : tk::Rect::fromLTWH(0, std::floor(size.height / 2), size.width, 1);
    canvas.drawRect(line, tk::Paint::fill(color_));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const LinePainter&>(old);
    return o.vertical_ != vertical_ || o.color_ != color_;
  }

 private:
  bool vertical_;
  tk::Color color_;
};

}  // namespace

// The focus node goes first, while the base state is still there.
void LabelImpl::dispose() {
  focusNode_.reset();
  ControlImplOf::dispose();
}

tk::WidgetPtr LabelImpl::build(tk::BuildContext& context) {
  return inFocusScope((state().style & kSeparator) != 0 ? buildSeparator(context) : buildLabel(context));
}

tk::WidgetPtr LabelImpl::inFocusScope(tk::WidgetPtr child) {
  return reportingFocus(
      focusNode_.get(), [this](bool has) { focus_.report(*stateModel(), has); }, std::move(child));
}

tk::WidgetPtr LabelImpl::buildSeparator(tk::BuildContext& context) {
  const VLabel& model = state();
  const auto& theme = themeRecordOf<LabelThemeExtension>(context);
  const bool vertical = (model.style & kVertical) != 0;
  // Without a positive size from the host, the theme's default for the line's direction is used.
  const tk::Size size = positiveSize(model).value_or(getSeparatorSize(vertical));
  return wrap(context, tk::make<tk::CustomPaint>(std::make_shared<LinePainter>(vertical, theme.labelDisabledTextColor),
                                                 nullptr, nullptr, size));
}

tk::WidgetPtr LabelImpl::buildLabel(tk::BuildContext& context) {
  const VLabel& model = state();
  const auto& theme = themeRecordOf<LabelThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  // A disabled label ignores the host's foreground colour; an enabled one has it checked against
  // the theme's minimum contrast.
  const tk::Color color = enabled ? foregroundColor(theme.labelTextColor, model.foreground, theme.minTextContrast)
                                  : getLabelTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getLabelTextStyle(theme, enabled), model.font, color);
  const std::u16string text = model.text.value_or(u"");
  const bool wraps = (model.style & kWrap) != 0;
  const tk::TextAlign align = textAlignOf(model.style);
  const std::optional<tk::Size> size = positiveSize(model);

  std::vector<tk::WidgetPtr> items;
  tk::WidgetPtr image = familyImage(model.image, enabled);
  if (image) {
    items.push_back(image);
    if (!text.empty()) items.push_back(tk::make<tk::SizedBox>(theme.imageGap, 0.0));
  }
  // With neither text nor image an empty text is still added, so the row is never without a child.
  if (!text.empty() || !image) {
    TextSetup setup;
    setup.align = align;
    setup.softWrap = wraps;
    setup.overflow = wraps ? TextOverflow::visible : TextOverflow::ellipsis;
    // The limit of one line applies only to text without line breaks: "a\nb" keeps its two lines
    // even when the style does not wrap.
    if (!wraps && !(text.find(u'\n') != std::u16string::npos || text.find(u'\r') != std::u16string::npos))
      setup.maxLines = 1;
    // Flexible limits the text to the width the image and gap leave over; without that limit
    // neither wrapping nor the ellipsis would take effect.
    items.push_back(tk::make<tk::Flexible>(tk::make<MnemonicText>(text, style, setup)));
  }
  tk::RenderFlex::Config row;
  row.mainAxisAlignment = align == tk::TextAlign::center  ? tk::MainAxisAlignment::center
                          : align == tk::TextAlign::right ? tk::MainAxisAlignment::end
                                                          : tk::MainAxisAlignment::start;
  // Filling the width gives the main axis alignment free space to work with; without a host size
  // the row hugs its items.
  row.mainAxisSize = size ? tk::MainAxisSize::max : tk::MainAxisSize::min;
  tk::WidgetPtr content = tk::make<tk::Row>(std::move(items), row);
  if (size) {
    // Alignment runs from -1 (left, top) to 1 (right, bottom). Centred text with an image gives
    // (0, 0), right-aligned text alone gives (1, -1), at the top.
    const double x = align == tk::TextAlign::center ? 0 : align == tk::TextAlign::right ? 1 : -1;
    content = tk::make<tk::Align>(tk::Alignment{x, image ? 0.0 : -1.0}, std::move(content));
  }
  tk::WidgetPtr box = tk::make<tk::Padding>(theme.contentPadding, std::move(content));
  if (const auto ground = backgroundColor(model.background, std::nullopt))
    box = tk::make<tk::ColoredBox>(*ground, std::move(box));
  // The clip sits inside the fixed size, so content larger than the host's box is cut instead of
  // spilling over its neighbours.
  if (size) box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::ClipRect>(std::move(box)));
  return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
}

}  // namespace kestrel
