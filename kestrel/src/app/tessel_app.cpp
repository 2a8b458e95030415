/*
 * Builds the root around an engine's content and settles which theme it shows. build returns a
 * ListenableBuilder over the sources merged in AppRootState, so a change in one of them reruns the
 * inner function with the same content widget. Each run works out the effective mode, updates the
 * shared ThemeCore and then nests the content, from the traversal shortcuts out to AnimatedTheme.
 */
#include "kestrel/src/app/tessel_app.h"

#include <string>

#include "kestrel/src/app/theme_transition.h"
#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/config/swt_zoom_scale.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/shortcuts.h"

namespace kestrel {

namespace {

struct AppRootState {
  std::shared_ptr<tk::Listenable> rebuilds;
  std::string lastThemeLine;
};

// Merges the sources on first use and keeps the result, so later builds hand the builder the same
// listenable.
AppRootState& appRoot() {
  AppRootState& state = tk::EngineContext::current().get<AppRootState>();
  if (!state.rebuilds) {
    state.rebuilds =
        tk::mergeListenables({&configFlagsVersion(), &ThemeCore::instance().themeModeOverride, &translucentOverride()});
  }
  return state;
}

std::optional<std::string> utf8(const std::optional<std::u16string>& text) {
  return text ? std::optional<std::string>(tk::utf16ToUtf8(*text)) : std::nullopt;
}

std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && blank(text[begin])) ++begin;
  return text.substr(begin);
}

const char* modeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::dark: return "dark";
    case ThemeMode::light: return "light";
    // Leaves the switch, so system and a value outside the enumeration share the return below.
    case ThemeMode::system: break;
  }
  return "system";
}

}  // namespace

tk::WidgetPtr TesselApp::build(tk::BuildContext&) const {
  registerWidgetOps();
  // The members are copied into locals because [=] would otherwise capture this, and the builder
  // may call the function after this widget object is gone.
  const tk::WidgetPtr content = content_;
  const ThemeMode rootMode = themeMode_;
  const std::optional<tk::Color> background = background_;
  const bool window = window_;
  const bool display = display_;
  return tk::make<tk::ListenableBuilder>(appRoot().rebuilds, [=](tk::BuildContext&) -> tk::WidgetPtr {
    const std::shared_ptr<const ConfigFlags> flags = getConfigFlags();
    ThemeCore& theme = ThemeCore::instance();
    const std::optional<std::string> forceTheme = utf8(flags->force_theme);
    const ThemeMode forced = parseForcedThemeMode(forceTheme).value_or(rootMode);
    // The user's override beats force_theme, which beats the root's mode. With a light root,
    // force_theme dark and an override of light, forced is dark and effective is light.
    const ThemeMode effective = theme.themeModeOverride.value().value_or(forced);
    theme.darkModeActive = effective == ThemeMode::dark;

    std::optional<std::string> themeName = utf8(flags->theme_name);
    if (themeName) themeName = trimmed(*themeName);
    const std::string line = "Theme config -> theme_name=" + themeName.value_or("null") +
                             ", force_theme=" + forceTheme.value_or("null") +
                             ", effective_theme_mode=" + modeName(effective);
    // Rebuilds are frequent, so the line is logged only when it differs from the last one.
    if (line != appRoot().lastThemeLine) {
      appRoot().lastThemeLine = line;
      tk::logLine(line);
    }

    ThemeData light;
    ThemeData dark;
    // A name of blanks alone is empty after trimming and counts as no name. The hook, if set, then
    // supplies both themes; otherwise namedThemeFor chooses.
    if ((!themeName || themeName->empty()) && theme.defaultThemeHook) {
      light = (*theme.defaultThemeHook)(background, false);
      dark = (*theme.defaultThemeHook)(background, true);
    } else {
      const NamedTheme& named =
          namedThemeFor(themeName ? std::optional<std::u16string>(tk::utf8ToUtf16(*themeName)) : std::nullopt);
      light = named.build(background, false);
      dark = named.build(background, true);
    }
    // Must come before shown is bound, so that the remaps and the page get the translucent
    // versions. applyTranslucentWindow also runs with false, which passes on that the effect was
    // switched off.
    if (display) {
      const bool translucent = translucentChrome();
      if (translucent) {
        light = translucentChromeTheme(light);
        dark = translucentChromeTheme(dark);
      }
      applyTranslucentWindow(translucent);
    }
    const ThemeData& shown = effective == ThemeMode::dark ? dark : light;
    const auto dataOf = [&](ThemeMode mode) { return mode == ThemeMode::dark ? dark : light; };

    // A remap is needed only when the override shows another mode than the forced one: forced dark
    // with light shown maps from the dark theme to the light one. Passing nullopt replaces the
    // mapping of an earlier build.
    if (effective == forced) {
      theme.setAppColorRemap(std::nullopt, shown);
    } else {
      theme.setAppColorRemap(dataOf(forced), shown);
    }
    const std::optional<ThemeMode> ground = parseForcedThemeMode(utf8(flags->app_variant));
    // The same for app_variant, compared with forced and not with effective: variant light under
    // forced dark maps from the light theme to the shown one. use_swt_colors turns this off.
    if (ground && *ground != forced && !flags->use_swt_colors.value_or(false)) {
      theme.setAppGroundRemap(dataOf(*ground), shown);
    } else {
      theme.setAppGroundRemap(std::nullopt, shown);
    }
    theme.shownColorSchemeExtension = shown.colorScheme();

    // Tab, Shift+Tab and the arrows for the whole app (a Display root gates them further in).
    const tk::WidgetPtr traversing = tk::make<tk::Shortcuts>(
        tk::defaultTraversalShortcuts(), tk::make<tk::ActionsWidget>(TraversalVetoScope::appActions(), content),
        "App traversal");
    // Entries of the window's overlay (a table cell's zoomed copy) lie over
    // everything the window shows.
    tk::WidgetPtr page = tk::make<tk::Overlay>(
        tk::make<tk::ColoredBox>(shown.pageBackground(), window ? CsdShell(traversing) : traversing));
    // Theme changes asked of the host show a picture of the old look until
    // the answer has been painted, in the roots that show a window.
    const tk::WidgetPtr covered =
        display ? tk::make<ThemeTransition>(page) : tk::WidgetPtr(tk::make<tk::RepaintBoundary>(page));
    tk::WidgetPtr shownContent = tk::make<SwtZoomScale>(covered);
    return tk::make<AnimatedTheme>(shown, shownContent);
  });
}

}  // namespace kestrel
