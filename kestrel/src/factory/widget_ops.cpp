#include "kestrel/src/factory/widget_ops.h"

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/families/browser/browser_tessel.h"
#include "kestrel/src/families/custom/custom_composites.h"
#include "kestrel/src/families/custom/swing_island_tessel.h"
#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tabs/ctabfolder_tessel.h"
#include "kestrel/src/workbench/workbench_bars.h"

namespace kestrel {

namespace {

// The custom composite table: the workbench bars, then the islands.
tk::WidgetPtr makeCustom(const std::string& name, int64_t id, std::shared_ptr<VComposite> model) {
  if (tk::WidgetPtr bar = workbenchBarWidget(name, id, model)) return bar;
  return customCompositeWidget(name, id, std::move(model));
}

[[maybe_unused]] const bool kCustomInstalled = (installCustomComposites(&makeCustom), true);

}  // namespace

void registerWidgetOps() {
  VintraCommService::ensureWidgetOps([] {
    // Each widget family adds the registration of its operations here as
    // it lands (styled text, tab folders, menus, browser, GC drawing, drag
    // and drop, tracker, shells, islands, the Display, view rails).
    GCDrawer::registerOps();
    DndSession::registerOps();
    TrackerSession::registerOps();
    SwingIslandRegion::registerOps();
    CTabFolderImpl::registerOps();
    StyledTextImpl::registerOps();
    BrowserImpl::registerOps();
    ViewRails::start();
  });
}

}  // namespace kestrel

// A static program keeps this file (and its table) only when something
// names it.
extern "C" const char kestrelCustomCompositesLinked = 0;
