// The renderer's entry.
//
//   main(arguments)        the start-up sequence: port, handlers, then the
//                          bridge or the UI that the widget name selects
//   runMain(arguments)     main, with a failed start-up logged
//   createContentWidget    the custom composite of a name, else the
//                          generated factory's live widget
//   clientBridges          start-up names that other packages add (per
//                          engine)
//   activeGcDrawers        GCs drawn on images, by GC id
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/models/models_fwd.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class GCDrawer;
class VWidget;

tk::Future<void> main(std::vector<std::string> arguments);
void runMain(std::vector<std::string> arguments);

// The custom composite table ("MainToolbar", "SideBar", "StatusBar",
// "MainComposite", "ZyraWidget", "SwingIsland"; "Display" at start-up).
tk::WidgetPtr customWidget(const std::string& name, int64_t id);
// The same table for a model that exists (a VComposite), without "Display".
tk::WidgetPtr customWidgetFromValue(const std::shared_ptr<VWidget>& model);
// Throws "Unknown Widget Value <name>" for a name without a model class.
tk::WidgetPtr createContentWidget(const std::string& name, int64_t id);

using ClientBridge = std::function<void(const std::string& name, int64_t id)>;
std::map<std::string, ClientBridge>& clientBridges();

std::map<int64_t, std::shared_ptr<GCDrawer>>& activeGcDrawers();

}  // namespace kestrel
