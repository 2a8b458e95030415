// The main composite: the host's "MainComposite" laid out as panels.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class MainCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
};

}  // namespace kestrel
