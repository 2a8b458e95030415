// The islands the renderer builds itself rather than through the generated
// factory: "ZyraWidget" and "SwingIsland", each a composite live widget.
// (The workbench bars are kestrel/src/workbench's.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrel/src/live/live_widgets.h"

namespace kestrel {

// Its state is ZyraWidgetImpl (zyra_tessel).
class ZyraWidgetSwt final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  std::unique_ptr<tk::State> createState() const override;
};

// Its state is SwingIslandImpl (swing_island_tessel).
class SwingIslandSwt final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  std::unique_ptr<tk::State> createState() const override;
};

// The live widget of an island's name, keyed by the id, for the given model
// or an empty VComposite of that name and id; null for any other name.
tk::WidgetPtr customCompositeWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model);

}  // namespace kestrel
