/*
 * Maps each of the two island names to its live widget; the model and the key are made only once a
 * name matches, so another name just gives null.
 */
#include "kestrel/src/families/custom/custom_composites.h"

#include "kestrel/src/live/widgets.h"

namespace kestrel {

tk::WidgetPtr customCompositeWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model) {
  const auto ensureModel = [&] { return customCompositeModel(name, id, model); };
  const auto key = [id] { return std::make_shared<const tk::ValueKey<int64_t>>(id); };
  if (name == "ZyraWidget") return tk::make<ZyraWidgetSwt>(ensureModel(), key());
  if (name == "SwingIsland") return tk::make<SwingIslandSwt>(ensureModel(), key());
  return nullptr;
}

}  // namespace kestrel
