/*
 * Hooks the package into the wire table, the theme core and the tool bar's control list. Most of
 * what it installs is callbacks that run later: the default theme hook reads the configuration at
 * each call, so a changed seed colour counts from the next theme built.
 */
#include "kestrel_ee/src/branding/branding.h"

#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/theme_catalogue.h"
#include "kestrel_ee/src/branding/seed_theme.h"
#include "kestrel_ee/src/branding/theme_color_palette_control.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

namespace {
constexpr int64_t kFirstBrandingChannel = 259;
}  // namespace

void registerBranding() {
  registerBrandingWire();
  ThemeCore& theme = ThemeCore::instance();
  for (auto& [name, recipe] : catalogueRecipes()) theme.addNamedTheme(name, std::move(recipe));
  theme.addTypeScale(compactTypeScale());
  // Without the host's word, focus indicators follow the named theme.
  setNamedThemeFocusIndicators(
      [](const std::optional<std::u16string>& name) { return namedThemeFor(name).defaultFocusIndicators; });
  // A missing or unreadable theme_color gives an empty seed, which the theme builders replace with
  // kDefaultSeedColor.
  theme.defaultThemeHook = [](std::optional<tk::Color> background, bool dark) {
    const std::optional<tk::Color> seed = parseGlobalSeedColor(*getConfigFlags());
    return dark ? createDarkDefaultTheme(background, seed) : createLightDefaultTheme(background, seed);
  };
  // The rails show while the host docks folders on them.
  toolbarControls().push_back(
      {[](const ConfigFlags& flags) { return flags.show_theme_color_palette.value_or(false); },
       [](tk::BuildContext&) -> tk::WidgetPtr {
         // The pointer shares an empty owner, so it refers to the rails without owning them and
         // will not delete them; the rails have to outlive the widget.
         const std::shared_ptr<tk::Listenable> rails(std::shared_ptr<void>{}, &ViewRails::current());
         return tk::make<tk::ListenableBuilder>(rails, [](tk::BuildContext&) -> tk::WidgetPtr {
           return tk::make<ThemeColorToolbarPaletteControl>(!ViewRails::current().value().folderOrder.empty());
         });
       }});
}

void registerBrandingWire() {
  WireNames::extend({"swt.tessel.property.set", "swt.tessel.view_rails.set"}, kFirstBrandingChannel, {});
}

}  // namespace kestrel
