/*
 * Builds theme data from fixed colours and the widget families' records, and animates the records
 * when the data changes. AnimatedThemeState keeps in shown_ what is on screen. A new target makes
 * the shown records the start of the blend, and a frame callback that reschedules itself moves
 * them until t reaches 1. At most one callback is pending, its id held in tick_.
 */
#include "kestrel/src/theme/theme_core.h"

#include <algorithm>

#include "kestrel/src/impl/config_flags.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

ThemeInputs recordInputs(bool dark) {
  ThemeInputs in = ThemeInputs::baseline(dark);
  const std::shared_ptr<const ConfigFlags> flags = getConfigFlags();
  in.focusIndicators = focusIndicators();
  in.hoverZoom = hoverZoom();
  // An unset flag counts as not disabled, so pill tabs are on by default.
  in.pillTabs = !flags->disable_pill_tabs.value_or(false);
  return in;
}

ThemeData NamedTheme::build(std::optional<tk::Color> background, bool dark) const {
  ThemeData data;
  data.dark = dark;
  data.colorScheme.ground = dark ? 0xFF1E1F22u : 0xFFF5F5F7u;
  data.colorScheme.onGround = dark ? 0xFFE6E6E8u : 0xFF1D1D1Fu;
  data.colorScheme.accent = dark ? 0xFF4C9AFFu : 0xFF0A66D8u;
  // The mask drops the caller's alpha: 0x80112233 becomes 0xFF112233. Only the ground changes; the
  // records below are built without the background.
  if (background) data.colorScheme.ground = 0xFF000000u | (*background & 0xFFFFFFu);
  data.extensions = buildThemeRecords(recordInputs(dark), dark);
  return data;
}

const NamedTheme& namedThemeFor(const std::optional<std::u16string>& name) {
  static const NamedTheme standard{"standard", true};
  // Named themes beyond the standard one are added by the branding package.
  (void)name;
  return standard;
}

namespace {

class AnimatedThemeState final : public tk::StateOf<AnimatedTheme> {
 public:
  void initState() override { shown_ = widget().data(); }

  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override {
    const ThemeData& target = widget().data();
    // Equal data leaves a running animation and its clock untouched.
    if (static_cast<const AnimatedTheme&>(oldWidget).data() == target) return;
    // A change during a change starts from what is on screen now; a change
    // that leaves the records alone shows at once.
    from_ = shown_.extensions;
    // Cleared so that the next frame sets a new time origin; with the old one, the new blend would
    // start part way through.
    start_.reset();
    shown_ = target;
    if (from_ == target.extensions) {
      cancelTick();
      return;
    }
    // Everything but the records already has its target value here.
    shown_.extensions = from_;
    scheduleTick();
  }

  void dispose() override { cancelTick(); }

  tk::WidgetPtr build(tk::BuildContext&) override { return tk::make<Theme>(shown_, widget().child()); }

 private:
  void scheduleTick() {
    cancelTick();
    // The frame callback may run after the state is gone, so it tests this weak pointer before it
    // touches any member.
    std::weak_ptr<tk::State> self = weak_from_this();
    tick_ = tk::WidgetsBinding::instance().scheduleFrameCallback([this, self](tk::Micros now) {
      if (self.expired() || !mounted()) return;
      tick_.reset();
      advance(now);
    });
  }

  void cancelTick() {
    if (tick_) tk::WidgetsBinding::instance().cancelFrameCallback(*tick_);
    tick_.reset();
  }

  void advance(tk::Micros now) {
    // The first frame only sets the origin, so t is 0 there; a frame 50,000 microseconds later
    // gets t = 0.25.
    if (!start_) start_ = now;
    const double t = std::min(1.0, static_cast<double>(now - *start_) / AnimatedTheme::kDuration);
    setState([&] {
      shown_ = widget().data();
      // At t = 1 the target's own records stay in place instead of a blended copy, and no further
      // frame is asked for.
      if (t < 1) shown_.extensions = from_.lerp(widget().data().extensions, t);
    });
    if (t < 1) scheduleTick();
  }

  ThemeData shown_;
  tk::ThemeExtensions from_;
  std::optional<tk::Micros> start_;
  std::optional<std::int64_t> tick_;
};

}  // namespace

std::unique_ptr<tk::State> AnimatedTheme::createState() const { return std::make_unique<AnimatedThemeState>(); }

ThemeCore& ThemeCore::instance() { return tk::EngineContext::current().get<ThemeCore>(); }

void ThemeCore::setAppColorRemap(const std::optional<ThemeData>& app, const ThemeData& shown) {
  // Both themes are copied into the remap, so later changes to the arguments do not reach it.
  colorRemap_ = app ? std::optional<ColorRemap>(ColorRemap{*app, shown}) : std::nullopt;
}

void ThemeCore::setAppGroundRemap(const std::optional<ThemeData>& ground, const ThemeData& shown) {
  groundRemap_ = ground ? std::optional<ColorRemap>(ColorRemap{*ground, shown}) : std::nullopt;
}

}  // namespace kestrel
