/*
 * Turns a workbench bar's name into a new widget keyed by the id; the model is settled and the key
 * made only in the branch that matches, so an unknown name creates neither and yields null.
 */
#include "kestrel/src/workbench/workbench_bars.h"

#include "kestrel/src/live/widgets.h"

namespace kestrel {

tk::WidgetPtr workbenchBarWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model) {
  const auto ensureModel = [&] { return customCompositeModel(name, id, model); };
  const auto key = [id] { return std::make_shared<const tk::ValueKey<int64_t>>(id); };
  if (name == "MainToolbar") return tk::make<ToolbarComposite>(ensureModel(), key(), true);
  if (name == "SideBar") return tk::make<SideBarComposite>(ensureModel(), key());
  if (name == "StatusBar") return tk::make<StatusBarComposite>(ensureModel(), key());
  if (name == "MainComposite") return tk::make<MainComposite>(ensureModel(), key());
  return nullptr;
}

}  // namespace kestrel
