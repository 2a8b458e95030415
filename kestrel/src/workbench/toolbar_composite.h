// The main tool bar: the host's "MainToolbar" composite shown as the
// window's main bar. The host's tool bars, chips, composites and other
// controls keep the positions the host gave them (plain Labels are left
// out), with thin separators between neighbouring tool bars, the optional
// controls row, the menu buttons of the shell's menu bar and, where the
// window draws its decorations in the bar, the window controls and a move
// area. The same building serves composites nested in the bar and a tab
// folder's top-right composite, drawn on the tab bar's colour.
//
// withFrameGC and centredOverPanelGap are shared with the status bar and
// the side bar.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class MainToolbarCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
};

// The composite's frame with the host's GC drawing under it. The builder
// is told whether the ground is painted under the content.
tk::WidgetPtr withFrameGC(CompositeImpl& composite, tk::BuildContext& context, tk::Color ground,
                          const std::function<tk::WidgetPtr(bool groundPainted)>& builder);

enum class GapDirection { up, right, down, left };

// Shifts the child by half the panel gap toward the direction, by at most
// the slack: a bar so shifted lines up with the middle of the main
// composite's panel gaps.
tk::WidgetPtr centredOverPanelGap(tk::BuildContext& context, tk::WidgetPtr child, GapDirection direction,
                                  double slack = std::numeric_limits<double>::infinity());

}  // namespace kestrel
