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
#pragma once

#include <cstdint>
#include <memory>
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
