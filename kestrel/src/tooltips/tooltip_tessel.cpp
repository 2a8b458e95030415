/*
 * Draws the balloon of a host's tooltip and fades it in and out as the host's state changes.
 * extraSetState() turns a change of visibility into a show or a hide: a show puts the card in the
 * tree unseen, waits a frame to learn its height, then fades it in; a hide fades it out, and the
 * fade's listener drops the card at zero. A press hides the balloon without waiting for the host
 * and reports a selection to it.
 */
#include "kestrel/src/tooltips/tooltip_tessel.h"

#include <cmath>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/tooltip_theme_extension.h"
#include "kestrel/src/tooltips/window_origin.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr tk::Micros kFadeIn = 180'000, kFadeOut = 280'000;

// The CSS cubic curve through (x1, y1) and (x2, y2): y for x, by bisection on t.
tk::Curve cubic(double x1, double y1, double x2, double y2) {
  return [=](double x) {
    const auto at = [](double a, double b, double t) {
      const double u = 1 - t;
      return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Bisection needs x to rise with t, which holds while x1 and x2 lie in 0..1. For (0, 0, 0.58,
    // 1) and x = 0.5 the first middle t = 0.5 gives 0.3425, too small, so lo moves up to 0.5 and
    // the search goes on in the upper half.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
      t = (lo + hi) / 2;
      (at(x1, x2, t) < x ? lo : hi) = t;
    }
    return at(y1, y2, t);
  };
}

struct BalloonLook {
  std::optional<char32_t> icon;
  tk::Color iconColor, fill;
};

// With several icon bits set the first test wins: information, then warning, then error. With none
// there is no icon, and build() leaves out its gap too.
BalloonLook lookOf(int64_t style, const TooltipThemeExtension& theme) {
  if ((style & ToolTipImpl::kIconInformation) != 0) return {0xE88F, theme.infoIconColor, theme.infoBackgroundColor};
  if ((style & ToolTipImpl::kIconWarning) != 0) return {0xE002, theme.warningIconColor, theme.warningBackgroundColor};
  if ((style & ToolTipImpl::kIconError) != 0) return {0xE001, theme.errorIconColor, theme.errorBackgroundColor};
  return {std::nullopt, theme.iconColor, theme.backgroundColor};
}

}  // namespace

void ToolTipImpl::initState() {
  WidgetSwtStateOf::initState();
  fade_ = std::make_unique<tk::AnimationController>(kFadeIn);
  // Each tick rebuilds, as build() reads the fade's value itself. A fade in may tick at 0 too, so
  // the visibility test keeps its card in the tree.
  fadeListener_ = fade_->addListener([this] {
    if (!mounted()) return;
    setState([] {});
    // Out of layout only once faded out.
    if (fade_->rawValue() == 0 && !effectiveVisible()) inTree_ = false;
  });
  if (state().visible.value_or(false)) {
    inTree_ = wasVisible_ = true;
    showAfterNextFrame();
  }
}

// The guarded frame callback is cut off first, and the listener comes off while the controller
// still exists.
void ToolTipImpl::dispose() {
  life_.end();
  if (fade_) fade_->removeListener(fadeListener_);
  fade_.reset();
  WidgetSwtStateOf::dispose();
}

// The slide needs the card's height, known only after layout, so callers set inTree_ first and the
// fade starts after the next frame. scheduleFrame() asks for that frame, which might not come by
// itself.
void ToolTipImpl::showAfterNextFrame() {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
    if (!mounted() || dismissed_) return;
    if (const auto* box = cardKey_->currentContext() != nullptr
                              ? dynamic_cast<const tk::RenderBox*>(cardKey_->currentContext()->renderObject())
                              : nullptr;
        box != nullptr && box->hasSize())
      height_ = box->size().height;
    setShown(true);
  }));
  binding.scheduleFrame();
}

// Duration and curve go in before animateTo() starts the run. shown_ flips at once, so a balloon
// fading out already ignores the pointer.
void ToolTipImpl::setShown(bool shown) {
  shown_ = shown;
  fade_->setDuration(shown ? kFadeIn : kFadeOut);
  fade_->setCurve(shown ? cubic(0, 0, 0.58, 1) : cubic(0.42, 0, 1, 1));
  fade_->animateTo(shown ? 1 : 0);
  if (mounted()) setState([] {});
}

// dismissed_, set by a press, lasts until the host sets visible to false. Comparing with
// wasVisible_ means that updates which leave a visible balloon visible do not restart its fade.
void ToolTipImpl::extraSetState() {
  if (!state().visible.value_or(false)) dismissed_ = false;
  const bool visible = effectiveVisible();
  if (visible && !wasVisible_) {
    inTree_ = true;
    showAfterNextFrame();
  } else if (!visible && wasVisible_) {
    setShown(false);
  }
  wasVisible_ = visible;
}

void ToolTipImpl::onPress() {
  dismissed_ = true;
  setShown(false);
  VEvent event;
  event.stateMask = kButton1;
  WidgetSwt::sendEvent(state(), channel::kSelectionSelection, &event);
}

tk::WidgetPtr ToolTipImpl::build(tk::BuildContext& context) {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<TooltipThemeExtension>() : nullptr;
  // Without the tooltip record (no theme above) the balloon draws nothing.
  if (record == nullptr || !inTree_) return tk::make<tk::SizedBox>(0.0, 0.0);
  const VToolTip& tip = state();
  const BalloonLook look = lookOf(tip.style, *record);

  std::vector<tk::WidgetPtr> texts;
  const std::u16string title = tip.text.value_or(u"");
  const std::u16string message = tip.message.value_or(u"");
  if (!title.empty()) texts.push_back(tk::make<tk::Text>(title, record->titleStyle));
  if (!title.empty() && !message.empty()) texts.push_back(tk::make<tk::SizedBox>(std::nullopt, record->titleGap));
  if (!message.empty()) {
    tk::TextOptions options;
    options.maxLines = static_cast<int>(record->messageMaxLines);
    options.ellipsis = u"\u2026";
    texts.push_back(tk::make<tk::Text>(message, record->messageStyle, options));
  }
  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::min;
  column.crossAxisAlignment = tk::CrossAxisAlignment::start;
  std::vector<tk::WidgetPtr> row;
  if (look.icon) {
    tk::TextStyle glyph;
    glyph.fontFamily = IconGlyph{*look.icon, IconFont::material}.family();
    glyph.fontSize = record->iconSize;
    glyph.color = look.iconColor;
    row.push_back(tk::make<tk::Text>(IconGlyph{*look.icon, IconFont::material}.text(), glyph));
    row.push_back(tk::make<tk::SizedBox>(record->iconGap, std::nullopt));
  }
  row.push_back(tk::make<tk::Flexible>(tk::make<tk::Column>(std::move(texts), column)));
  tk::RenderFlex::Config line;
  line.mainAxisSize = tk::MainAxisSize::min;
  line.crossAxisAlignment = tk::CrossAxisAlignment::start;

  tk::BoxDecoration box;
  box.color = look.fill;
  box.border = tk::Border::all(record->borderColor, 1);
  box.borderRadius =
      tk::BorderRadius::circular((tip.style & kBalloon) != 0 ? record->balloonCornerRadius : record->cornerRadius);
  box.boxShadow = {tk::BoxShadow{record->shadowColor, {0, record->shadowOffsetY}, record->shadowBlurRadius, 0}};
  tk::WidgetPtr card = tk::make<tk::ConstrainedBox>(
      tk::BoxConstraints{record->minWidth, record->maxWidth, record->minHeight, tk::kInfinity},
      tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(record->padding, tk::make<tk::Row>(std::move(row), line))),
      cardKey_);
  tk::Listener::Callbacks press;
  press.onPointerDown = [this](const tk::PointerEvent& e) {
    if ((e.buttons & tk::kPrimaryButton) != 0 && shown_) onPress();
  };
  card = tk::make<tk::Listener>(
      press, tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, card, tk::SystemMouseCursor::hand, true));
  // The card starts 8 percent of its height below its place and rises as it fades in: 100 high and
  // at v = 0.25, it stands 0.75 * 8 = 6 lower.
  const double v = fade_->value();
  card = tk::make<tk::IgnorePointer>(
      tk::make<tk::Opacity>(v, tk::make<tk::Transform>(tk::Matrix::translation(0, (1 - v) * 0.08 * height_), card)),
      !shown_);
  // The host's location is in display coordinates, the window's area starts at its origin.
  const auto& at = tip.location;
  // A location of (500, 300) with the window's origin at (400, 200) puts the card at (100, 100);
  // without a location the origin is not taken off and the card goes to the stack's top left
  // corner.
  const tk::Offset origin = WindowOriginScope::of(context);
  tk::Positioned::Edges edges{at ? static_cast<double>(at->x) - origin.dx : 0.0,
                              at ? static_cast<double>(at->y) - origin.dy : 0.0,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt};
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(edges, card)},
                             tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

}  // namespace kestrel
