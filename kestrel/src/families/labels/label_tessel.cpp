/*
 * Draws a Label as a separator line, as one text line fitted to a fixed box, or as a row of image
 * and text. buildLabel notes in lineFit_ whether it took the fitted path, and the next setValue
 * reads it: a change of text, font or foreground alone then only bumps revision_, and the builder
 * listening to it remakes the line while the widgets around it stay. On that path LabelLineFit
 * hands size, alignment and ground to RenderLabelLineFit, which measures the text, scales or cuts
 * it, and paints it over the ground.
 */
#include "kestrel/src/families/labels/label_tessel.h"

#include <set>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/families/labels/line_fit.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/settings/label_theme_settings.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {
namespace {

constexpr int64_t kTextTag = 2945, kFontTag = 1161, kForegroundTag = 1162;
// Bits of the style word, tested with a mask, so one style can carry several: 0x202 has both
// kSeparator and kVertical and gives a vertical line.
constexpr int64_t kSeparator = 0x2, kWrap = 0x40, kVertical = 0x200, kLeft = 0x4000, kRight = 0x20000,
                  kCenter = 0x1000000;

// Empty text answers false too, so it takes the general row in buildLabel, and a change to empty
// text goes through the full update in setValue.
bool fitsOneLine(const std::u16string& text) {
  return !text.empty() && text.find(u'\n') == std::u16string::npos && text.find(u'\r') == std::u16string::npos;
}

// The order of the tests decides when several bits are set: kLeft wins over kCenter, and kCenter
// over kRight. With none set the answer is start, which buildLabel places like left.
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
    // The line is one unit thick, and floor keeps its edge on a whole coordinate: a width of 5
    // puts a vertical line at x = 2, as does a width of 4.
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

// One line of text in a label of fixed size: text that overflows by at most
// 40 % is scaled down instead of cut; longer text is cut with an ellipsis.
// The box is of the label's size, clipped, on the label's ground if it has
// one: one render object where a sized box, a clip and a coloured box were.
class RenderLabelLineFit final : public RenderScaledChild {
 public:
  RenderLabelLineFit(double maxWidth, double height, double alignX, std::optional<tk::Color> ground) {
    set(maxWidth, height, alignX, ground);
  }
  void set(double maxWidth, double height, double alignX, std::optional<tk::Color> ground) {
    // The ground affects only painting, so a new colour alone skips layout and the text is not
    // measured again. The size members start at -1, so the constructor's call sees a positive size
    // as a change.
    if (ground != ground_) {
      ground_ = ground;
      markNeedsPaint();
    }
    if (maxWidth == maxWidth_ && height == height_ && alignX == alignX_) return;
    maxWidth_ = maxWidth, height_ = height, alignX_ = alignX;
    markNeedsLayout();
  }

 protected:
  void performLayout() override {
    const tk::BoxConstraints outer = sized(constraints());
    tk::RenderBox* c = child();
    if (c == nullptr) return setSize(outer.smallest());
    c->layout(tk::BoxConstraints{}, true);
    const double nw = c->size().width, nh = c->size().height;
    tk::EdgeInsets insets = kPadding;
    if (nw > maxWidth_ - kPadding.horizontal()) insets.left = insets.right = 0;
    if (nh > height_ - insets.vertical()) insets.top = insets.bottom = 0;
    const tk::BoxConstraints inner = outer.deflate(insets);
    const double aw = std::min(inner.maxWidth, maxWidth_), ah = std::min(inner.maxHeight, height_);
    scale_ = 1;
    const bool scales =
        (maxWidth_ < nw && nw <= kMaxOverflow * maxWidth_) || (nw <= maxWidth_ && ah < nh && nh <= kMaxOverflow * ah);
    if (scales) {
      const double s = std::min(aw / nw, ah / nh);
      if (s < 1) scale_ = std::max(s, 0.0);
    } else if (nw > aw || nh > ah) {
      // This layout gives the child the room as its maximum, which brings out the ellipsis set in
      // buildLabel; scale_ stays 1.
      c->layout(tk::BoxConstraints{0, std::max(aw, 0.0), 0, std::max(ah, 0.0)}, true);
    }
    const tk::Size scaled{c->size().width * scale_, c->size().height * scale_};
    const tk::Size own = outer.hasBoundedWidth() && outer.hasBoundedHeight()
                             ? outer.biggest()
                             : outer.constrain({scaled.width + insets.horizontal(), scaled.height + insets.vertical()});
    setSize(own);
    c->parentDataAs<tk::BoxParentData>().offset = {
        insets.left + (own.width - insets.horizontal() - scaled.width) * (alignX_ + 1) / 2, insets.top};
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    context.pushClipRect(
        needsCompositing(), offset, tk::Rect::fromLTWH(0, 0, size().width, size().height),
        [this](tk::PaintingContext& ctx, tk::Offset o) { paintClipped(ctx, o); }, tk::Clip::hardEdge);
  }
  // With a ground the whole box takes the pointer; without one only the child can be hit.
  bool hitTestSelf(tk::Offset) override { return ground_.has_value(); }
  // As a sized box of the label's size reports them.
  double computeMinIntrinsicWidth(double) override { return maxWidth_; }
  double computeMaxIntrinsicWidth(double) override { return maxWidth_; }
  double computeMinIntrinsicHeight(double) override { return height_; }
  double computeMaxIntrinsicHeight(double) override { return height_; }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    const tk::BoxConstraints outer = sized(constraints);
    if (outer.hasBoundedWidth() && outer.hasBoundedHeight()) return outer.biggest();
    const tk::Size natural = child() ? child()->getDryLayout(tk::BoxConstraints{}) : tk::Size{};
    return outer.constrain({natural.width + kPadding.horizontal(), natural.height + kPadding.vertical()});
  }

 private:
  static constexpr tk::EdgeInsets kPadding{4, 2, 4, 2};
  // The incoming constraints tightened to the label's size, as far as they allow.
  tk::BoxConstraints sized(const tk::BoxConstraints& incoming) const {
    return tk::BoxConstraints::tightFor(maxWidth_, height_).enforce(incoming);
  }
  void paintClipped(tk::PaintingContext& context, tk::Offset offset) {
    // The ground goes down before the child, or it would cover the text.
    if (ground_ && !size().isEmpty())
      context.canvas().drawRect(tk::Rect::fromOffsetSize(offset, size()), tk::Paint::fill(*ground_));
    paintScaledChild(context, offset);
  }

  double maxWidth_ = -1, height_ = -1, alignX_ = -1;
  std::optional<tk::Color> ground_;
};

class LabelLineFit final : public tk::SingleChildRenderObjectWidget {
 public:
  LabelLineFit(double maxWidth, double height, double alignX, std::optional<tk::Color> ground, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)),
        maxWidth_(maxWidth),
        height_(height),
        alignX_(alignX),
        ground_(ground) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderLabelLineFit>(maxWidth_, height_, alignX_, ground_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderLabelLineFit&>(renderObject).set(maxWidth_, height_, alignX_, ground_);
  }

 private:
  double maxWidth_, height_, alignX_;
  std::optional<tk::Color> ground_;
};

}  // namespace

// The short way returns before ControlImplOf::setValue and wakes only the line's builder. It needs
// a last build on the fitted path, a change confined to the three line properties, and new text
// that still fits one line. Text that gains a line break needs the general row, so it takes the
// full way.
void LabelImpl::setValue(const VWidget& current) {
  static const std::set<int64_t> kLineProperties{kTextTag, kFontTag, kForegroundTag};
  const auto& model = static_cast<const VLabel&>(current);
  if (mounted() && lineFit_ && lastChange && lastChange->isOnly(kLineProperties) &&
      fitsOneLine(stripAccelerators(model.text))) {
    revision_->setValue(revision_->value() + 1);
    return;
  }
  if (lastChange &&
      (lastChange->touches(kTextTag) || lastChange->touches(kFontTag) || lastChange->touches(kForegroundTag)))
    revision_->setValue(revision_->value() + 1);
  ControlImplOf::setValue(current);
}

// setValue and revision() dereference revision_, so neither may be called after this.
void LabelImpl::dispose() {
  revision_.reset();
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

namespace {

// A parent's background image shows through a label without a ground of
// its own; elsewhere the host's colour, unless the bar's ground shows.
std::optional<tk::Color> groundOf(tk::BuildContext& context, const VLabel& model) {
  if (ParentBackgroundScope::backgroundImageOf(context) && !model.backgroundImage() &&
      !model.hasOwnBackground.value_or(false))
    return std::nullopt;
  return backgroundColor(ToolbarAreaMarker::controlBackground(context, model.background), std::nullopt);
}

}  // namespace

// The enabled state plays no part in the line's look: it has the theme's disabled text colour
// either way. Without a positive size from the host, the default for the orientation is used.
tk::WidgetPtr LabelImpl::buildSeparator(tk::BuildContext& context) {
  const VLabel& model = state();
  const auto& theme = themeRecordOf<LabelThemeExtension>(context);
  const bool vertical = (model.style & kVertical) != 0;
  const tk::Size size = positiveSize(model).value_or(getSeparatorSize(vertical));
  return wrap(context, tk::make<tk::CustomPaint>(std::make_shared<LinePainter>(vertical, theme.labelDisabledTextColor),
                                                 nullptr, nullptr, size));
}

tk::WidgetPtr LabelImpl::buildLabel(tk::BuildContext& context) {
  const VLabel& model = state();
  const auto& theme = themeRecordOf<LabelThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::enabled);
  const tk::Color color = enabled ? foregroundColor(theme.labelTextColor, model.foreground, theme.minTextContrast)
                                  : getLabelTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getLabelTextStyle(theme, enabled), model.font, color);
  const std::u16string text = model.text.value_or(u"");
  const bool wraps = (model.style & kWrap) != 0;
  const tk::TextAlign align = textAlignOf(model.style);
  const std::optional<tk::Size> size = positiveSize(model);

  tk::WidgetPtr image = familyImage(model.image, enabled);
  // Kept for the next setValue, which repeats the text test on the new text. The test sees the
  // text without its accelerator marks, so text that is empty once stripped goes by the row.
  lineFit_ = size && !wraps && !image && fitsOneLine(stripAccelerators(text));
  if (lineFit_) {
    const double x = align == tk::TextAlign::center ? 0 : align == tk::TextAlign::right ? 1 : -1;
    // The line rebuilds alone when the host changes only its text, font or colour.
    tk::WidgetPtr line = tk::make<tk::ListenableBuilder>(revision_, [this, theme, align](tk::BuildContext&) {
      // This runs again after buildLabel has returned, so it reads the state afresh instead of
      // using the colour and style worked out above; theme is captured by copy for the same
      // reason.
      const VLabel& now = state();
      const bool on = enabledOf(now, AbsentEnabled::enabled);
      const tk::Color c = on ? foregroundColor(theme.labelTextColor, now.foreground, theme.minTextContrast)
                             : getLabelTextColor(theme, false);
      // Labels of equal text and style share one laid-out line.
      TextSetup line;
      line.text = parseMnemonic(now.text).text;
      line.align = align;
      line.maxLines = 1;
      line.softWrap = false;
      line.overflow = TextOverflow::ellipsis;
      return tk::make<SharedPlainText>(std::move(line), hostTextStyle(getLabelTextStyle(theme, on), now.font, c));
    });
    tk::WidgetPtr box = tk::make<LabelLineFit>(size->width, size->height, x, groundOf(context, model), std::move(line));
    return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
  }
  std::vector<tk::WidgetPtr> items;
  if (image) {
    items.push_back(image);
    if (!text.empty()) items.push_back(tk::make<tk::SizedBox>(theme.imageGap, 0.0));
  }
  // A label with neither image nor text still gets an empty text, so the row is never without a
  // child.
  if (!text.empty() || !image) {
    TextSetup setup;
    setup.align = align;
    setup.softWrap = wraps;
    setup.overflow = wraps ? TextOverflow::visible : TextOverflow::ellipsis;
    // Unwrapped text that has line breaks keeps its lines; a limit of one would hide those after
    // the first.
    if (!wraps && !(text.find(u'\n') != std::u16string::npos || text.find(u'\r') != std::u16string::npos))
      setup.maxLines = 1;
    items.push_back(tk::make<tk::Flexible>(tk::make<MnemonicText>(text, style, setup)));
  }
  tk::RenderFlex::Config row;
  row.mainAxisAlignment = align == tk::TextAlign::center  ? tk::MainAxisAlignment::center
                          : align == tk::TextAlign::right ? tk::MainAxisAlignment::end
                                                          : tk::MainAxisAlignment::start;
  // With a fixed size the row fills the width, which gives the alignment above room to act;
  // otherwise it shrinks to its content.
  row.mainAxisSize = size ? tk::MainAxisSize::max : tk::MainAxisSize::min;
  tk::WidgetPtr content = tk::make<tk::Row>(std::move(items), row);
  if (size) {
    const double x = align == tk::TextAlign::center ? 0 : align == tk::TextAlign::right ? 1 : -1;
    content = tk::make<tk::Align>(tk::Alignment{x, image ? 0.0 : -1.0}, std::move(content));
  }
  tk::WidgetPtr box = tk::make<tk::Padding>(theme.contentPadding, std::move(content));
  if (const auto ground = groundOf(context, model)) box = tk::make<tk::ColoredBox>(*ground, std::move(box));
  // The order of the boxes matters: the ground lies outside the padding and so covers it too, and
  // the clip lies directly inside the size, so content too large is cut at the label's edge.
  if (size) box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::ClipRect>(std::move(box)));
  return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
}

}  // namespace kestrel
