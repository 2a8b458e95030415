// The side bar: the host's "SideBar" composite. While the view rails name
// it (railSides), it is a rail of the rails' width showing the docked
// folders' views (ViewRail) over its own controls, trims left out.
// Otherwise it is a vertical bar of its controls, indented by their host x,
// with a thin line between neighbours measured after each layout.
//
// It follows the rails' arrangement while mounted, so a record that names
// or drops it switches the mode at the next frame, and it follows its
// children's bounds and visibility, which place them in the bar. Child keys are kept per
// position, so a rebuild finds the same children and their boxes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/registry/watched_keys.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ToolBarThemeExtension;

class SideBarCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // The widget of one child: plain composites and canvases become nested
  // side bars (canvases with room above and below), the rest the factory's.
  tk::WidgetPtr buildMapWidgetFromValue(const std::shared_ptr<VControl>& model);

  // The lines between neighbouring children, as the last layout placed them.
  const std::vector<double>& separators() const { return separators_; }

  void initState() override;
  void dispose() override;

 private:
  tk::WidgetPtr buildBar(tk::BuildContext& context, const ToolBarThemeExtension& look);
  tk::WidgetPtr buildRail(tk::BuildContext& context, std::int64_t side, const ToolBarThemeExtension& look);
  tk::WidgetPtr overPanelGap(tk::BuildContext& context, tk::WidgetPtr column);
  static double widestIcon(const VWidget& model);
  void railsChanged();
  void watchChildren(const VComposite& model);
  void scheduleMeasure();
  void measureSeparators();
  const tk::GlobalKeyPtr& childKey(std::size_t position);

  std::map<std::size_t, tk::GlobalKeyPtr> childKeys_;
  const tk::GlobalKeyPtr containerKey_ = std::make_shared<const tk::GlobalKey>();
  std::vector<double> separators_;
  std::size_t tagged_ = 0;  // children the last bar build tagged
  bool measureScheduled_ = false;
  std::optional<tk::ListenerId> railsListener_;
  // The children: a child the host moves, resizes, hides or shows alone
  // moves the column and its lines too.
  WatchedKeys children_;
  tk::Lifetime sideBarLife_;
};

}  // namespace kestrel
