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
// the side bar. MainToolbarScope tells a control that it lies in a root
// main tool bar (tool items keep their images small there).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ToolbarComposite;

// Present around the whole content of a root main tool bar; carries nothing.
class MainToolbarScope final : public tk::InheritedWidget {
 public:
  explicit MainToolbarScope(tk::WidgetPtr child) : InheritedWidget(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  // Inside a root main tool bar, with a dependency.
  static bool of(tk::BuildContext& context);
  // The same without a dependency.
  static bool isInside(tk::BuildContext& context);
};

class MainToolbarCompositeImpl final : public CompositeImpl {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // The element of one child: a nested bar for plain composites and
  // canvases (not CLabels), else the factory's widget.
  tk::WidgetPtr buildMapWidgetFromValue(const std::shared_ptr<VControl>& model);

  // The host's "MainToolbar" itself, not a nested or top-right bar.
  bool isRootToolbar();
  bool tracked() const { return tracked_; }

 private:
  const ToolbarComposite& toolbar() const;
  tk::WidgetPtr buildMainBar(tk::BuildContext& context, const std::vector<std::shared_ptr<VControl>>& shown,
                             tk::Color ground);
  tk::WidgetPtr buildTopRight(tk::BuildContext& context, const std::vector<std::shared_ptr<VControl>>& shown,
                              tk::Color ground);
  tk::WidgetPtr chipMode(const std::vector<std::shared_ptr<VControl>>& shown);
  struct Flags;
  Flags windowFlags(tk::BuildContext& context);
  std::vector<tk::WidgetPtr> barRow(const Flags& flags, tk::WidgetPtr middle, bool keyed);
  void watchChildBounds(const std::vector<std::shared_ptr<VControl>>& children);
  void onChildBounds();
  bool inWindowsMainShell(tk::BuildContext& context);
  static tk::WidgetPtr withCsdMove(bool move, tk::WidgetPtr content);
  void syncTracking();
  void onMainShellChanged();

  const tk::GlobalKeyPtr menuButtonKey_ = std::make_shared<const tk::GlobalKey>();
  bool tracked_ = false;
  std::shared_ptr<MergedTicks> boundsSource_;
  std::vector<int64_t> watchedKeys_;
  ChannelTick::Callback boundsListener_;
  std::optional<tk::ListenerId> mainShellListener_;
  tk::Lifetime lifetime_;
};

// The composite's frame with the host's GC drawing under it. The builder
// is told whether the ground is painted under the content. On a canvas
// with trim_drag_handles set, the drawing (the host's drag grips) shows
// only while the pointer is over the bar.
tk::WidgetPtr withFrameGC(CompositeImpl& composite, tk::BuildContext& context, tk::Color ground,
                          const std::function<tk::WidgetPtr(bool groundPainted)>& builder);

enum class GapDirection { up, right, down, left };

// Shifts the child by half the panel gap toward the direction, by at most
// the slack: a bar so shifted lines up with the middle of the main
// composite's panel gaps.
tk::WidgetPtr centredOverPanelGap(tk::BuildContext& context, tk::WidgetPtr child, GapDirection direction,
                                  double slack = std::numeric_limits<double>::infinity());

}  // namespace kestrel
