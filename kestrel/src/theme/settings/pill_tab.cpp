#include "kestrel/src/theme/settings/pill_tab.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr double kPillRadius = 6;
constexpr double kGlowReach = 2.6;  // times the pill's height
constexpr tk::Micros kGlowFade = 160'000;
constexpr tk::Micros kPillChange = 250'000;
constexpr char32_t kCloseCodePoint = 0xE5CD;

tk::Color at(tk::Color c, double opacity) { return tk::colorWithOpacity(c, opacity); }

struct PillColors {
  tk::Color fill = tk::colors::transparent;
  tk::Color border = tk::colors::transparent;
};

PillColors selectedPillColors(const ColorScheme& scheme, bool hovered, bool accented,
                              std::optional<tk::Color> selectionFill) {
  const tk::Color p = scheme.primary(), s = scheme.onSurface();
  const tk::Color border = accented ? at(p, 0.45) : at(s, 0.22);
  if (selectionFill) return {hovered ? theme_record::over(at(s, 0.1), *selectionFill) : *selectionFill, border};
  if (accented) return {at(p, hovered ? 0.26 : 0.16), border};
  return {at(s, hovered ? 0.14 : 0.08), border};
}

PillColors pillColors(const ColorScheme& scheme, bool hovered, bool selected, bool accented, bool enabled,
                      std::optional<tk::Color> selectionFill) {
  if (!enabled) return {at(selectionFill.value_or(scheme.primary()), 0), at(scheme.primary(), 0)};
  if (selected) return selectedPillColors(scheme, hovered, accented, selectionFill);
  if (hovered) return {at(scheme.onSurface(), 0.09), tk::colors::transparent};
  return {};
}

ColorScheme schemeOf(const std::optional<ThemeData>& theme) {
  return theme ? theme->scheme : ColorScheme::baselineLight();
}

// Fast at first, settling at the end: the cubic from (0, 0) to (1, 1) with
// control points (0, 0) and (0.58, 1).
double easeOut(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const auto cubic = [](double b, double u) { return 3 * b * (1 - u) * u * u + u * u * u; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    (cubic(0.58, mid) < t ? lo : hi) = mid;
  }
  return cubic(1.0, (lo + hi) / 2);
}

// ---------------------------------------------------------------- glow

class GlowPainter final : public tk::CustomPainter {
 public:
  GlowPainter(tk::Offset centre, tk::Color color) : centre_(centre), color_(color) {}

  void paint(tk::Canvas& canvas, tk::Size size) override {
    canvas.save();
    canvas.clipRRect(tk::RRect::fromRectAndRadius(tk::Rect::fromLTWH(0, 0, size.width, size.height),
                                                  tk::Radius::circular(kPillRadius)),
                     true);
    tk::RadialGradient light;
    light.center = centre_;
    light.radius = kGlowReach * size.height;
    light.colors = {at(color_, 0.45), at(color_, 0.16), at(color_, 0)};
    light.stops = {0, 0.45, 1};
    light.tileMode = tk::TileMode::clamp;
    tk::Paint paint;
    paint.shader = tk::Shader::radial(std::move(light));
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height), paint);
    canvas.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override {
    const auto* old = dynamic_cast<const GlowPainter*>(&oldPainter);
    return old == nullptr || old->centre_ != centre_ || old->color_ != color_;
  }
  bool hitTest(tk::Offset) const override { return false; }

 private:
  tk::Offset centre_;
  tk::Color color_;
};

class PillGlowState final : public tk::StateOf<PillGlow> {
 public:
  void initState() override {
    fade_ = std::make_shared<tk::AnimationController>(kGlowFade, tk::curves::linear);
    listen();
    read();
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (static_cast<const PillGlow&>(old).position == widget().position) return;
    unlisten(static_cast<const PillGlow&>(old).position);
    listen();
    read();
  }
  void dispose() override { unlisten(widget().position); }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const tk::Color color = schemeOf(Theme::maybeOf(context)).primary();
    const std::optional<tk::Offset> local = local_;
    return tk::make<tk::IgnorePointer>(tk::make<tk::ListenableBuilder>(fade_, [this, local, color](tk::BuildContext&) {
      tk::CustomPainterPtr painter;
      if (local) painter = std::make_shared<GlowPainter>(*local, color);
      return tk::make<tk::Opacity>(fade_->value(), tk::make<tk::CustomPaint>(painter, tk::SizedBox::expand()));
    }));
  }

 private:
  void listen() {
    if (widget().position) listener_ = widget().position->addListener([this] { moved(); });
  }
  void unlisten(const std::shared_ptr<GlobalPointNotifier>& position) {
    if (position) position->removeListener(listener_);
    listener_ = 0;
  }
  void moved() {
    if (mounted()) setState([this] { read(); });
  }
  // The glow shows only once its box is laid out, where the pointer is in it.
  void read() {
    const auto& position = widget().position;
    const auto* box = mounted() ? dynamic_cast<const tk::RenderBox*>(context().renderObject()) : nullptr;
    const bool placed = box != nullptr && box->attached() && box->hasSize();
    const std::optional<tk::Matrix> toLocal =
        placed ? box->getTransformTo(nullptr).invert() : std::optional<tk::Matrix>{};
    const bool visible = position && position->value() && toLocal;
    if (visible) local_ = toLocal->mapPoint(*position->value());
    if (visible != visible_) fade_->animateTo(visible ? 1 : 0);
    visible_ = visible;
  }

  std::optional<tk::Offset> local_;
  bool visible_ = false;
  std::shared_ptr<tk::AnimationController> fade_;
  tk::ListenerId listener_ = 0;
};

// ---------------------------------------------------------------- pill tab

// Lays its child out at the child's own height and centres it on the height
// allowed: a label whose line is taller than a low pill keeps its glyphs and
// loses the line's leading evenly above and below.
class RenderCentredLine final : public tk::RenderProxyBox {
 protected:
  void performLayout() override {
    tk::RenderBox* line = child();
    if (line == nullptr) {
      setSize(constraints().smallest());
      return;
    }
    line->layout(lineConstraints(constraints()), true);
    setSize(constraints().constrain(line->size()));
    line->parentDataAs<tk::BoxParentData>().offset = {0, (size().height - line->size().height) / 2};
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    if (child() == nullptr) return constraints.smallest();
    return constraints.constrain(child()->getDryLayout(lineConstraints(constraints)));
  }

 private:
  static tk::BoxConstraints lineConstraints(const tk::BoxConstraints& c) {
    return {c.minWidth, c.maxWidth, 0, tk::kInfinity};
  }
};

class CentredLine final : public tk::SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderCentredLine>();
  }
};

tk::TextStyle pillLabelStyle(const std::optional<ThemeData>& theme, const CTabFolderThemeExtension* tabs, bool selected,
                             tk::Color color) {
  tk::TextStyle style = tabs != nullptr ? (selected ? tabs->tabSelectedTextStyle : tabs->tabTextStyle)
                        : theme         ? theme->textTheme.bodyMedium
                                        : TextTheme::interScale().bodyMedium;
  style.color = color;
  return style;
}

tk::Color pillInk(const ColorScheme& scheme, const CTabFolderThemeExtension* tabs, bool lit) {
  if (lit) return scheme.onSurface();
  return tabs != nullptr ? tabs->tabTextColor : scheme.onSurfaceVariant();
}

class PillTabState final : public tk::StateOf<PillTab> {
 public:
  void initState() override { pointer_ = std::make_shared<GlobalPointNotifier>(std::nullopt); }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto theme = Theme::maybeOf(context);
    const ColorScheme scheme = schemeOf(theme);
    const auto* tabs = theme ? theme->extensions.get<CTabFolderThemeExtension>() : nullptr;
    const PillTab& tab = widget();
    const tk::Color ink = pillInk(scheme, tabs, tab.selected || hovered_);
    const tk::WidgetPtr layers =
        tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::Positioned::fill(tk::make<PillGlow>(pointer_)),
                                                       content(pillLabelStyle(theme, tabs, tab.selected, ink), ink)},
                            tk::Alignment::center(), tk::StackFit::loose, tk::Clip::hardEdge);
    QuietAnimatedContainer::Options pill;
    pill.child = layers;
    pill.decoration = pillTabDecoration(scheme, hovered_, tab.selected, true);
    pill.curve = easeOut;
    const tk::WidgetPtr box = tk::make<tk::SizedBox>(
        std::nullopt, tab.height,
        tk::make<tk::Padding>(tk::EdgeInsets{1, 4, 1, 4}, tk::make<QuietAnimatedContainer>(kPillChange, pill)));
    return tk::make<tk::MouseRegion>(pointerCallbacks(), box, std::nullopt, true);
  }

 private:
  tk::WidgetPtr content(const tk::TextStyle& style, tk::Color ink) const {
    const PillTab& tab = widget();
    std::vector<tk::WidgetPtr> parts;
    if (tab.icon) parts.push_back(tk::make<tk::ColorFiltered>(tk::ColorFilter::tint(ink), tab.icon));
    parts.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    oneLine.ellipsis = u"\u2026";
    oneLine.softWrap = false;
    parts.push_back(tk::make<CentredLine>(tk::make<tk::Text>(tab.label, style, oneLine)));
    if (tab.closeButton) {
      parts.push_back(tk::make<tk::SizedBox>(4.0, std::nullopt));
      parts.push_back(tab.closeButton);
    }
    tk::RenderFlex::Config tight;
    tight.mainAxisSize = tk::MainAxisSize::min;
    tight.crossAxisAlignment = tk::CrossAxisAlignment::center;
    return tk::make<tk::Padding>(tk::EdgeInsets{8, 0, 8, 0}, tk::make<tk::Row>(std::move(parts), tight));
  }

  // Moves inside only feed the glow; entering and leaving rebuild the pill.
  tk::MouseRegion::Callbacks pointerCallbacks() {
    tk::MouseRegion::Callbacks callbacks;
    callbacks.onEnter = [this](const tk::PointerEvent& e) {
      pointer_->setValue(e.position);
      setState([this] { hovered_ = true; });
    };
    callbacks.onHover = [this](const tk::PointerEvent& e) { pointer_->setValue(e.position); };
    callbacks.onExit = [this](const tk::PointerEvent&) {
      pointer_->setValue(std::nullopt);
      setState([this] { hovered_ = false; });
    };
    return callbacks;
  }

  bool hovered_ = false;
  std::shared_ptr<GlobalPointNotifier> pointer_;
};

// ---------------------------------------------------------------- close icon

class TabCloseIconState final : public tk::StateOf<TabCloseIcon> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const TabCloseIcon& icon = widget();
    const tk::Color onSurface = schemeOf(Theme::maybeOf(context)).onSurface();
    tk::BoxDecoration ground;
    ground.color = hovered_ ? at(onSurface, 0.16) : tk::colors::transparent;
    ground.borderRadius = tk::BorderRadius::circular(4);
    const tk::WidgetPtr face =
        hovered_ || !icon.idle ? closeGlyph(icon.size, hovered_ ? onSurface : icon.color) : icon.idle;
    tk::MouseRegion::Callbacks callbacks;
    callbacks.onEnter = [this](const tk::PointerEvent&) { setState([this] { hovered_ = true; }); };
    callbacks.onExit = [this](const tk::PointerEvent&) { setState([this] { hovered_ = false; }); };
    return tk::make<tk::MouseRegion>(callbacks, tk::make<tk::DecoratedBox>(ground, face), std::nullopt, true);
  }

 private:
  bool hovered_ = false;
};

}  // namespace

bool pillTabs() { return !getConfigFlags()->disable_pill_tabs.value_or(false); }

tk::BoxDecoration pillTabDecoration(const ColorScheme& scheme, bool hovered, bool selected, bool accented, bool enabled,
                                    std::optional<tk::Color> selectionFill,
                                    std::optional<tk::DecorationImage> selectionImage) {
  const PillColors colors = pillColors(scheme, hovered, selected, accented, enabled, selectionFill);
  tk::BoxDecoration d;
  d.color = colors.fill;
  d.border = tk::Border::all(colors.border, 1);
  d.borderRadius = tk::BorderRadius::circular(kPillRadius);
  d.shape = tk::BoxShape::rectangle;
  if (selected && enabled) d.image = std::move(selectionImage);
  return d;
}

tk::EdgeInsets pillTabInsetInCutStrip(double cut) {
  const double vertical = std::max(1.0, std::floor(4 - cut / 2));
  return {1, vertical, 1, vertical};
}

tk::WidgetPtr closeGlyph(double size, tk::Color color) {
  return tk::make<CachedIcon>(IconGlyph{kCloseCodePoint}, size, color);
}

std::unique_ptr<tk::State> PillGlow::createState() const { return std::make_unique<PillGlowState>(); }
std::unique_ptr<tk::State> PillTab::createState() const { return std::make_unique<PillTabState>(); }
std::unique_ptr<tk::State> TabCloseIcon::createState() const { return std::make_unique<TabCloseIconState>(); }

}  // namespace kestrel
