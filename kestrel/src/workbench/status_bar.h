// The status bar: the host's "StatusBar" composite.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class StatusBarCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
};

}  // namespace kestrel
