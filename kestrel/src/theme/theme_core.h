// The least of the theme core that start-up and the app root need: theme
// data of one brightness, the named themes (only "standard" here), the
// user's theme mode override, the app colour and ground remaps and the
// engine's dark flag. The widget families' theme records come with them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kestrel/native_platform.h"
#include "kestrel/src/theme/color_scheme.h"
#include "kestrel/src/theme/theme_extensions/theme_records.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/theme_extension.h"

namespace kestrel {

struct ThemeData {
  bool dark = false;
  bool translucent = false;
  ColorSchemeExtension colorScheme;
  // The widget families' theme records, looked up by type.
  tk::ThemeExtensions extensions;
  tk::Color pageBackground() const { return colorScheme.ground; }
  bool operator==(const ThemeData&) const = default;
};

struct NamedTheme {
  std::string name;
  bool focusIndicators = true;
  // background: red, green and blue in the low 24 bits; the ground is
  // opaque whatever the high bits say.
  ThemeData build(std::optional<tk::Color> background, bool dark) const;
};

// The builders' inputs for a theme of the brightness under the host's
// configuration (focus indicators, hover zoom, pill tabs).
ThemeInputs recordInputs(bool dark);

// The theme of the trimmed name; none or an unknown name gives "standard".
const NamedTheme& namedThemeFor(const std::optional<std::u16string>& name);

using DefaultThemeHook = std::function<ThemeData(std::optional<tk::Color> background, bool dark)>;

struct ColorRemap {
  ThemeData from;
  ThemeData to;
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
// theme records move from the shown ones to the new ones over 200 ms,
// linearly, one lerp of every record per frame. The other theme data
// changes at once.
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
  tk::ValueNotifier<std::optional<ThemeMode>> themeModeOverride;
  ColorSchemeExtension shownColorSchemeExtension;
  bool darkModeActive = false;

  // From the app's own theme to the shown one; none clears.
  void setAppColorRemap(const std::optional<ThemeData>& app, const ThemeData& shown);
  void setAppGroundRemap(const std::optional<ThemeData>& ground, const ThemeData& shown);
  const std::optional<ColorRemap>& appColorRemap() const { return colorRemap_; }
  const std::optional<ColorRemap>& appGroundRemap() const { return groundRemap_; }

 private:
  std::optional<ColorRemap> colorRemap_;
  std::optional<ColorRemap> groundRemap_;
};

}  // namespace kestrel
