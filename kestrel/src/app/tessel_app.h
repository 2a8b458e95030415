// The app root of one engine's content: the theme that the host's
// configuration selects, the client-side decoration scaffold, the theme
// transition and the app scale. It rebuilds on every new configuration and
// on the user's theme mode and translucent-chrome choices.
#pragma once

#include <optional>

#include "kestrel/src/config/native_platform.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TesselApp final : public tk::StatelessWidget {
 public:
  // window: the Display, a Shell or an extra window (decorations, theme
  // transition); display: only the Display engine's own root (translucent
  // chrome applies).
  TesselApp(tk::WidgetPtr content, ThemeMode themeMode, std::optional<tk::Color> background, bool window, bool display,
            tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        content_(std::move(content)),
        themeMode_(themeMode),
        background_(background),
        window_(window),
        display_(display) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  tk::WidgetPtr content_;
  ThemeMode themeMode_;
  std::optional<tk::Color> background_;
  bool window_;
  bool display_;
};

}  // namespace kestrel
