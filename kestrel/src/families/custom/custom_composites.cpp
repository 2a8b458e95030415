#include "kestrel/src/families/custom/custom_composites.h"

namespace kestrel {

tk::WidgetPtr customCompositeWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model) {
  const auto ensureModel = [&] {
    if (!model) {
      model = std::make_shared<VComposite>();
      model->widgetName = name;
      model->id = id;
    }
    return model;
  };
  const auto key = [id] { return std::make_shared<const tk::ValueKey<int64_t>>(id); };
  if (name == "MainToolbar") return tk::make<ToolbarComposite>(ensureModel(), key(), true);
  if (name == "SideBar") return tk::make<SideBarComposite>(ensureModel(), key());
  if (name == "StatusBar") return tk::make<StatusBarComposite>(ensureModel(), key());
  if (name == "MainComposite") return tk::make<MainComposite>(ensureModel(), key());
  if (name == "ZyraWidget") return tk::make<ZyraWidgetSwt>(ensureModel(), key());
  if (name == "SwingIsland") return tk::make<SwingIslandSwt>(ensureModel(), key());
  return nullptr;
}

}  // namespace kestrel
