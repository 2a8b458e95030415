// The widget factory: the live widget that shows a model.
//
//   mapWidgetFromValue(model)  the live widget of the first factory row whose
//                              model class the model is an instance of
//                              (live_widgets.txt), keyed by the model's id;
//                              the same object again for the same model
//                              object and id; an empty box while the
//                              registry awaits the model's key.
//   mapWidget(name, id)        the same for a new model of an SWT class name.
//   DisplaySwt                 the Display root, which start-up makes itself.
//   makeCustomComposite(...)   the renderer's own composite of a custom SWT
//                              class name (the workbench bars, the islands)
//                              from the table that the factory's library
//                              installs while the program loads; null for
//                              any other name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kestrel/src/models/display.h"
#include "kestrel/src/models/models.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Throws ArgumentError "No widget for Value <widgetName>" for a model of a
// class without a row (or a null model).
tk::WidgetPtr mapWidgetFromValue(const std::shared_ptr<VWidget>& model);
// Throws ArgumentError "Unknown Widget Value <name>" for a name without a
// model class. The new model is registered by its live state on mount.
tk::WidgetPtr mapWidget(std::string_view typeName, int64_t id);

// The custom composite table: the live widget of a name, keyed by the id,
// for the given model or a new VComposite of that name and id, else null.
using CustomCompositeMaker = tk::WidgetPtr (*)(const std::string& name, int64_t id, std::shared_ptr<VComposite> model);
// Called once, from a static initialiser, before any engine runs.
void installCustomComposites(CustomCompositeMaker maker);
tk::WidgetPtr makeCustomComposite(const std::string& name, int64_t id, std::shared_ptr<VComposite> model);
// The given model, or a new VComposite of that name and id.
std::shared_ptr<VComposite> customCompositeModel(const std::string& name, int64_t id,
                                                 std::shared_ptr<VComposite> model);
// The custom composite of a model that exists (a VComposite), else null.
tk::WidgetPtr customCompositeOf(const std::shared_ptr<VWidget>& model);

class DisplaySwt final : public tk::StatefulWidget {
 public:
  // Keyed by a value key on the display's id.
  DisplaySwt(std::shared_ptr<VDisplay> value, tk::KeyPtr key);
  const std::shared_ptr<VDisplay>& value() const { return value_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  std::shared_ptr<VDisplay> value_;
};

}  // namespace kestrel
