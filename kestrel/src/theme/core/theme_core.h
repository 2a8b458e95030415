// The least of the theme core that start-up and the app root need: theme
// data of one brightness, the named themes (only "standard" here), the
// user's theme mode override, the app colour and ground remaps and the
// engine's dark flag. The widget families' theme records come with them.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/config/native_platform.h"
#include "kestrel/src/theme/records/color_scheme.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/theme_extension.h"

namespace kestrel {

struct ThemeData {
  bool dark = false;
  ColorScheme scheme;
  tk::Color background = 0;
  TextTheme textTheme;
  // The shared roles first, then the widget families' records; looked up
  // by type.
  tk::ThemeExtensions extensions;
  // The shared roles; the fixed record for a theme without one.
  const ColorSchemeExtension& colorScheme() const;
  tk::Color pageBackground() const { return background; }
  bool operator==(const ThemeData&) const = default;
};

// A named transform of the text theme.
struct TypeScale {
  std::string name;
  std::function<TextTheme(const TextTheme&)> transform;
};

using WidgetOverrides = std::function<std::optional<ThemeData>(const ThemeData&)>;

// The recipe of a pair of themes that the host picks by name.
struct NamedTheme {
  ColorScheme lightScheme;
  ColorScheme darkScheme;
  // Derived from the scheme when absent.
  std::optional<ColorSchemeExtension> lightExtension;
  std::optional<ColorSchemeExtension> darkExtension;
  std::optional<tk::Color> darkBarColor;
  WidgetOverrides lightWidgets;
  WidgetOverrides darkWidgets;
  std::optional<TypeScale> typeScale;
  bool defaultFocusIndicators = false;

  // background: red, green and blue in the low 24 bits; the ground is
  // opaque whatever the high bits say.
  ThemeData build(std::optional<tk::Color> background, bool dark) const;
  ThemeData applyWidgetOverrides(const ThemeData& theme, bool dark) const;
};

// The builders' inputs for a theme of the brightness under the host's
// configuration (focus indicators, hover zoom, pill tabs).
ThemeInputs recordInputs(bool dark);

// Light and dark themes composed from the given parts, or from the base
// schemes (and, in light, the fixed shared-role record) where none is given.
struct ThemeOverrides {
  std::optional<ColorScheme> colorScheme;
  std::optional<ColorSchemeExtension> colorSchemeExtension;
  std::function<std::optional<TextTheme>(const TextTheme&)> typeSizes;
};
ThemeData createLightNonDefaultTheme(std::optional<tk::Color> background, const ThemeOverrides& overrides = {});
ThemeData createDarkNonDefaultTheme(std::optional<tk::Color> background, const ThemeOverrides& overrides = {});

// The theme with the given records in place of those of their types, each
// at the place of the one it replaces; none entries are skipped.
ThemeData withExtensions(const ThemeData& theme, const std::vector<tk::ThemeExtensionPtr>& records);

// Insertion-ordered, "standard" first; entries stay where they are while
// others are added, so the references handed out stay good.
using NamedThemes = std::list<std::pair<std::string, NamedTheme>>;
using TypeScales = std::list<std::pair<std::string, TypeScale>>;
const NamedTheme& standardTheme();
const TypeScale& standardTypeScale();
const TypeScale& compactTypeScale();

// The recipe of the trimmed name, matched exactly; any other name gives
// "standard".
const NamedTheme& namedThemeFor(const std::optional<std::u16string>& name);

class ConfigFlags;
// The client-side title strip's bar colour from the named theme: its dark
// bar colour in dark brightness, while theme_color is not a colour and
// theme_name, trimmed, is not empty; none otherwise (the strip keeps its own).
std::optional<tk::Color> namedThemeBarColor(const ConfigFlags& config, bool dark);

using DefaultThemeHook = std::function<ThemeData(std::optional<tk::Color> background, bool dark)>;

struct ColorRemap {
  ThemeData from;
  ThemeData to;
};

// The HSL lightness of a theme's surface (ground) and onSurface (text).
struct AnchorPair {
  double ground = 0;
  double text = 0;
  bool dark() const { return text > ground; }
  bool degenerate() const { return ground == text; }
  bool operator==(const AnchorPair&) const = default;
  static AnchorPair of(const ColorScheme& scheme);
};

// Publishes the shown theme to the widget families.
class Theme final : public tk::InheritedWidget {
 public:
  Theme(ThemeData data, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), data_(data) {}
  const ThemeData& data() const { return data_; }
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const Theme&>(old).data_ != data_;
  }
  static std::optional<ThemeData> maybeOf(tk::BuildContext& context) {
    const auto* found = context.dependOnInheritedWidgetOfExactType<Theme>();
    return found == nullptr ? std::nullopt : std::optional<ThemeData>(found->data_);
  }

 private:
  ThemeData data_;
};

// Publishes its theme data through a Theme; when the data changes, the
// theme records and the shared roles move from the shown ones to the new
// ones over 200 ms, linearly, one lerp of every record per frame. The other
// theme data changes at once.
class AnimatedTheme final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kDuration = 200'000;

  AnimatedTheme(ThemeData data, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), data_(std::move(data)), child_(std::move(child)) {}
  const ThemeData& data() const { return data_; }
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  ThemeData data_;
  tk::WidgetPtr child_;
};

// Per engine.
class ThemeCore {
 public:
  static ThemeCore& instance();

  std::optional<DefaultThemeHook> defaultThemeHook;
  NamedThemes namedThemes{{"standard", standardTheme()}};
  TypeScales typeScales{{standardTypeScale().name, standardTypeScale()}};
  // Adds or replaces, keeping the place of a replaced entry.
  void addNamedTheme(const std::string& name, NamedTheme theme);
  void addTypeScale(const TypeScale& scale);
  tk::ValueNotifier<std::optional<ThemeMode>> themeModeOverride;
  ColorSchemeExtension shownColorSchemeExtension;
  bool darkModeActive = false;

  // From the app's own theme to the shown one; none clears.
  void setAppColorRemap(const std::optional<ThemeData>& app, const ThemeData& shown);
  void setAppGroundRemap(const std::optional<ThemeData>& ground, const ThemeData& shown);
  const std::optional<ColorRemap>& appColorRemap() const { return colorRemap_; }
  const std::optional<ColorRemap>& appGroundRemap() const { return groundRemap_; }

  // The remaps' anchors; the last pair outlives the app-colour remap.
  const std::optional<AnchorPair>& colorFrom() const { return colorFrom_; }
  const std::optional<AnchorPair>& colorTo() const { return colorTo_; }
  const std::optional<AnchorPair>& lastColorFrom() const { return lastColorFrom_; }
  const std::optional<AnchorPair>& lastColorTo() const { return lastColorTo_; }
  const std::optional<AnchorPair>& groundFrom() const { return groundFrom_; }
  const std::optional<AnchorPair>& groundTo() const { return groundTo_; }
  // The shown theme's text colours, never taken for grounds.
  const std::vector<tk::Color>& textPainted() const { return textPainted_; }

 private:
  std::optional<ColorRemap> colorRemap_;
  std::optional<ColorRemap> groundRemap_;
  std::optional<AnchorPair> colorFrom_, colorTo_, lastColorFrom_, lastColorTo_;
  std::optional<AnchorPair> groundFrom_, groundTo_;
  std::vector<tk::Color> textPainted_;
};

}  // namespace kestrel
