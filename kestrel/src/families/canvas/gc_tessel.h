// The GC widget's state: the drawer of one GC and the picture of its
// retained scene. The drawer enters the live map when the state mounts, so
// the frames held for the id are drawn then, in arrival order. The state
// tells the control whose GC overlay it is that its GC listens (the control
// then asks the host to paint) and that drawing has arrived, and asks it for
// a full repaint when the scene wants one. A GC state left by a disposed
// widget is remembered by id, so a widget that replaces it keeps the GC's
// colours, font and transform (not its shapes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/painting/color.h"

namespace kestrel {

class CanvasImpl;
class OwnerDrawnRowOverlayState;

class GCImpl : public WidgetSwtStateOf<GCSwt, VGC> {
 public:
  static constexpr std::size_t kStatesLeft = 1024;

  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;

  const std::shared_ptr<GCDrawer>& drawer() const { return drawer_; }
  // The colour under the shapes and the size the GC paints.
  tk::Color canvasBg();
  tk::Size bounds();
  bool valueSeen() const { return valueSeen_; }

  // The GC states that disposed widgets left, oldest first (tests).
  static std::size_t statesLeftCount();

 private:
  CanvasImpl* ownCanvas();
  OwnerDrawnRowOverlayState* ownerDrawnRow();
  bool hasPainted() const;
  void onShapesUpdated();
  void notifyParentGCReady();
  void notifyParentGCSubscribed();
  void requestFullRepaintFromParent();
  void afterFrame(void (GCImpl::*step)());
  // Hands the drawer what the row and the control show, for its colours.
  void connectRow(OwnerDrawnRowOverlayState& row);
  void connectControl(WidgetSwtState& owner);

  std::shared_ptr<GCDrawer> drawer_;
  bool valueSeen_ = false;
  bool readyNoticeQueued_ = false;
  std::optional<bool> inOwnerDrawnRow_;
};

}  // namespace kestrel
