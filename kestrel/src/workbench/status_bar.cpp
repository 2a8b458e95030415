#include "kestrel/src/workbench/status_bar.h"

#include "kestrel/src/workbench/workbench_bars.h"

namespace kestrel {

std::unique_ptr<tk::State> StatusBarComposite::createState() const {
  return std::make_unique<StatusBarCompositeImpl>();
}

tk::WidgetPtr StatusBarCompositeImpl::buildComposite(tk::BuildContext& context) {
  return CompositeImpl::buildComposite(context);
}

}  // namespace kestrel
