/*
 * Builds a whole light or dark ThemeData from colours. createDefaultTheme derives the global
 * scheme from the seed, then walks the family table and lets each builder make its record, from
 * the global scheme or from one generated for the family's own colour. Two last records are built
 * from the standard theme instead. The flags are read afresh for each theme; only the family table
 * is kept between calls.
 */
#include "kestrel_ee/src/branding/seed_theme.h"

#include <functional>
#include <vector>

#include "kestrel/src/theme/core/theme.h"
#include "kestrel/src/theme/records/dynamic_scheme.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

using Builder = std::function<tk::ThemeExtensionPtr(const ThemeInputs&, bool)>;

// Pairs a record builder with the colour key it follows. Keys may repeat: "toolbar" drives the
// tool bar, the colour palette and the scaling scale, so one host colour changes all three.
struct Family {
  const char16_t* key;  // nullptr: the global scheme
  Builder build;
};

template <class F>
Builder builder(F f) {
  // Each build function may return a pointer to its own record type; the wrapper converts it to
  // the common extension pointer, so that all of them fit one table.
  return [f](const ThemeInputs& in, bool dark) -> tk::ThemeExtensionPtr { return f(in, dark); };
}

// The families in theme order, with the key of the colour each follows.
const std::vector<Family>& families() {
  // Built on the first call and shared by every later theme.
  static const std::vector<Family> table{
      {u"button", builder(buildButtonTheme)},
      {u"label", builder(buildLabelTheme)},
      {u"text", builder(buildTextTheme)},
      {u"tabfolder", builder(buildTabFolderTheme)},
      {u"tabitem", builder(buildTabItemTheme)},
      {u"tree", builder(buildTreeTheme)},
      {u"ctabfolder", builder(buildCTabFolderTheme)},
      {u"ctabitem", builder(buildCTabItemTheme)},
      {u"toolbar", builder(buildToolBarTheme)},
      {u"toolitem", builder(buildToolItemTheme)},
      {u"table", builder(buildTableTheme)},
      {u"combo", builder(buildComboTheme)},
      {u"ccombo", builder(buildCComboTheme)},
      {u"progressbar", builder(buildProgressBarTheme)},
      {u"list", builder(buildListTheme)},
      {u"clabel", builder(buildCLabelTheme)},
      {u"link", builder(buildLinkTheme)},
      {u"group", builder(buildGroupTheme)},
      {u"expandbar", builder(buildExpandBarTheme)},
      {u"expanditem", builder(buildExpandItemTheme)},
      {u"slider", builder(buildSliderTheme)},
      {u"spinner", builder(buildSpinnerTheme)},
      {u"scrolledcomposite", builder(buildScrolledCompositeTheme)},
      {u"composite", builder(buildCompositeTheme)},
      {u"scale", builder(buildScaleTheme)},
      {u"menu", builder(buildMenuTheme)},
      {u"menuitem", builder(buildMenuItemTheme)},
      {u"coolbar", builder(buildCoolBarTheme)},
      {u"coolitem", builder(buildCoolItemTheme)},
      {u"tooltip", builder(buildTooltipTheme)},
      {u"toast", builder(buildToastTheme)},
      {u"sash", builder(buildSashTheme)},
      {u"canvas", builder(buildCanvasTheme)},
      {u"styledtext", builder(buildStyledTextTheme)},
      {u"toolbar", builder(buildThemeColorPaletteTheme)},
      {nullptr, builder(buildDisplayTheme)},
      {u"toolbar", builder(buildScalingScaleTheme)},
      {nullptr, builder(buildMessageBoxTheme)},
      {nullptr, builder(buildColorDialogTheme)},
  };
  return table;
}

// Lowers only A to Z and leaves other letters alone: " ToolBar " becomes "toolbar".
std::u16string lowerTrimmed(std::u16string_view text) {
  std::u16string out(trimmedText(text));
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

// The family's colour text; the map's own keys are taken as sent.
std::optional<std::u16string> themeColorForWidget(const ConfigFlags& config, std::u16string_view key) {
  if (!config.theme_colors_by_widget || config.theme_colors_by_widget->empty()) return std::nullopt;
  const auto found = config.theme_colors_by_widget->find(lowerTrimmed(key));
  if (found == config.theme_colors_by_widget->end()) return std::nullopt;
  return found->second;
}

// Shared by the light and dark entry points, which differ only in the flag they pass.
ThemeData createDefaultTheme(std::optional<tk::Color> background, std::optional<tk::Color> seed, bool dark) {
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  ThemeData data;
  data.dark = dark;
  // An absent background stays absent through the conversion, so it remains distinct from a colour
  // whose value is 0.
  data.background = calculateBackgroundColor(background ? std::optional<std::int64_t>(*background) : std::nullopt,
                                             ThemeCore::instance().darkModeActive);
  data.scheme = schemeFromSeed(seed.value_or(kDefaultSeedColor), dark);
  data.textTheme = createMaterialTextTheme(data.scheme);

  // recordInputs supplies the remaining inputs; scheme, extension and text are replaced here so
  // that the records follow the seed.
  ThemeInputs global = recordInputs(dark);
  global.scheme = data.scheme;
  global.extension = ColorSchemeExtension::derive(data.scheme);
  global.text = data.textTheme;

  // The global colour extension is itself a record of the theme, placed ahead of the families.
  std::vector<tk::ThemeExtensionPtr> records{std::make_shared<const ColorSchemeExtension>(global.extension)};
  for (const Family& family : families()) {
    // A fresh copy for each family keeps one family's own colour from leaking into the next.
    ThemeInputs in = global;
    if (family.key != nullptr) {
      // An absent entry or a text that is no colour leaves the family on the global scheme. With a
      // valid colour for "toolbar" alone, the tool bar gets its own scheme while "toolitem" keeps
      // the global one. Only scheme and extension are replaced: the text theme stays the one made
      // from the global scheme.
      if (const std::optional<tk::Color> own = parseThemeColor(themeColorForWidget(*config, family.key))) {
        in.scheme = schemeFromSeed(*own, dark);
        in.extension = ColorSchemeExtension::derive(in.scheme);
      }
    }
    records.push_back(family.build(in, dark));
  }
  // The view rails and the file dialog need a record in every theme; these
  // themes have none of their own, so they show the standard theme's.
  const NamedTheme& standard = standardTheme();
  ThemeInputs fallback = recordInputs(dark);
  fallback.scheme = dark ? standard.darkScheme : standard.lightScheme;
  // Needs the scheme assigned just above: when the standard theme stores no extension for this
  // brightness, one is derived from that scheme.
  fallback.extension =
      (dark ? standard.darkExtension : standard.lightExtension).value_or(ColorSchemeExtension::derive(fallback.scheme));
  fallback.text = createMaterialTextTheme(fallback.scheme);
  records.push_back(buildViewRailsTheme(fallback, dark));
  records.push_back(buildFileDialogTheme(fallback, dark));
  // The list is complete at this point; the move leaves it unusable for further records.
  data.extensions = tk::ThemeExtensions(std::move(records));
  return data;
}

}  // namespace

ThemeData createLightDefaultTheme(std::optional<tk::Color> background, std::optional<tk::Color> seed) {
  return createDefaultTheme(background, seed, false);
}

ThemeData createDarkDefaultTheme(std::optional<tk::Color> background, std::optional<tk::Color> seed) {
  return createDefaultTheme(background, seed, true);
}

std::optional<tk::Color> parseGlobalSeedColor(const ConfigFlags& config) { return parseThemeColor(config.theme_color); }

}  // namespace kestrel
