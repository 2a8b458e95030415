// The SWT Group: a rounded frame with the title as a tag on its top edge,
// the group's background inside, and its children at their model bounds
// below the title line. It reports the focus of its own node only.
#pragma once

#include <memory>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/families/labels/label_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/services/focus.h"

namespace kestrel {

// The composite base the Group builds on; the composite family's own state
// takes this place once it lands.
using GroupBase = ControlImplOf<GroupSwt, VGroup>;

class GroupImpl : public GroupBase {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Hover, press and animation repaint this control alone.
  bool drawsInOwnLayer() const override { return true; }
  void dispose() override;
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override { return wrapWithHeldGCOverlay(std::move(child)); }
  // Where the children's area starts below the top of the group.
  double titleSpace() const { return titleSpace_; }
  // Where the children were last placed, in the children's area.
  const PlacedChildren& placedChildren() const { return *placed_; }
  // Whether a point of the children's area lies on a child that takes the pointer.
  bool hitsChild(tk::Offset point);

 private:
  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Group");
  FocusReport focus_;
  std::shared_ptr<PlacedChildren> placed_ = std::make_shared<PlacedChildren>();
  double titleSpace_ = 0;
};

}  // namespace kestrel
