// The host's clip region of a control (SWT's Control.setRegion): the
// control shows, and takes the pointer, only inside the region's rectangles
// (x, y, width, height quadruples in the control's coordinates). A region
// without rectangles hides the control.
#pragma once

#include <memory>
#include <vector>

#include "kestrel/src/models/region.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class RegionClip final : public tk::SingleChildRenderObjectWidget {
 public:
  RegionClip(std::vector<tk::Rect> rects, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), rects_(std::move(rects)) {}
  // The child clipped to the region when one is given, else the child.
  static tk::WidgetPtr maybe(const std::shared_ptr<VRegion>& region, tk::WidgetPtr child);
  // The area of a region as rectangles that do not overlap; a trailing
  // partial quadruple is ignored and negative sizes count as empty.
  static std::vector<tk::Rect> rectsOf(const VRegion& region);
  // Whether a point in the control's coordinates lies inside the region.
  static bool contains(const VRegion& region, tk::Offset point);

  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::vector<tk::Rect> rects_;
};

}  // namespace kestrel
