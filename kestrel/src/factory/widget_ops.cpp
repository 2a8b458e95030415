#include "kestrel/src/factory/widget_ops.h"

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/families/custom/swing_island_tessel.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"

namespace kestrel {

void registerWidgetOps() {
  VintraCommService::ensureWidgetOps([] {
    // Each widget family adds the registration of its operations here as
    // it lands (styled text, tab folders, menus, browser, GC drawing, drag
    // and drop, tracker, shells, islands, the Display, view rails).
    GCDrawer::registerOps();
    DndSession::registerOps();
    TrackerSession::registerOps();
    SwingIslandRegion::registerOps();
    ViewRails::start();
  });
}

}  // namespace kestrel
