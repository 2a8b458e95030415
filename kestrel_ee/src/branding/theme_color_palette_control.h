// What the theme palette asks of the host: a theme change (force theme,
// theme name, theme colour) on "swt.tessel.property.set" (259), or the view
// rails on or off on "swt.tessel.view_rails.set" (260). The theme changes
// only when the host answers with a configuration holding the values; a
// request that changes something is covered by the theme transition.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel_ee/src/branding/theme_color_palette_theme_settings.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

inline constexpr std::int64_t kPropertySetChannel = 259;
inline constexpr std::int64_t kViewRailsSetChannel = 260;

// The sample seed colours of the palette's seed swatches.
inline constexpr std::u16string_view kSampleSeedColors =
    u"1847CA,F2F22E,22C55E,EF4444,8B5CF6,EC4899,06B6D4,F97316,84CC16,6366F1,14B8A6,78716C";

// The sample seed colours, trimmed, without empty parts.
std::vector<std::u16string> parseSampleHexCsv();

// A theme change request; fields that are none are not part of it.
struct ThemeFlags final : WireWritable {
  std::optional<std::u16string> forceTheme;  // 1106
  std::optional<std::u16string> themeName;   // 1120
  std::optional<std::u16string> themeColor;  // 1118

  // Every set field, trimmed, already equals the configuration's value.
  bool isCurrent() const;
  // In the order force theme, theme name, theme colour.
  void writeWire(WidgetWireWriter& writer) const override;
};

// Sends at once when the request is current, else once the transition
// covers the UI; a request with a force theme clears the user's mode.
void sendThemeFlags(ThemeFlags flags);
// A seed swatch: the trimmed colour text alone.
void syncThemeColor(std::u16string_view text);
// A named swatch: its key and forced mode.
void syncThemeName(std::u16string themeName, std::u16string forceTheme);
// The rails toggle: "true" to show the rails, "false" to hide them.
void requestViewRails(bool show);

// The strip in the tool bar's optional controls: the twelve seed swatches
// (or, while a theme name is configured, the named ones whose recipe is in
// the catalogue) and the rails toggle. railsShown: whether folders are
// docked on view rails now.
class ThemeColorToolbarPaletteControl final : public tk::StatelessWidget {
 public:
  explicit ThemeColorToolbarPaletteControl(bool railsShown, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), railsShown_(railsShown) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  bool railsShown_;
};

}  // namespace kestrel
