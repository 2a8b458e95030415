/*
 * Draws the tool bar strip of theme swatches with the view rails toggle and turns taps into
 * requests to the host. A theme tap fills a ThemeFlags with only the fields it wants changed;
 * sendThemeFlags sends it at once when the configuration already matches, and otherwise when the
 * future of ThemeTransition::begin completes. The new theme name, colour or rails state is not
 * applied here, only asked for. Each swatch and the toggle sit in a HoverTooltip, which puts its
 * label into the surrounding control overlay.
 */
#include "kestrel_ee/src/branding/theme_color_palette_control.h"

#include <memory>
#include <vector>

#include "kestrel/src/app/theme_transition.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/core/theme.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// An absent wish matches anything. A blank one asks for no value, so it matches only an absent
// setting. Just the wish is trimmed: " dark " matches a current "dark".
bool matches(const std::optional<std::u16string>& wanted, const std::optional<std::u16string>& current) {
  if (!wanted) return true;
  const std::u16string_view trimmed = trimmedText(*wanted);
  const std::optional<std::u16string> asked =
      trimmed.empty() ? std::nullopt : std::optional<std::u16string>(std::u16string(trimmed));
  return asked == current;
}

void send(const ThemeFlags& flags) {
  // A request that names a mode first drops the local mode override, so that the override does not
  // outlast it.
  if (flags.forceTheme) ThemeCore::instance().themeModeOverride.setValue(std::nullopt);
  VintraCommService::sendOn(kPropertySetChannel, flags);
}

}  // namespace

// Compares only the fields that are set, so flags with none set count as current.
bool ThemeFlags::isCurrent() const {
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  return matches(forceTheme, config->force_theme) && matches(themeName, config->theme_name) &&
         matches(themeColor, config->theme_color);
}

void ThemeFlags::writeWire(WidgetWireWriter& writer) const {
  const auto field = [&](std::int64_t number, const std::optional<std::u16string>& text) {
    // An absent field is left off the wire, while an empty text is written; the host can thus tell
    // "leave it" from "set it to nothing".
    if (!text) return;
    writer.key(number);
    writer.string(*text);
  };
  field(1106, forceTheme);
  field(1120, themeName);
  field(1118, themeColor);
}

void sendThemeFlags(ThemeFlags flags) {
  // The transition is given isCurrent as its condition; when that already holds there is no change
  // to wait for, so the request skips the transition.
  if (flags.isCurrent()) {
    send(flags);
    return;
  }
  // Shared because both callbacks can run after this function has returned and need the same
  // request.
  auto request = std::make_shared<const ThemeFlags>(std::move(flags));
  const tk::Future<void> covered = ThemeTransition::begin([request] { return request->isCurrent(); });
  covered.onComplete([request] { send(*request); });
}

void syncThemeColor(std::u16string_view text) {
  const std::u16string_view trimmed = trimmedText(text);
  // A blank text would ask for the colour to be cleared, so it is dropped here.
  if (trimmed.empty()) return;
  ThemeFlags flags;
  flags.themeColor = std::u16string(trimmed);
  sendThemeFlags(std::move(flags));
}

// Leaves themeColor unset, so the message carries the mode and the name but no colour.
void syncThemeName(std::u16string themeName, std::u16string forceTheme) {
  ThemeFlags flags;
  flags.forceTheme = std::move(forceTheme);
  flags.themeName = std::move(themeName);
  sendThemeFlags(std::move(flags));
}

// The state travels as the text "true" or "false", not as a boolean.
void requestViewRails(bool show) { VintraCommService::sendOn(kViewRailsSetChannel, show ? u"true" : u"false"); }

namespace {

// The Material icon view_sidebar.
constexpr char32_t kViewSidebar = 0xF114;

struct NamedSwatch {
  const char16_t* forceTheme;
  const char16_t* key;
  const char16_t* label;
};
// The swatches appear in this order. Each entry joins a recipe key with the mode to force, so one
// recipe can appear twice, as "vintra" does.
constexpr NamedSwatch kNamedSwatches[] = {
    {u"light", u"vintra", u"Vintra Light"},           {u"dark", u"vintra", u"Vintra Dark"},
    {u"dark", u"greyandblack", u"Grey & Black Dark"}, {u"light", u"blackandred", u"Black & Red Light"},
    {u"dark", u"blackandred", u"Black & Red Dark"},
};

// The label of what lies under the pointer, shown after the host's hover
// delay while the pointer stays, in the view's control overlay.
class HoverTooltip final : public tk::StatefulWidget {
 public:
  HoverTooltip(std::u16string label, tk::WidgetPtr child) : label(std::move(label)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::u16string label;
  const tk::WidgetPtr child;
};

// Moves between three states: idle, waiting with a timer, and shown with an overlay entry.
// Entering starts the wait, and leaving or disposal returns to idle from either of the others.
class HoverTooltipState final : public tk::StateOf<HoverTooltip> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks callbacks;
    callbacks.onEnter = [this](const tk::PointerEvent& e) { wait(e.position); };
    callbacks.onHover = [this](const tk::PointerEvent& e) {
      // Until the label shows, each move restarts the delay, so the pointer has to rest for its
      // full length. Once shown, the label stays where it is.
      if (!entry_) wait(e.position);
    };
    callbacks.onExit = [this](const tk::PointerEvent&) { hide(); };
    return tk::make<tk::MouseRegion>(callbacks, widget().child, std::nullopt, false);
  }
  // The label lives in the overlay, not below this widget, so it would stay on screen if it were
  // not removed here.
  void dispose() override { hide(); }

 private:
  void wait(tk::Offset pointer) {
    pointer_ = pointer;
    if (timer_) timer_->cancel();
    const tk::Micros delay = std::chrono::duration_cast<std::chrono::microseconds>(hoverDelay()).count();
    // The weak reference is tested first because the state may be gone when the timer fires; only
    // then may mounted() be called on it.
    timer_ = tk::Loop::current().startTimer(delay, [this, self = weak_from_this()] {
      if (!self.expired() && mounted()) show();
    });
  }
  void show() {
    ControlOverlayState* overlay = ControlOverlayState::of(context());
    if (overlay == nullptr || widget().label.empty()) return;
    // Keeps at most one entry per state; without this the older id would be overwritten and its
    // label could no longer be removed.
    removeEntry();
    tk::Offset at = pointer_;
    if (auto* box = dynamic_cast<tk::RenderBox*>(overlay->context().renderObject())) {
      // The pointer position is global, but the entry is placed in the overlay's own coordinates.
      // For an unscaled overlay at (40, 10), a pointer at (100, 60) becomes (60, 50). A transform
      // without an inverse leaves the position unchanged.
      if (const auto inverse = box->getTransformTo(nullptr).invert()) at = inverse->mapPoint(at);
    }
    entry_ = overlay->insert(pointerTooltip(widget().label, at));
    overlay_ = overlay->weak_from_this();
  }
  void hide() {
    if (timer_) timer_->cancel();
    timer_.reset();
    removeEntry();
  }
  void removeEntry() {
    if (!entry_) return;
    // The overlay may have gone before the label is hidden, so it is held weakly and checked. The
    // cast holds because show() stores nothing but a ControlOverlayState here.
    if (const auto overlay = overlay_.lock(); overlay && overlay->mounted())
      static_cast<ControlOverlayState&>(*overlay).remove(*entry_);
    entry_.reset();
    overlay_.reset();
  }

  tk::Offset pointer_;
  tk::TimerHandle timer_;
  // The overlay's id for the visible label; empty while none is shown.
  std::optional<std::int64_t> entry_;
  std::weak_ptr<tk::State> overlay_;
};

std::unique_ptr<tk::State> HoverTooltip::createState() const { return std::make_unique<HoverTooltipState>(); }

tk::WidgetPtr tappable(std::function<void()> onTap, tk::WidgetPtr child) {
  tk::GestureDetector::Callbacks tap;
  tap.onTap = std::move(onTap);
  return tk::make<tk::GestureDetector>(tap, std::move(child));
}

tk::WidgetPtr swatch(tk::Color colour, std::u16string label, std::function<void()> onTap,
                     const ThemeColorPaletteThemeExtension& palette, std::optional<tk::Color> background) {
  const tk::WidgetPtr box =
      tk::make<tk::SizedBox>(palette.swatchSize, palette.swatchSize,
                             tk::make<tk::DecoratedBox>(getThemePaletteSwatchDecoration(palette, background, colour)));
  // The gap is on the left only, so neighbouring swatches are one gap apart.
  return tk::make<tk::Padding>(tk::EdgeInsets{palette.swatchGap, 0, 0, 0},
                               tk::make<HoverTooltip>(std::move(label), tappable(std::move(onTap), box)));
}

std::vector<tk::WidgetPtr> buildColorSwatches(const ThemeColorPaletteThemeExtension& palette) {
  std::vector<tk::WidgetPtr> swatches;
  for (const std::u16string& text : parseSampleHexCsv()) {
    const std::optional<tk::Color> colour = parseThemeColor(text);
    // A sample that is no colour is skipped. For the rest, the text serves as both the label and
    // the value sent.
    if (!colour) continue;
    swatches.push_back(swatch(
        *colour, text, [text] { syncThemeColor(text); }, palette, std::nullopt));
  }
  return swatches;
}

// Skips "standard", so that key finds nothing. The result points into ThemeCore's own table and is
// used only while the swatches are built.
const NamedTheme* catalogueRecipe(std::u16string_view key) {
  for (const auto& [name, entry] : ThemeCore::instance().namedThemes) {
    if (name != "standard" && tk::utf8ToUtf16(name) == key) return &entry;
  }
  return nullptr;
}

std::vector<tk::WidgetPtr> buildNamedThemeSwatches(const ThemeColorPaletteThemeExtension& palette, bool dark) {
  std::vector<tk::WidgetPtr> swatches;
  for (const NamedSwatch& named : kNamedSwatches) {
    const NamedTheme* recipe = catalogueRecipe(named.key);
    if (recipe == nullptr) continue;
    const std::u16string_view force = named.forceTheme;
    // A forced mode decides by itself; any other value follows the theme on screen. A "dark" entry
    // therefore shows its dark colours even in a light app.
    const bool light = force == u"light" || (force != u"dark" && !dark);
    const ColorScheme& shown = light ? recipe->lightScheme : recipe->darkScheme;
    // The handler copies the table entry, whose pointers refer to string literals, so it stays
    // valid after the loop.
    swatches.push_back(swatch(
        shown.primary(), named.label, [named] { syncThemeName(named.key, named.forceTheme); }, palette,
        shown.surface()));
  }
  return swatches;
}

// Asks for the other state; the strip changes only when the host's rails
// model does.
tk::WidgetPtr railsToggle(const ThemeColorPaletteThemeExtension& palette, const ColorScheme& scheme, bool shown) {
  tk::BoxDecoration box;
  box.borderRadius = tk::BorderRadius::circular(palette.cornerRadius);
  // The font has no outlined faces: view_sidebar_outlined, shown while the
  // rails are hidden, is the same glyph in the quieter colour.
  const tk::WidgetPtr icon =
      tk::make<CachedIcon>(IconGlyph{kViewSidebar, IconFont::material}, palette.toggleSize * 0.85,
                           shown ? scheme.primary() : scheme.onSurfaceVariant());
  const tk::WidgetPtr face = tk::make<tk::SizedBox>(palette.toggleSize, palette.toggleSize,
                                                    tk::make<tk::DecoratedBox>(box, tk::make<tk::Center>(icon)));
  return tk::make<tk::Padding>(tk::EdgeInsets{palette.toggleGap, 0, 0, 0},
                               tk::make<HoverTooltip>(shown ? u"Hide view rails" : u"Show view rails",
                                                      tappable([show = !shown] { requestViewRails(show); }, face)));
}

}  // namespace

std::vector<std::u16string> parseSampleHexCsv() {
  std::vector<std::u16string> parts;
  std::u16string_view rest = kSampleSeedColors;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(u',');
    // Without a further comma the length is npos and the whole rest is taken. Blank parts are
    // dropped: "a, ,b," gives "a" and "b".
    const std::u16string_view part = trimmedText(rest.substr(0, comma));
    if (!part.empty()) parts.emplace_back(part);
    rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
  }
  return parts;
}

tk::WidgetPtr ThemeColorToolbarPaletteControl::build(tk::BuildContext& context) const {
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  // With no theme above this widget, the strip falls back to the light scheme.
  const ColorScheme scheme = theme ? theme->scheme : createLightColorScheme();
  // Only the seed themes carry the palette's record; under any other the
  // strip makes one from the scheme shown.
  std::shared_ptr<const ThemeColorPaletteThemeExtension> palette =
      theme ? theme->extensions.share<ThemeColorPaletteThemeExtension>() : nullptr;
  if (!palette) palette = buildThemeColorPaletteTheme(scheme);
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  // A blank theme name counts as none and brings up the colour samples. Without a theme, the dark
  // flag is false.
  std::vector<tk::WidgetPtr> row = config->theme_name && !trimmedText(*config->theme_name).empty()
                                       ? buildNamedThemeSwatches(*palette, theme && theme->dark)
                                       : buildColorSwatches(*palette);
  row.push_back(railsToggle(*palette, scheme, railsShown_));
  // Closes the strip on the right, since the swatches and the toggle bring only left gaps.
  row.push_back(tk::make<tk::SizedBox>(palette->toggleGap, 0.0));
  tk::RenderFlex::Config rowConfig;
  // Keeps the row as wide as its children instead of filling the tool bar.
  rowConfig.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(row), rowConfig);
}

}  // namespace kestrel
