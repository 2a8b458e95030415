// The side bar: the host's "SideBar" composite, a bar of controls or a view rail.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class SideBarCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
};

}  // namespace kestrel
