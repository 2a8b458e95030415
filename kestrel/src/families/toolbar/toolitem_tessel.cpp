/*
 * Turns the state of one tool item into widgets, and its taps and keys back into events for the
 * host. A build collects its derived values in a Look, chooses a builder by the style bits and,
 * unless the result is a plain divider or a hosted control, ends in buildToolbarButton, which
 * leaves the clickable part to a layout callback because its shape depends on the width. The hover
 * flag ties the parts together: it selects the image, the zoom and the glow, and a tap clears it
 * before the event goes out. Images still loading and waiting tooltips live in small stateful
 * widgets of their own, so a rebuild of the item does not start them afresh.
 */
#include "kestrel/src/families/toolbar/toolitem_tessel.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/toolbar/toolbar_groups.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolbar_tessel.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/enter_to_the_shell.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

using namespace toolitem_style;

// The icon font's standard glyphs.
constexpr char32_t kCheckBoxChecked = 0xE834, kCheckBoxEmpty = 0xE835, kRadioChecked = 0xE837, kRadioEmpty = 0xE836;

// Space between picture and label when they stand side by side; the stacked form in
// buildChildContent uses no gap.
constexpr double kContentGap = 4;
constexpr double kMainToolbarIconCap = 16;
// Floor for the limit in calculateIconSize: an item narrower than this still gets an icon of up to
// 10.
constexpr double kMinIconLimit = 10;
// The drop-down arrow takes 28 percent of the offered width, but no less than 10 and no more than
// the theme's arrow size; see widthShape.
constexpr double kArrowShare = 0.28, kMinArrow = 10;
constexpr double kArtworkSize = 20;
constexpr double kTextContrast = 4.5;
constexpr double kSelectedBorderWidth = 1;

// A missing text and an empty one both count as absent, so callers need a single test.
bool present(const std::optional<std::u16string>& text) { return text && !text->empty(); }

// ---- the drop-down row

// A row whose second child, the divider, runs the row's whole height.
class RenderSplitRow final : public tk::RenderFlex {
 public:
  using RenderFlex::RenderFlex;

 protected:
  // The height of the row is known only after the ordinary layout, so the divider is laid out a
  // second time, tight to that height. Its width stays what the first pass gave it, which keeps
  // the arrow's position behind it valid.
  void performLayout() override {
    RenderFlex::performLayout();
    if (childCount() < 2) return;
    tk::RenderBox* divider = child(1);
    divider->layout(tk::BoxConstraints::tight({divider->size().width, size().height}), true);
    // The first pass placed the divider for its former height; at full height it has to start at
    // the top edge or it would hang out below the row.
    tk::Offset& at = divider->parentDataAs<tk::FlexParentData>().offset;
    at = {at.dx, 0};
  }
};

// The order of the children matters: RenderSplitRow stretches whatever comes second, so
// buildDropdownButton passes main part, divider, arrow.
class SplitRow final : public tk::MultiChildRenderObjectWidget {
 public:
  SplitRow(tk::RenderFlex::Config config, std::vector<tk::WidgetPtr> children)
      : MultiChildRenderObjectWidget(std::move(children)), config_(config) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSplitRow>(config_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSplitRow&>(renderObject).set(config_);
  }

 private:
  tk::RenderFlex::Config config_;
};

// ---- the separator's divider

// A vertical line down the middle of a box of the width, inset at top and
// bottom; as high as the parent allows (just the insets when unbounded).
class RenderItemDivider final : public tk::RenderBox {
 public:
  RenderItemDivider(double width, double thickness, double inset, tk::Color color)
      : width_(width), thickness_(thickness), inset_(inset), color_(color) {}
  // The comparisons must come before the assignments. Width and inset enter the size and need a
  // new layout, while thickness and colour change only what is drawn.
  void set(double width, double thickness, double inset, tk::Color color) {
    if (width != width_ || inset != inset_) markNeedsLayout();
    if (thickness != thickness_ || color != color_) markNeedsPaint();
    width_ = width, thickness_ = thickness, inset_ = inset, color_ = color;
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    // With a height of 24 and an inset of 4 the line is 16 long. In a parent of unbounded height
    // the box is just the two insets high, so the length is 0 and nothing is drawn.
    const double length = size().height - 2 * inset_;
    if (length <= 0 || tk::colorAlpha(color_) == 0) return;
    // On whole pixels: a centred line of odd thickness would straddle two.
    const double left = std::round(offset.dx + (size().width - thickness_) / 2);
    context.canvas().drawRect(tk::Rect::fromLTWH(left, offset.dy + inset_, thickness_, length),
                              tk::Paint::fill(color_));
  }

 protected:
  // Real and dry layout share one computation, so a size asked for in advance cannot differ from
  // the one taken later.
  void performLayout() override { setSize(computeDryLayout(constraints())); }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    return constraints.constrain({width_, constraints.hasBoundedHeight() ? constraints.maxHeight : 2 * inset_});
  }
  double computeMinIntrinsicWidth(double) override { return width_; }
  double computeMaxIntrinsicWidth(double) override { return width_; }
  // Asks for the insets alone, so a parent that sizes itself by intrinsic heights is not stretched
  // by the divider; the line then grows to the height the parent settles on.
  double computeMinIntrinsicHeight(double) override { return 2 * inset_; }
  double computeMaxIntrinsicHeight(double) override { return 2 * inset_; }

 private:
  double width_, thickness_, inset_;
  tk::Color color_;
};

// Carries the theme's values to the render object. On a rebuild they pass through set, which marks
// nothing dirty when they are unchanged.
class ItemDivider final : public tk::LeafRenderObjectWidget {
 public:
  ItemDivider(double width, double thickness, double inset, tk::Color color)
      : width_(width), thickness_(thickness), inset_(inset), color_(color) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderItemDivider>(width_, thickness_, inset_, color_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderItemDivider&>(renderObject).set(width_, thickness_, inset_, color_);
  }

 private:
  double width_, thickness_, inset_;
  tk::Color color_;
};

// ---- the hover glow

class HoverGlowPainter final : public tk::CustomPainter {
 public:
  HoverGlowPainter(HoverGradient gradient, double radius) : gradient_(std::move(gradient)), radius_(radius) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const tk::Rect box = tk::Rect::fromLTWH(0, 0, size.width, size.height);
    tk::Paint paint;
    // The shader is made at paint time because the gradient is fitted to the actual box, whose
    // size is not known when the painter is built.
    paint.shader = gradient_.createShader(box);
    canvas.drawRRect(tk::RRect::fromRectAndRadius(box, tk::Radius::circular(radius_)), paint);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The cast relies on being handed another HoverGlowPainter.
    const auto& before = static_cast<const HoverGlowPainter&>(old);
    return !(before.gradient_ == gradient_) || before.radius_ != radius_;
  }

 private:
  HoverGradient gradient_;
  double radius_;
};

// Without a glow the child comes back bare, so the tree is one level deeper while the pointer is
// over the item. State below this point has to survive that change; the keys in pressSurface serve
// this.
tk::WidgetPtr withGlow(bool glowing, tk::Color color, double radius, tk::WidgetPtr child) {
  if (!glowing) return child;
  return tk::make<tk::CustomPaint>(std::make_shared<HoverGlowPainter>(hoverGradient(color), radius), std::move(child));
}

// ---- the image while it loads

// The image service's widget for a pending image: what is already resolved
// at once, a spinner while it loads, an empty box of the size when it
// yields nothing.
class PendingImage final : public tk::StatefulWidget {
 public:
  PendingImage(std::shared_ptr<const VImage> image, ImageRequest request)
      : image(std::move(image)), request(std::move(request)) {}
  std::unique_ptr<tk::State> createState() const override;

  // The service answers equal asks with one build.
  bool asksSameAs(const PendingImage& other) const {
    // Images are compared by pointer, not by content: a new VImage object leads to a new ask even
    // if it describes the same picture.
    return image == other.image && request.size == other.request.size && request.color == other.request.color &&
           request.enabled == other.request.enabled && request.constraints == other.request.constraints;
  }

  const std::shared_ptr<const VImage> image;
  const ImageRequest request;
};

// The widget a completed build gave; null while pending, after an error or
// for an image that yields nothing.
tk::WidgetPtr resolvedRender(const tk::Future<tk::WidgetPtr>& pending) {
  // Both tests come before get, so it is called only on a future that completed with a value.
  if (!pending.isComplete() || pending.hasError()) return nullptr;
  return pending.get();
}

// Asks once at the start and again only when the ask differs, so rebuilds caused by hovering with
// the same image keep the widget already obtained.
class PendingImageState final : public tk::StateOf<PendingImage> {
 public:
  void initState() override { ask(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (!widget().asksSameAs(static_cast<const PendingImage&>(old))) ask();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    // A request without a size counts as 0, which makes both the empty box and the spinner's box
    // collapse.
    const double size = widget().request.size.value_or(0);
    if (image_.pending().isComplete()) {
      if (tk::WidgetPtr shown = resolvedRender(image_.pending())) return shown;
      // An image that failed or yields nothing still takes up its square, so the label beside it
      // does not shift.
      return tk::make<tk::SizedBox>(size, size);
    }
    const tk::Color ink = widget().request.color.value_or(tk::colors::black);
    // The outer box holds the place of the finished image while the arc takes half of it: for a
    // size of 16, an arc of 8 in the middle.
    return tk::make<tk::SizedBox>(
        size, size,
        tk::make<tk::Center>(tk::make<tk::SizedBox>(size / 2, size / 2, tk::make<SpinningArc>(ink, 2.0, size / 2))));
  }

 private:
  void ask() { image_.ask(*this, widget().image, widget().request); }

  ImageAsk image_;
};

// Defined down here because make_unique needs the complete state class, which in turn refers to
// PendingImage.
std::unique_ptr<tk::State> PendingImage::createState() const { return std::make_unique<PendingImageState>(); }

// ---- the tooltip

// Places its child centred under (or over, when it does not fit below) a
// target rectangle of the overlay, `offset` from the target's centre, kept
// `margin` inside the overlay's left and right edges.
class RenderBelowTarget final : public RenderOverlayPlacement {
 public:
  RenderBelowTarget(tk::Rect target, double offset, double margin, bool preferBelow)
      : target_(target), offset_(offset), margin_(margin), preferBelow_(preferBelow) {}
  // An unchanged placement returns early, so rebuilding the tip does not cost a layout.
  void set(tk::Rect target, double offset, double margin, bool preferBelow) {
    if (target == target_ && offset == offset_ && margin == margin_ && preferBelow == preferBelow_) return;
    target_ = target, offset_ = offset, margin_ = margin, preferBelow_ = preferBelow;
    markNeedsLayout();
  }

 protected:
  // Works in overlay coordinates and returns the tip's top left corner. In an overlay 600 high,
  // with the target's centre at 580, an offset of 24 and a tip 30 high, below would end at 634 and
  // does not fit, so the tip goes above, at 580 - 24 - 30 = 526.
  tk::Offset place(tk::Size overlay, tk::Size tip) const override {
    const tk::Offset centre = target_.center();
    const bool fitsBelow = centre.dy + offset_ + tip.height <= overlay.height;
    const bool fitsAbove = centre.dy - offset_ - tip.height >= 0;
    // The preferred side is given up only if the tip does not fit there and does fit on the other;
    // when neither side has room, the preferred one is kept.
    const bool below = preferBelow_ ? fitsBelow || !fitsAbove : !(fitsAbove || !fitsBelow);
    const double y = below ? centre.dy + offset_ : centre.dy - offset_ - tip.height;
    double x;
    // A tip wider than the space between the margins is centred and the margins are given up. This
    // branch also keeps the clamps below valid, since std::clamp needs its lower bound not to
    // exceed its upper one.
    if (overlay.width - 2 * margin_ < tip.width) {
      x = (overlay.width - tip.width) / 2;
    } else {
      // First the centre, then the left edge is held inside the margins. With an overlay 200 wide,
      // a margin of 20 and a tip 60 wide, a target centred at 190 is drawn in to 180, giving a
      // left edge of 150, which the second clamp moves to 120.
      const double at = std::clamp(centre.dx, margin_, overlay.width - margin_);
      x = std::clamp(at - tip.width / 2, margin_, overlay.width - margin_ - tip.width);
    }
    return {x, y};
  }

 private:
  tk::Rect target_;
  double offset_, margin_;
  bool preferBelow_;
};

class BelowTarget final : public tk::SingleChildRenderObjectWidget {
 public:
  BelowTarget(tk::Rect target, double offset, double margin, bool preferBelow, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)),
        target_(target),
        offset_(offset),
        margin_(margin),
        preferBelow_(preferBelow) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderBelowTarget>(target_, offset_, margin_, preferBelow_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderBelowTarget&>(renderObject).set(target_, offset_, margin_, preferBelow_);
  }

 private:
  tk::Rect target_;
  double offset_, margin_;
  bool preferBelow_;
};

// A tip shown in the nearest control overlay after the pointer has rested
// on the child for the wait; leaving takes it away, and a press takes it
// away until the pointer leaves. While held it never shows.
class ItemToolTip final : public tk::StatefulWidget {
 public:
  // The wait is in microseconds, so the default is one second. The vertical offset counts from the
  // target's centre, not its edge: 24 on an item 30 high leaves 9 between item and tip.
  struct Placement {
    tk::Micros wait = 1'000'000;
    double verticalOffset = 24;
    double margin = 20;
    bool preferBelow = true;
  };
  // `text` tells one tip from another: a new text hides a shown tip.
  ItemToolTip(std::u16string text, tk::WidgetPtr tip, Placement placement, bool held, tk::WidgetPtr child)
      : text(std::move(text)), tip(std::move(tip)), placement(placement), held(held), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::u16string text;
  const tk::WidgetPtr tip;
  const Placement placement;
  const bool held;
  const tk::WidgetPtr child;
};

class ItemToolTipState final : public tk::StateOf<ItemToolTip> {
 public:
  // A shown tip hangs in the overlay and not below this widget, so it has to be taken down
  // explicitly when the item goes.
  void dispose() override { hide(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // Only the text is compared: a rebuild that brings a new tip widget with the same text leaves
    // a tip on display as it is.
    if (static_cast<const ItemToolTip&>(old).text != widget().text || widget().held) hide();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks region;
    region.onEnter = [this](const tk::PointerEvent&) { wait(); };
    // Leaving ends the dismissal too, so the next entry may wait for a tip again.
    region.onExit = [this](const tk::PointerEvent&) {
      hide();
      dismissed_ = false;
    };
    tk::Listener::Callbacks press;
    press.onPointerDown = [this](const tk::PointerEvent&) {
      hide();
      dismissed_ = true;
    };
    return tk::make<tk::MouseRegion>(
        region, tk::make<tk::Listener>(press, widget().child, tk::HitTestBehavior::translucent), std::nullopt, false);
  }

 private:
  void wait() {
    // Whatever forbids a tip also ends a wait that is already running, so that it cannot fire
    // later.
    if (dismissed_ || tip_.shown() || widget().held) return tip_.stopWaiting();
    tip_.wait(*this, widget().placement.wait, [this] { show(); });
  }
  void show() {
    // Checked again because the wait lies in between: the item may have become held since the
    // pointer entered.
    if (tip_.shown() || widget().held) return;
    ControlOverlayState* overlay = ControlOverlayState::of(context());
    const auto* item = dynamic_cast<const tk::RenderBox*>(context().renderObject());
    const auto* ground =
        overlay == nullptr ? nullptr : dynamic_cast<const tk::RenderBox*>(overlay->context().renderObject());
    // Measuring needs both boxes in the tree and the item laid out; otherwise, or without an
    // overlay above the item, no tip appears and nothing else happens.
    if (item == nullptr || ground == nullptr || !item->attached() || !item->hasSize() || !ground->attached()) return;
    // Leads from global coordinates back into the overlay's own. A transform without an inverse,
    // such as a scale of zero, leaves no place to compute, and the tip is dropped.
    const std::optional<tk::Matrix> toOverlay = ground->getTransformTo(nullptr).invert();
    if (!toOverlay) return;
    const tk::Matrix toGlobal = item->getTransformTo(nullptr);
    // Item corners go to global and from there to overlay coordinates. An item of 24 by 24 at
    // global (100, 50), with an unscaled overlay at (20, 10), gives a target from (80, 40) to
    // (104, 64).
    const tk::Rect target =
        tk::Rect::fromPoints(toOverlay->mapPoint(toGlobal.mapPoint({0, 0})),
                             toOverlay->mapPoint(toGlobal.mapPoint({item->size().width, item->size().height})));
    const ItemToolTip::Placement& p = widget().placement;
    // The tip ignores the pointer: if it could be hit, appearing under the cursor might end the
    // hover on the item and hide the tip again.
    tip_.show(*overlay, tk::make<tk::IgnorePointer>(
                            tk::make<BelowTarget>(target, p.verticalOffset, p.margin, p.preferBelow, widget().tip)));
  }
  void hide() { tip_.hide(); }

  OverlayTip tip_;
  // Set by a press and cleared when the pointer leaves; in between, wait starts nothing.
  bool dismissed_ = false;
};

std::unique_ptr<tk::State> ItemToolTip::createState() const { return std::make_unique<ItemToolTipState>(); }

// RenderBelowTarget knows a single margin for both sides, and the theme's left margin supplies it.
ItemToolTip::Placement placementOf(const ToolItemThemeExtension& theme) {
  return {animationMicros(theme.tooltipWaitDuration), theme.tooltipVerticalOffset, theme.tooltipMargin.left,
          theme.tooltipPreferBelow};
}

// The rich tooltip of tool items in the main tool bar, when the host asks
// for custom tooltips.
struct TesselToolTip {
  // The child with a delayed card of the item's label and the text, or
  // the child alone when nothing is left to show; none elsewhere.
  static tk::WidgetPtr maybeWrap(tk::BuildContext& context, const tk::WidgetPtr& child, const VToolItem& item,
                                 const tk::WidgetPtr& artwork, const std::u16string& text,
                                 const ToolItemThemeExtension& theme, bool held) {
    // Null and the bare child mean different things to withTooltip: null sends it on to the plain
    // tip, while the child alone is final and shows no tip at all.
    if (!customToolTip() || !MainToolbarScope::isInside(context)) return nullptr;
    const std::optional<RichToolTipData> data = RichToolTipData::of(item.text, text);
    if (!data) return child;
    return tk::make<ItemToolTip>(text, tk::make<RichToolTipCard>(*data, artwork), placementOf(theme), held, child);
  }
};

}  // namespace

// ---- values of a build

struct ToolItemImpl::Look {
  // Borrowed from the theme lookup, not owned. Copies of the Look held by the layout callback go
  // on using it after build has returned.
  const ToolItemThemeExtension* theme = nullptr;
  bool textBesideImage = true;
  // A Tracker runs: tooltips stay hidden.
  bool tracking = false;
  // The item's text without its accelerator marks; unset if the item has no text.
  std::optional<std::u16string> label;
  bool enabled = false;
  // Set only for a separator with a width of at least 1; other items size themselves by their
  // content.
  std::optional<tk::BoxConstraints> constraints;
  tk::Color foreground = 0;
  tk::TextStyle textStyle;
  // Length of the icon's longer side, already reduced to fit the constraints.
  double iconSize = 0;
};

ToolItemImpl::Kind ToolItemImpl::kindOf(std::int64_t style) {
  // Bits outside the mask do not matter here, and whatever matches none of the four cases is
  // treated as a push button.
  switch (style & kKindBits) {
    case kCheck: return Kind::check;
    case kRadio: return Kind::radio;
    case kDropDown: return Kind::dropDown;
    case kSeparator: return Kind::separator;
    default: return Kind::push;
  }
}

// The focus nodes are members of this state, so they are detached before the base class finishes
// the teardown.
void ToolItemImpl::dispose() {
  mainNode_.detach();
  arrowNode_.detach();
  WidgetSwtStateOf::dispose();
}

// Gathers what several builders need, so that they agree on it within one build. Later steps use
// earlier ones: the colour depends on enabled, the text style on the colour, and the icon size on
// the constraints.
ToolItemImpl::Look ToolItemImpl::lookOf(tk::BuildContext& context) {
  const VToolItem& item = state();
  Look look;
  look.theme = &themeRecordOf<ToolItemThemeExtension>(context);
  const ToolItemThemeExtension& theme = *look.theme;
  const ToolBarConfig* bar = ToolBarConfig::of(context);
  // An item outside a tool bar puts its text beside the image and counts as not tracked.
  look.textBesideImage = bar == nullptr || bar->textBesideImage;
  look.tracking = bar != nullptr && bar->tracking;
  if (item.text) look.label = stripAccelerators(item.text);
  // An item whose enabled flag was never set counts as disabled.
  look.enabled = item.enabled.value_or(false);
  if (kindOf(item.style) == Kind::separator && item.width && *item.width >= 1) {
    const auto width = static_cast<double>(*item.width);
    // Minimum and maximum are equal, so a width of 80 is exact while the height stays free. A
    // missing width or one of 0 leaves the separator at its natural size.
    look.constraints = tk::BoxConstraints{width, width, 0, tk::kInfinity};
  }
  // The item's own colour goes before the one inherited from its parent.
  const std::shared_ptr<VColor> foreground = item.foreground ? item.foreground : ParentForegroundScope::of(context);
  look.foreground = widget_utils::getForegroundColor(context, look.enabled ? theme.textColor : theme.disabledTextColor,
                                                     foreground.get(), kTextContrast);
  look.textStyle =
      widget_utils::getTextStyle(theme.textStyle, ParentForegroundScope::fontOf(context).get(), look.foreground);

  const std::shared_ptr<VImage> shown = getImageForState(look.enabled);
  // The main image is measured first even if a hot or disabled one is shown, so the icon keeps its
  // size when the state changes. In the main tool bar a picture of 32 by 24 counts as 32 and is
  // then capped to 16.
  std::optional<double> known = imageSize(item.image.get());
  if (!known) known = imageSize(shown.get());
  if (known && MainToolbarScope::of(context)) known = std::min(*known, kMainToolbarIconCap);
  look.iconSize = known.value_or(theme.defaultIconSize);
  if (look.constraints) look.iconSize = calculateIconSize(look.constraints, shown.get(), look.iconSize);
  return look;
}

tk::WidgetPtr ToolItemImpl::build(tk::BuildContext& context) {
  const Look look = lookOf(context);
  tk::WidgetPtr shown = buildKind(context, look);
  // Applied out here as well because a hosted control and a divider do not pass through
  // buildToolbarButton, which sets the same limits inside its background.
  if (look.constraints) shown = tk::make<tk::ConstrainedBox>(*look.constraints, std::move(shown));
  return leaveEnterToTheShell(std::move(shown));
}

tk::WidgetPtr ToolItemImpl::buildKind(tk::BuildContext& context, const Look& look) {
  const VToolItem& item = state();
  switch (kindOf(item.style)) {
    case Kind::check: return buildCheckOrRadio(context, look, false);
    case Kind::radio: return buildCheckOrRadio(context, look, true);
    case Kind::dropDown: return buildPush(context, look, true);
    case Kind::push: return buildPush(context, look, false);
    case Kind::separator:
      // A hosted control goes before image and text; a separator with none of the three is drawn
      // as a line.
      if (item.control) return mapWidgetFromValue(item.control);
      if (item.image || present(item.text)) return buildPush(context, look, false);
      return buildDivider(look);
  }
  // Reached only for a value outside the enumeration; it gives the function a result on that path
  // too.
  return buildPush(context, look, false);
}

tk::WidgetPtr ToolItemImpl::buildDivider(const Look& look) const {
  const ToolItemThemeExtension& theme = *look.theme;
  return tk::make<ItemDivider>(theme.separatorWidth, theme.separatorThickness, theme.separatorIndent,
                               theme.separatorColor);
}

tk::WidgetPtr ToolItemImpl::buildPush(tk::BuildContext& context, const Look& look, bool isDropdown) {
  const VToolItem& item = state();
  tk::WidgetPtr content = buildChildContent(look, getImageForState(look.enabled));
  ButtonOptions options;
  options.isDropdown = isDropdown;
  // A tool tip text that is set goes before the label even when it is empty, so a host can silence
  // the tip of a labelled item this way.
  options.tooltip = item.toolTipText ? *item.toolTipText : look.label.value_or(u"");
  return buildToolbarButton(context, std::move(content), look, std::move(options));
}

// With an image the item looks like a push button and shows its selection by fill and border;
// without one, a glyph from the icon font shows it as well. The two kinds then differ in what a
// tap does to the selection and in the background.
tk::WidgetPtr ToolItemImpl::buildCheckOrRadio(tk::BuildContext& context, const Look& look, bool radio) {
  const ToolItemThemeExtension& theme = *look.theme;
  const bool selected = state().selection.value_or(false);
  tk::WidgetPtr content;
  if (const std::shared_ptr<VImage> image = getImageForState(look.enabled)) {
    content = buildChildContent(look, image);
  } else {
    const char32_t glyph =
        radio ? (selected ? kRadioChecked : kRadioEmpty) : (selected ? kCheckBoxChecked : kCheckBoxEmpty);
    // Only the glyph is wrapped in the zoom; the label is added afterwards and keeps its size.
    content = applyHoverZoom(tk::make<CachedIcon>(IconGlyph{glyph}, theme.glyphSize, look.foreground), look);
    if (present(look.label)) {
      tk::RenderFlex::Config row;
      row.mainAxisSize = tk::MainAxisSize::min;
      row.mainAxisAlignment = tk::MainAxisAlignment::center;
      content = tk::make<tk::Row>(std::vector<tk::WidgetPtr>{content, tk::make<tk::SizedBox>(kContentGap, std::nullopt),
                                                             label(*look.label, look)},
                                  row);
    }
  }
  ButtonOptions options;
  options.selected = selected;
  if (radio) {
    options.onTap = [this] {
      // The bar is looked up at the time of the tap, so the style in force then decides.
      ToolBarImpl* bar = State::context().findAncestorStateOfType<ToolBarImpl>();
      const bool grouped = bar == nullptr || (bar->style() & toolbar_style::kNoRadioGroup) == 0;
      // Grouped, a tap turns this item on, and a second tap leaves it on. With the no-group style
      // the selection is left alone here, but the event is sent all the same. The change comes
      // before onPressed, so it is in place when the event is raised.
      setState([&] {
        if (grouped) localModel().selection = true;
        hovering_ = false;
      });
      onPressed();
    };
  } else {
    // Check items are filled with the parent's background or the bar's colour, while the other
    // kinds start from transparent; an own background of the item overrides either.
    const std::optional<tk::Color> ground = ParentBackgroundScope::backgroundOf(context);
    options.backgroundColor = ground ? *ground : themeRecordOf<ToolBarThemeExtension>(context).barBackgroundColor;
    options.onTap = [this] {
      setState([&] {
        // A selection that was never set counts as off, so the first tap turns it on.
        localModel().selection = !state().selection.value_or(false);
        hovering_ = false;
      });
      onPressed();
    };
  }
  return buildToolbarButton(context, std::move(content), look, std::move(options));
}

// ---- images

double ToolItemImpl::calculateIconSize(const std::optional<tk::BoxConstraints>& constraints, const VImage* image,
                                       double size) {
  if (!constraints) return size;
  // An unbounded side stands in as the wished size. Divided by a share of at most 1 it is never
  // below that size, so it does not restrict the result.
  const auto room = [size](double extent) { return std::isfinite(extent) ? extent : size; };
  const double width = room(constraints->maxWidth), height = room(constraints->maxHeight);
  double wide = 1, high = 1;
  if (const std::optional<tk::Size> logical = ImageUtils::logicalSize(image)) {
    const double longest = std::max(logical->width, logical->height);
    // Shares of the longer side, since size means that side. For an image of 32 by 16 they are 1
    // and 0.5; in a width of 20 with free height, a size of 24 gives a limit of min(20 / 1, 24 /
    // 0.5) = 20, so the icon becomes 20. An image of unknown size is taken as square.
    wide = logical->width / longest;
    high = logical->height / longest;
  }
  const double limit = std::max(kMinIconLimit, std::min(width / wide, height / high));
  // Only ever shrinks: a size of 8 in a width of 6 stays 8, because the limit does not fall below
  // 10.
  return size < limit ? size : limit;
}

std::shared_ptr<VImage> ToolItemImpl::getImageForState(bool enabled) {
  // Starts the lookups that isReplaced depends on. Until they answer, the images are judged as not
  // replaced.
  warmReplacements();
  const VToolItem& item = state();
  // A state image without a replacement gives way to a replaced main image,
  // so that the item does not fall back to the host's bitmap for that state.
  const auto unlessOnlyMainReplaced = [&](const std::shared_ptr<VImage>& special) {
    return !isReplaced(special.get()) && isReplaced(item.image.get()) ? item.image : special;
  };
  // The hot image is used only while enabled, so a disabled item ignores a leftover hover flag. A
  // state without an image of its own uses the main one, which may be null.
  if (!enabled && item.disabledImage) return unlessOnlyMainReplaced(item.disabledImage);
  if (enabled && hovering_ && item.hotImage) return unlessOnlyMainReplaced(item.hotImage);
  return item.image;
}

// SVG content settles the question without a lookup. A file name still being looked up counts as
// no, and the rebuild after a positive answer corrects that.
bool ToolItemImpl::isReplaced(const VImage* image) const {
  if (image == nullptr) return false;
  if (present(image->svgContent)) return true;
  return ImageUtils::replacedByName(image->filename).value_or(false);
}

// Runs in builds and therefore has to be cheap to repeat: a name that is already answered or under
// way is skipped, as is an image without a name or with its own SVG content.
void ToolItemImpl::warmReplacements() {
  const VToolItem& item = state();
  for (const VImage* image : {item.image.get(), item.hotImage.get(), item.disabledImage.get()}) {
    if (image == nullptr || !present(image->filename) || present(image->svgContent)) continue;
    const std::u16string& name = *image->filename;
    if (ImageUtils::replacedByName(name) || lookingUp_.contains(name)) continue;
    // Entered before the lookup starts, so repeated builds and two images with the same name lead
    // to one request.
    lookingUp_.insert(name);
    // The answer may come after the item is gone; a weak pointer lets the callback notice that
    // instead of keeping the item alive.
    std::weak_ptr<tk::State> self = weak_from_this();
    const tk::Future<bool> answer = ImageUtils::resolveReplacedByName(name);
    // Name and future are captured by value, because the reference points into the item's state,
    // which may have changed by then.
    answer.onComplete([self, name, answer] {
      const auto state = std::static_pointer_cast<ToolItemImpl>(self.lock());
      // A failed lookup is not tried again by this item.
      if (!state || answer.hasError()) return;
      state->lookingUp_.erase(name);
      // Only a yes changes what the item shows.
      if (state->mounted() && answer.get()) state->setState();
    });
  }
}

// An image is measured by its longer side, so 32 by 16 counts as 32; null means the size is
// unknown.
std::optional<double> ToolItemImpl::imageSize(const VImage* image) {
  const std::optional<tk::Size> logical = ImageUtils::logicalSize(image);
  if (!logical) return std::nullopt;
  return std::max(logical->width, logical->height);
}

tk::WidgetPtr ToolItemImpl::label(const std::u16string& text, const Look& look) const {
  TextSetup setup;
  setup.align = tk::TextAlign::center;
  return tk::make<ColorCachedText>(text, look.textStyle, setup);
}

// The label's place follows the bar's setting only when there is an image too. A label alone gets
// the theme's padding, and an item with neither becomes an empty square of the placeholder size,
// so that it still takes up room.
tk::WidgetPtr ToolItemImpl::buildChildContent(const Look& look, const std::shared_ptr<VImage>& image) {
  const ToolItemThemeExtension& theme = *look.theme;
  const bool hasLabel = present(look.label);
  if (image && hasLabel) {
    tk::RenderFlex::Config flex;
    flex.mainAxisSize = tk::MainAxisSize::min;
    flex.mainAxisAlignment = tk::MainAxisAlignment::center;
    tk::WidgetPtr picture = buildImageWidget(image, look);
    if (look.textBesideImage)
      return tk::make<tk::Row>(std::vector<tk::WidgetPtr>{picture, tk::make<tk::SizedBox>(kContentGap, std::nullopt),
                                                          label(*look.label, look)},
                               flex);
    return tk::make<tk::Column>(std::vector<tk::WidgetPtr>{picture, label(*look.label, look)}, flex);
  }
  if (image) return buildImageWidget(image, look);
  if (hasLabel) return tk::make<tk::Padding>(theme.labelPadding, label(*look.label, look));
  return tk::make<tk::SizedBox>(theme.placeholderSize, theme.placeholderSize);
}

tk::WidgetPtr ToolItemImpl::buildImageWidget(const std::shared_ptr<VImage>& image, const Look& look) {
  return applyHoverZoom(buildImage(image, look.enabled, look.constraints, look.foreground, *look.theme, look.iconSize),
                        look);
}

tk::WidgetPtr ToolItemImpl::buildImage(const std::shared_ptr<VImage>& image, bool enabled,
                                       const std::optional<tk::BoxConstraints>& constraints, tk::Color color,
                                       const ToolItemThemeExtension& theme, double size) {
  // For the item's own image this repeats the limit from lookOf and changes nothing, as a size
  // that already fits stays as it is. The tooltip artwork comes without constraints and keeps the
  // size asked for.
  size = calculateIconSize(constraints, image.get(), size);
  ImageRequest request;
  request.enabled = enabled;
  request.renderAsIcon = true;
  request.size = size;
  request.color = color;
  request.constraints = constraints;
  request.disabledOpacity = theme.disabledImageOpacity;
  tk::WidgetPtr shown = tk::make<PendingImage>(image, std::move(request));
  // PendingImage reserves a square; this box gives an oblong picture its true proportions from the
  // start.
  if (const std::optional<tk::Size> box = imageBox(*image, size))
    shown = tk::make<tk::SizedBox>(box->width, box->height, std::move(shown));
  return shown;
}

std::optional<tk::Size> ToolItemImpl::imageBox(const VImage& image, double size) const {
  const std::optional<tk::Size> logical = ImageUtils::logicalSize(&image);
  if (!logical || logical->width == logical->height || isReplaced(&image)) return std::nullopt;
  // An image of 32 by 16 at size 24 is scaled by 0.75 to 24 by 12, so the longer side meets the
  // size exactly.
  const double scale = size / std::max(logical->width, logical->height);
  return tk::Size{logical->width * scale, logical->height * scale};
}

tk::WidgetPtr ToolItemImpl::applyHoverZoom(tk::WidgetPtr widget, const Look& look) const {
  const ToolItemThemeExtension& theme = *look.theme;
  if (!theme.hoverZoomEnabled) return widget;
  // The zoom stays in the tree with its flag off, so it can animate back when the pointer leaves
  // instead of vanishing at once.
  return tk::make<HoverZoom>(look.enabled && hovering_, std::move(widget), theme.hoverZoomScale,
                             animationMicros(theme.hoverZoomDuration));
}

// ---- the button

tk::WidgetPtr ToolItemImpl::buildToolbarButton(tk::BuildContext& context, tk::WidgetPtr content, const Look& look,
                                               ButtonOptions options) {
  const VToolItem& item = state();
  const std::shared_ptr<VColor> own = ToolbarAreaMarker::controlBackground(context, item.background);
  const tk::Color fill =
      widget_utils::getBackgroundColor(own.get(), options.backgroundColor.value_or(tk::colors::transparent), &context);
  // One build can be laid out many times, for instance while the bar is resized. The number tells
  // such repeats from a new build, whose content and options may differ.
  const std::int64_t build = ++buildCounter_;
  // Read before the options are moved into the callback below.
  const std::u16string tooltip = options.tooltip ? *options.tooltip : item.toolTipText.value_or(u"");
  // The callback runs during layout, after this method and its caller have returned, so it owns
  // copies of content, look and options.
  tk::WidgetPtr button =
      tk::make<TimedLayoutBuilder>([this, build, content = std::move(content), look, options = std::move(options)](
                                       tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetPtr {
        const LayoutKey key = widthShape(constraints, options.isDropdown, look.theme->arrowSize);
        // Another width of the same build and shape keeps the button.
        if (build == lastLayoutBuild_ && lastLayoutKey_ == key && lastButton_) return lastButton_;
        lastButton_ = buildHoverable(content, look, options, key);
        lastLayoutBuild_ = build;
        lastLayoutKey_ = key;
        return lastButton_;
      });
  button = withTooltip(context, std::move(button), tooltip, look);
  if (look.constraints) button = tk::make<tk::ConstrainedBox>(*look.constraints, std::move(button));
  if (tk::colorAlpha(fill) != 0) button = tk::make<tk::ColoredBox>(fill, std::move(button));
  return button;
}

// Reduces the constraints to what the button's form depends on. For other kinds than the
// drop-down, widths of 100 and 50 give the same key, so the cached button is reused.
ToolItemImpl::LayoutKey ToolItemImpl::widthShape(const tk::BoxConstraints& constraints, bool isDropdown,
                                                 double largest) {
  LayoutKey key;
  key.hasWidth = std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0;
  // With a largest size of 20, a width of 100 gives 28 and so 20, a width of 50 gives 14, and a
  // width of 20 gives 5.6 and so 10. The largest size must not be below kMinArrow, as std::clamp
  // requires ordered bounds.
  key.arrowSize =
      isDropdown && key.hasWidth ? std::clamp(kArrowShare * constraints.maxWidth, kMinArrow, largest) : largest;
  return key;
}

tk::WidgetPtr ToolItemImpl::buildHoverable(const tk::WidgetPtr& content, const Look& look, const ButtonOptions& options,
                                           const LayoutKey& key) {
  return options.isDropdown ? buildDropdownButton(content, look, options, key)
                            : buildClickableButton(content, look, options, key);
}

// An empty onTap is how the callers mark a disabled item.
tk::WidgetPtr ToolItemImpl::pressSurface(tk::WidgetPtr child, ToolItemFocusNode& node, std::function<void()> onTap,
                                         const Look& look, tk::BorderRadius radius) const {
  // The node's address selects the key, so the node has to be one of the two members. The global
  // keys let a surface keep its state when the hover glow adds or removes a level above it in the
  // drop-down button.
  const tk::GlobalKeyPtr& key = &node == &mainNode_ ? mainSurfaceKey_ : arrowSurfaceKey_;
  const ToolItemThemeExtension& theme = *look.theme;
  PressSurface::Options options;
  options.node = &node;
  options.onTap = std::move(onTap);
  options.ink = theme.hoverColor;
  options.highlightOpacity = theme.highlightOpacity;
  options.splashOpacity = theme.splashOpacity;
  options.radius = radius;
  return tk::make<PressSurface>(std::move(options), std::move(child), key);
}

tk::WidgetPtr ToolItemImpl::hoverRegion(tk::WidgetPtr child) {
  tk::MouseRegion::Callbacks region;
  region.onEnter = [this](const tk::PointerEvent&) { setHovering(true); };
  region.onExit = [this](const tk::PointerEvent&) { setHovering(false); };
  return tk::make<tk::MouseRegion>(std::move(region), std::move(child), std::nullopt, true);
}

tk::WidgetPtr ToolItemImpl::buildClickableButton(const tk::WidgetPtr& content, const Look& look,
                                                 const ButtonOptions& options, const LayoutKey& key) {
  const ToolItemThemeExtension& theme = *look.theme;
  const bool hovering = hovering_ && look.enabled;
  const tk::BorderRadius radius = tk::BorderRadius::circular(theme.cornerRadius);
  tk::BoxDecoration box;
  box.borderRadius = radius;
  // While hovering the box stays without a fill, because the glow lies behind it and would be
  // covered; the selected colour returns when the pointer leaves.
  if (!hovering) box.color = options.selected ? theme.selectedBackgroundColor : tk::colors::transparent;
  if (options.selected) box.border = tk::Border::all(theme.selectedBorderColor, kSelectedBorderWidth);
  // Shrinking content to fit needs a finite width to fit into; without one the content keeps its
  // natural size.
  tk::WidgetPtr inner = key.hasWidth ? tk::make<ScaleDown>(tk::Alignment::centerLeft(), content) : content;
  tk::WidgetPtr body = tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(theme.buttonPadding, std::move(inner)));
  body = withGlow(hovering, theme.hoverColor, theme.cornerRadius, std::move(body));
  std::function<void()> tap;
  if (look.enabled) {
    tap = [this, onTap = options.onTap] {
      // Hovering ends first, so a handler that takes long or opens something does not leave the
      // glow standing. Check and radio items bring their own onTap, which calls onPressed itself;
      // the others go there directly.
      setHovering(false);
      if (onTap)
        onTap();
      else
        onPressed();
    };
  }
  return hoverRegion(pressSurface(std::move(body), mainNode_, std::move(tap), look, radius));
}

// Two press surfaces, each with its own focus node, share one hover region and one glow: the main
// part sends the selection, the arrow opens the menu.
tk::WidgetPtr ToolItemImpl::buildDropdownButton(const tk::WidgetPtr& content, const Look& look,
                                                const ButtonOptions& options, const LayoutKey& key) {
  const ToolItemThemeExtension& theme = *look.theme;
  const bool hovering = hovering_ && look.enabled;
  const tk::Radius corner = tk::Radius::circular(theme.cornerRadius);
  const tk::BorderRadius radius = tk::BorderRadius::all(corner);

  std::function<void()> pressMain, pressArrow;
  if (look.enabled) {
    pressMain = [this, onTap = options.onTap] {
      setHovering(false);
      if (onTap)
        onTap();
      else
        onPressed();
    };
    pressArrow = [this] {
      setHovering(false);
      openMenu();
    };
  }
  tk::WidgetPtr main = pressSurface(key.hasWidth ? tk::make<ScaleDown>(tk::Alignment::centerLeft(), content) : content,
                                    mainNode_, std::move(pressMain), look, radius);
  // The divider is always laid out and merely turns transparent without hover, so the arrow does
  // not jump. Its opacity is a share of the foreground's: 0.8 with a theme factor of 0.5 gives
  // 0.4.
  const tk::Color dividerColor =
      hovering ? tk::colorWithOpacity(look.foreground, tk::colorOpacity(look.foreground) * theme.splitDividerOpacity)
               : tk::colors::transparent;
  tk::WidgetPtr divider = tk::make<tk::Padding>(
      theme.splitDividerMargin,
      tk::make<tk::ColoredBox>(dividerColor, tk::make<tk::SizedBox>(theme.splitDividerWidth, std::nullopt)));
  // This region has no callbacks and serves the cursor alone; hovering is tracked by the region
  // around the whole button.
  tk::WidgetPtr arrow = tk::make<tk::MouseRegion>(
      tk::MouseRegion::Callbacks{},
      tk::make<CachedIcon>(IconGlyph{material_glyph::kArrowDropDown}, key.arrowSize, look.foreground),
      look.enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow, true);
  arrow = pressSurface(std::move(arrow), arrowNode_, std::move(pressArrow), look, radius);

  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.mainAxisAlignment = tk::MainAxisAlignment::center;
  // Only the main part is flexible: when space is short it gives way and its content is scaled
  // down, while divider and arrow keep their widths.
  tk::WidgetPtr split =
      tk::make<SplitRow>(row, std::vector<tk::WidgetPtr>{tk::make<tk::Flexible>(std::move(main), 1, tk::FlexFit::loose),
                                                         std::move(divider), std::move(arrow)});
  // Wrapped around both surfaces, so the down arrow opens the menu whichever of them has the
  // focus.
  split = openMenuOnDown(std::move(split), look.enabled, [this] { openMenu(); });
  tk::BoxDecoration frame;
  frame.borderRadius = radius;
  tk::WidgetPtr body = tk::make<tk::DecoratedBox>(frame, tk::make<tk::Padding>(theme.buttonPadding, std::move(split)));
  body = withGlow(hovering, theme.hoverColor, theme.cornerRadius, std::move(body));
  return hoverRegion(std::move(body));
}

tk::WidgetPtr ToolItemImpl::withTooltip(tk::BuildContext& context, tk::WidgetPtr child, const std::u16string& text,
                                        const Look& look) {
  const ToolItemThemeExtension& theme = *look.theme;
  // The child is passed without moving it, because the plain tip below still needs it when the
  // answer is null. The rich card gets the text as it is, the plain tip without accelerator marks.
  if (tk::WidgetPtr rich =
          TesselToolTip::maybeWrap(context, child, state(), itemArtwork(theme), text, theme, look.tracking))
    return rich;
  const std::u16string plain = stripAccelerators(text);
  if (plain.empty()) return child;
  return tk::make<ItemToolTip>(plain, tooltipBox(plain), placementOf(theme), look.tracking, std::move(child));
}

tk::WidgetPtr ToolItemImpl::itemArtwork(const ToolItemThemeExtension& theme) {
  const bool enabled = state().enabled.value_or(false);
  const std::shared_ptr<VImage> image = getImageForState(enabled);
  if (!image) return nullptr;
  // Built without constraints and in the theme's text colour, so the card's picture is independent
  // of a separator's width and of the item's own foreground.
  return buildImage(image, enabled, std::nullopt, theme.textColor, theme, kArtworkSize);
}

// ---- state and events

void ToolItemImpl::setHovering(bool hovering) {
  // A disabled item turns a request for hover into its end, so a flag left from when it was
  // enabled can still be cleared.
  if (!state().enabled.value_or(false)) hovering = false;
  // Repeated enter or leave events cause no rebuild, and an item already out of the tree must not
  // call setState.
  if (hovering == hovering_ || !mounted()) return;
  setState([&] { hovering_ = hovering; });
}

// The notification is raised before the selection event is sent; openMenu keeps the same order.
void ToolItemImpl::onPressed() {
  TesselNotification::maybeRaiseFor(context(), state());
  widget().sendSelectionSelection(state());
}

void ToolItemImpl::openMenu() {
  TesselNotification::maybeRaiseFor(context(), state());
  // The event carries the item's place in the bar when it can be measured; otherwise the menu is
  // still requested, without a geometry.
  if (const std::optional<VEvent> geometry = toolItemGeometryEvent(context()))
    widget().sendSelectionOpenMenu(state(), *geometry);
  else
    WidgetSwt::sendEvent(state(), channel::kSelectionOpenMenu);
}

// ---- shared with the bar's special groups

tk::WidgetPtr openMenuOnDown(tk::WidgetPtr child, bool enabled, std::function<void()> open) {
  tk::Focus::Options focus;
  focus.debugLabel = "ToolItem menu";
  // This node never takes the focus and is passed over by traversal; it only sees keys coming up
  // from the surfaces below it.
  focus.canRequestFocus = false;
  focus.skipTraversal = true;
  focus.onKeyEvent = [enabled, open = std::move(open)](tk::FocusNode&, const tk::KeyEvent& event) {
    // Only the first press of the down arrow counts. Repeats, releases and keys for a disabled
    // item are passed on as ignored, so other handlers may still use them.
    if (!enabled || event.type != tk::KeyEventType::down || event.logicalKey != tk::LogicalKeyboardKey::arrowDown)
      return tk::KeyEventResult::ignored;
    if (open) open();
    return tk::KeyEventResult::handled;
  };
  return tk::make<tk::Focus>(std::move(focus), std::move(child));
}

// Gives the item's rectangle in the bar's coordinates, or nothing unless both boxes are attached
// and laid out and a bar encloses the item.
std::optional<VEvent> toolItemGeometryEvent(tk::BuildContext& context) {
  const auto* item = dynamic_cast<const tk::RenderBox*>(context.renderObject());
  if (item == nullptr || !item->attached() || !item->hasSize()) return std::nullopt;
  ToolBarImpl* bar = context.findAncestorStateOfType<ToolBarImpl>();
  const tk::RenderBox* barBox = bar == nullptr ? nullptr : bar->barBox();
  if (barBox == nullptr || !barBox->attached() || !barBox->hasSize()) return std::nullopt;
  const tk::Matrix toBar = item->getTransformTo(barBox);
  const tk::Offset topLeft = toBar.mapPoint({0, 0});
  const tk::Offset bottomRight = toBar.mapPoint({item->size().width, item->size().height});
  // std::round takes halves away from zero.
  VEvent event;
  event.x = static_cast<int64_t>(std::round(topLeft.dx));
  event.y = static_cast<int64_t>(std::round(topLeft.dy));
  // The unrounded difference is rounded, not the two edges: from 10.4 to 34.6 the width is 24,
  // though the rounded edges lie 25 apart.
  event.width = static_cast<int64_t>(std::round(bottomRight.dx - topLeft.dx));
  event.height = static_cast<int64_t>(std::round(bottomRight.dy - topLeft.dy));
  return event;
}

// ---- the hover glow

tk::Shader HoverGradient::createShader(const tk::Rect& rect) const {
  tk::Shader shader = gradient.createShader(rect);
  const double shorter = std::min(rect.width(), rect.height());
  // A box without extent has nothing to stretch, and the divisions below need a shorter side above
  // zero.
  if (shorter <= 0) return shader;
  // Stretched about the box's centre into the ellipse that fills it.
  tk::RadialGradient stretched = std::get<tk::RadialGradient>(shader.kind());
  const tk::Offset c = rect.center();
  // Read from right to left: the centre moves to the origin, the scaling acts there, and the
  // centre moves back. With a radius of 0.5 a box of 80 by 20 starts from a circle of radius 10,
  // which a scale of 4 by 1 turns into an ellipse reaching 40 sideways and 10 up and down.
  stretched.matrix = tk::Matrix::translation(c.dx, c.dy) *
                     tk::Matrix::scaling(rect.width() / shorter, rect.height() / shorter) *
                     tk::Matrix::translation(-c.dx, -c.dy);
  return tk::Shader::radial(std::move(stretched));
}

HoverGradient hoverGradient(tk::Color color) {
  HoverGradient glow;
  glow.gradient.kind = tk::BoxGradient::Kind::radial;
  glow.gradient.center = {0, 0};
  glow.gradient.radius = 0.5;
  glow.gradient.tileMode = tk::TileMode::clamp;
  const double opacity = tk::colorOpacity(color);
  // Colours and stops go in pairs. At an opacity of 0.4 the glow holds 0.4 up to a fifth of the
  // radius, falls to 0.2 at 0.6 and reaches 0 at the edge. The last colour keeps its hue and loses
  // only its alpha, so the rim does not fade through another tint, and the clamp leaves the
  // corners outside the ellipse clear.
  glow.gradient.colors = {color, color, tk::colorWithOpacity(color, opacity / 2), tk::colorWithAlpha(color, 0)};
  glow.gradient.stops = {0.0, 0.2, 0.6, 1.0};
  return glow;
}

}  // namespace kestrel
