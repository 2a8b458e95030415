#include "kestrel_ee/src/branding/theme_color_palette_control.h"

#include <memory>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/custom/theme_transition.h"
#include "kestrel/src/impl/config_flags.h"
#include "kestrel/src/theme/theme.h"
#include "kestrel/src/theme/theme_core.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace kestrel {

namespace {

bool matches(const std::optional<std::u16string>& wanted, const std::optional<std::u16string>& current) {
  if (!wanted) return true;
  const std::u16string_view trimmed = trimmedText(*wanted);
  const std::optional<std::u16string> asked =
      trimmed.empty() ? std::nullopt : std::optional<std::u16string>(std::u16string(trimmed));
  return asked == current;
}

void send(const ThemeFlags& flags) {
  if (flags.forceTheme) ThemeCore::instance().themeModeOverride.setValue(std::nullopt);
  VintraCommService::sendOn(kPropertySetChannel, flags);
}

}  // namespace

bool ThemeFlags::isCurrent() const {
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  return matches(forceTheme, config->force_theme) && matches(themeName, config->theme_name) &&
         matches(themeColor, config->theme_color);
}

void ThemeFlags::writeWire(WidgetWireWriter& writer) const {
  const auto field = [&](std::int64_t number, const std::optional<std::u16string>& text) {
    if (!text) return;
    writer.key(number);
    writer.string(*text);
  };
  field(1106, forceTheme);
  field(1120, themeName);
  field(1118, themeColor);
}

void sendThemeFlags(ThemeFlags flags) {
  if (flags.isCurrent()) {
    send(flags);
    return;
  }
  auto request = std::make_shared<const ThemeFlags>(std::move(flags));
  const tk::Future<void> covered = ThemeTransition::begin([request] { return request->isCurrent(); });
  covered.onComplete([request] { send(*request); });
}

void syncThemeColor(std::u16string_view text) {
  const std::u16string_view trimmed = trimmedText(text);
  if (trimmed.empty()) return;
  ThemeFlags flags;
  flags.themeColor = std::u16string(trimmed);
  sendThemeFlags(std::move(flags));
}

void syncThemeName(std::u16string themeName, std::u16string forceTheme) {
  ThemeFlags flags;
  flags.forceTheme = std::move(forceTheme);
  flags.themeName = std::move(themeName);
  sendThemeFlags(std::move(flags));
}

void requestViewRails(bool show) { VintraCommService::sendOn(kViewRailsSetChannel, show ? u"true" : u"false"); }

namespace {

constexpr double kSwatch = 18;
constexpr double kRadius = 4;
constexpr double kSwatchGap = 2;
constexpr double kToggleGap = 4;

struct NamedSwatch {
  const char16_t* forceTheme;
  const char16_t* key;
};
constexpr NamedSwatch kNamedSwatches[] = {
    {u"light", u"vintra"},      {u"dark", u"vintra"},      {u"dark", u"greyandblack"},
    {u"light", u"blackandred"}, {u"dark", u"blackandred"},
};

tk::WidgetPtr swatch(tk::Color colour, std::optional<tk::Color> background, tk::Color border,
                     std::function<void()> onTap) {
  tk::BoxDecoration decoration;
  decoration.borderRadius = tk::BorderRadius::circular(kRadius);
  decoration.border = tk::Border::all(border, 1);
  if (background) {
    tk::BoxGradient split;
    split.colors = {*background, *background, colour, colour};
    split.stops = {0, 0.5, 0.5, 1};
    decoration.gradient = split;
  } else {
    decoration.color = colour;
  }
  tk::GestureDetector::Callbacks tap;
  tap.onTap = std::move(onTap);
  return tk::make<tk::Padding>(
      tk::EdgeInsets{kSwatchGap, 0, 0, 0},
      tk::make<tk::GestureDetector>(tap,
                                    tk::make<tk::SizedBox>(kSwatch, kSwatch, tk::make<tk::DecoratedBox>(decoration))));
}

}  // namespace

tk::WidgetPtr ThemeColorToolbarPaletteControl::build(tk::BuildContext& context) const {
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  const ColorScheme scheme = theme ? theme->scheme : createLightColorScheme();
  const tk::Color border = scheme.outlineVariant();
  std::vector<tk::WidgetPtr> row;
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  if (config->theme_name && !trimmedText(*config->theme_name).empty()) {
    const bool dark = theme && theme->dark;
    for (const NamedSwatch& named : kNamedSwatches) {
      const NamedTheme* recipe = nullptr;
      for (const auto& [name, entry] : ThemeCore::instance().namedThemes) {
        if (name != "standard" && tk::utf8ToUtf16(name) == named.key) recipe = &entry;
      }
      if (recipe == nullptr) continue;
      const std::u16string_view force = named.forceTheme;
      const bool light = force == u"light" || (force != u"dark" && !dark);
      const ColorScheme& shown = light ? recipe->lightScheme : recipe->darkScheme;
      row.push_back(
          swatch(shown.primary(), shown.surface(), border, [named] { syncThemeName(named.key, named.forceTheme); }));
    }
  } else {
    std::u16string_view rest = kSampleSeedColors;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(u',');
      const std::u16string text(trimmedText(rest.substr(0, comma)));
      rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
      const std::optional<tk::Color> colour = parseThemeColor(text);
      if (!colour) continue;
      row.push_back(swatch(*colour, std::nullopt, border, [text] { syncThemeColor(text); }));
    }
  }
  // The rails toggle asks for the other state; the strip changes only when
  // the host's rails model does.
  tk::BoxDecoration toggle;
  toggle.borderRadius = tk::BorderRadius::circular(kRadius);
  toggle.color = railsShown_ ? scheme.primary() : tk::colorWithAlpha(scheme.onSurfaceVariant(), 0x40);
  tk::GestureDetector::Callbacks tap;
  tap.onTap = [show = !railsShown_] { requestViewRails(show); };
  row.push_back(
      tk::make<tk::Padding>(tk::EdgeInsets{kToggleGap, 0, 0, 0},
                            tk::make<tk::GestureDetector>(
                                tap, tk::make<tk::SizedBox>(kSwatch, kSwatch, tk::make<tk::DecoratedBox>(toggle)))));
  row.push_back(tk::make<tk::SizedBox>(kToggleGap, 0.0));
  tk::RenderFlex::Config rowConfig;
  rowConfig.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Row>(std::move(row), rowConfig);
}

}  // namespace kestrel
