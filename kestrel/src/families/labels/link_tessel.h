// The SWT Link: a line of text whose anchors in link markup are clickable.
// A primary press and release on the same anchor sends Selection (88) with
// the anchor's target as text and its position among the anchors as index,
// while the Link is enabled (an absent `enabled` counts as disabled).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/families/labels/label_tessel.h"
#include "kestrel/src/families/labels/link_markup.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class LinkImpl : public ControlImplOf<LinkSwt, VLink> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;
  tk::FocusNode* swtFocusNode() override { return focusNode_.get(); }
  const std::vector<LinkPart>& parts() const { return parts_; }
  // Where the anchor's first character box lies, in global coordinates.
  std::optional<tk::Rect> anchorBox(int64_t anchor) const;

 private:
  // The character boxes of each anchor in the laid-out paragraph, in its
  // own coordinates, with the paragraph's transform from global ones.
  std::vector<std::vector<tk::Rect>> anchorBoxes(tk::Matrix& toLocal) const;
  std::optional<int64_t> anchorAt(tk::Offset global) const;
  void select(int64_t anchor);

  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Link");
  FocusReport focus_;
  std::optional<std::u16string> parsedText_;
  std::vector<LinkPart> parts_;
  // Finds the laid-out paragraph of the parts.
  tk::GlobalKeyPtr paragraphKey_ = std::make_shared<const tk::GlobalKey>();
  std::optional<int64_t> pressedAnchor_;
  bool hovered_ = false;
  bool overAnchor_ = false;  // picks the click cursor
  bool focused_ = false;
};

}  // namespace kestrel
