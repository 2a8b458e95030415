// The main composite: the host's "MainComposite", the workbench's main
// area. Its children stand at their host bounds as separate panels with
// gaps between them; composites nested in a panel, and a main composite
// that is itself inside panels, place their children plainly.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class MainCompositeImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // True unless the composite itself stands inside sash panels.
  bool laysOutChildrenAsPanels() const override;

 private:
  // The body: the panels under their marker on the main ground, with the
  // GC overlay and the composite's pointer chrome.
  tk::WidgetPtr buildMainCompositeLayout(tk::BuildContext& context);
};

}  // namespace kestrel
