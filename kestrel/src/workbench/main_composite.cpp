#include "kestrel/src/workbench/main_composite.h"

#include "kestrel/src/workbench/workbench_bars.h"

namespace kestrel {

std::unique_ptr<tk::State> MainComposite::createState() const { return std::make_unique<MainCompositeImpl>(); }

tk::WidgetPtr MainCompositeImpl::buildComposite(tk::BuildContext& context) {
  return CompositeImpl::buildComposite(context);
}

}  // namespace kestrel
