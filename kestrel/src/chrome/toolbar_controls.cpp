#include "kestrel/src/chrome/toolbar_controls.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct ToolbarControlsState {
  std::vector<ToolbarControl> controls;
  tk::ValueNotifier<bool> mainToolbarMounted{false};
};

ToolbarControlsState& state() { return tk::EngineContext::current().get<ToolbarControlsState>(); }

}  // namespace

std::vector<ToolbarControl>& toolbarControls() { return state().controls; }
tk::ValueNotifier<bool>& mainToolbarMounted() { return state().mainToolbarMounted; }

tk::WidgetPtr ToolbarOptionalControlsRow(bool) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetPtr StandaloneToolbarControls() { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetPtr ToolbarIconButton(ToolbarIconButtonSpec) { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace kestrel
