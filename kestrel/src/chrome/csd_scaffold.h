// The decorations the renderer draws around a window's content, by the
// configured placement and look: the overlay title strip or floating window
// controls, invisible resize handles on the edges and thin border lines.
// CsdDragView is the area that moves the window when dragged and maximizes
// or restores it on a double click; the overlay strip, the main tool bar
// and the main shell's decorations strip use it. (The strip's height,
// csdContentInsetTop, lives with the configuration, which start-up reads.)
#pragma once

#include <optional>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The decorated scaffold around a window's content. It also tells the
// native window whether the window manager should draw its own
// decorations (not while these are on).
tk::WidgetPtr CsdShell(tk::WidgetPtr content);

// Watches the pointer over its area and lets every event through.
tk::WidgetPtr CsdDragView();

// The title strip of the "overlay" placement: the window's title, the drag
// area, the stand-alone tool-bar controls and the window controls on the
// configured or the theme's bar colour.
class CsdOverlayStrip final : public tk::StatelessWidget {
 public:
  static constexpr double kHeight = 32;
  explicit CsdOverlayStrip(bool mac) : mac(mac) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

  // csd_titlebar_color, else in a dark theme the named theme's dark bar
  // colour.
  static std::optional<tk::Color> explicitBarColor(bool dark);
  // The preferred colour when it stands out enough from the bar, else white
  // or near-black by the bar's brightness.
  static tk::Color readableOn(tk::Color bar, std::optional<tk::Color> preferred);
  // Whether a colour reads as a dark ground.
  static bool darkGround(tk::Color color);

  const bool mac;
};

}  // namespace kestrel
