#include "kestrel/src/workbench/side_bar.h"

#include "kestrel/src/workbench/workbench_bars.h"

namespace kestrel {

std::unique_ptr<tk::State> SideBarComposite::createState() const { return std::make_unique<SideBarCompositeImpl>(); }

tk::WidgetPtr SideBarCompositeImpl::buildComposite(tk::BuildContext& context) {
  return CompositeImpl::buildComposite(context);
}

}  // namespace kestrel
