// The GC widget's state: the drawer of a control's GC and the picture of
// its committed shapes. The drawer enters the live map when the state
// mounts, so the frames held for the id are drawn then, in arrival order.
#pragma once

#include <memory>

#include "kestrel/src/impl/gcdrawer_tessel.h"
#include "kestrel/src/impl/live_widgets.h"

namespace kestrel {

class GCImpl : public WidgetSwtStateOf<GCSwt, VGC> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  const std::shared_ptr<GCDrawer>& drawer() const { return drawer_; }

 private:
  std::shared_ptr<GCDrawer> drawer_;
};

}  // namespace kestrel
