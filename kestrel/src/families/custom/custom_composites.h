// The composites the renderer builds itself rather than through the
// generated factory: the workbench bars ("MainToolbar", "SideBar",
// "StatusBar", "MainComposite") and the islands ("ZyraWidget",
// "SwingIsland"). Each is a composite live widget; their own drawing
// comes with the desktop chrome and the islands, until then they show
// as composites.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrel/src/live/live_widgets.h"

namespace kestrel {

class ToolbarComposite final : public CompositeSwt {
 public:
  ToolbarComposite(std::shared_ptr<VComposite> value, tk::KeyPtr key, bool mainToolbar)
      : CompositeSwt(std::move(value), std::move(key)), mainToolbar_(mainToolbar) {}
  bool mainToolbar() const { return mainToolbar_; }

 private:
  bool mainToolbar_;
};

class SideBarComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
};

class StatusBarComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
};

class MainComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
};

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

// The live widget of a custom composite name, keyed by the id, for the
// given model or an empty VComposite of that name and id; null for any
// other name.
tk::WidgetPtr customCompositeWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model);

}  // namespace kestrel
