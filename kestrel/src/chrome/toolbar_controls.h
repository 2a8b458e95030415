// The renderer's own controls after the host's content in the window's main
// tool bar: the theme and translucency switches, the UI scaling control and
// the controls other packages register at start-up, in one row whose less
// used part collapses behind a chevron. While no main tool bar is mounted,
// StandaloneToolbarControls shows the row in the decoration strip, the
// shell decorations or the status bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

struct ToolbarControl {
  std::function<bool(const ConfigFlags&)> visible;
  std::function<tk::WidgetPtr(tk::BuildContext&)> build;
};

// Appended to at start-up, per engine; nothing removes entries.
std::vector<ToolbarControl>& toolbarControls();

// Whether a main tool bar is mounted (set after the frame it mounts or
// unmounts in), per engine.
tk::ValueNotifier<bool>& mainToolbarMounted();

// After the current frame, counts the main tool bar state as mounted (or
// no longer), then sets mainToolbarMounted to whether any is; requests a
// frame so that this happens.
void trackMainToolbar(const void* state, bool mounted);

tk::WidgetPtr ToolbarOptionalControlsRow(bool showControls);
tk::WidgetPtr StandaloneToolbarControls();

// An icon button with a tooltip; no action makes it inert.
struct ToolbarIconButtonOptions {
  std::u16string icon;  // a glyph of the Material icon font
  std::u16string tooltip;
  std::function<void()> onTap;
  double iconSize = 16;
  tk::EdgeInsets padding = tk::EdgeInsets::all(4);
  tk::Color iconColor = 0xFF000000;
  double cornerRadius = 4;
};
tk::WidgetPtr ToolbarIconButton(ToolbarIconButtonOptions options);

// What ToolbarIconButton builds: a focusable tap target with a rounded
// highlight for hover, focus and press, under a tooltip that a press hides.
class ToolbarIconButtonWidget final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kTooltipWait = 600'000;
  explicit ToolbarIconButtonWidget(ToolbarIconButtonOptions options, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options(std::move(options)) {}
  std::unique_ptr<tk::State> createState() const override;
  const ToolbarIconButtonOptions options;
};

}  // namespace kestrel
