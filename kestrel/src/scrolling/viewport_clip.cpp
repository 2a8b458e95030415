/*
 * Reads scroll offsets, and intersects the viewports around a box after mapping each into the
 * box's own coordinates.
 */
#include "kestrel/src/scrolling/viewport_clip.h"

#include <algorithm>

#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scrollable.h"

namespace kestrel {

double ScrolledBy::scrolledBy(const tk::ScrollController* controller) {
  return controller == nullptr ? 0 : controller->offset();
}

namespace viewport_clip {

std::optional<tk::Rect> visibleViewportRect(tk::BuildContext& context, const tk::RenderBox& box) {
  std::optional<tk::Rect> visible;
  for (auto* view = tk::ScrollableState::of(context); view != nullptr;
       view = tk::ScrollableState::of(view->context())) {
    const tk::RenderBox* port = view->viewportBox();
    if (port == nullptr) continue;
    const tk::Matrix toPort = box.getTransformTo(port);
    // A transform without an inverse, such as a scale of 0, cannot be mapped back, so that view
    // does not clip.
    if (toPort.determinant() == 0) continue;
    const auto back = toPort.invert();
    if (!back) continue;
    const tk::Rect r = back->mapRect(tk::Rect::fromLTWH(0, 0, port->size().width, port->size().height));
    // Spans of 0 to 100 and 120 to 200 give left 120 and right 100, the empty case.
    visible = visible ? tk::Rect::fromLTRB(std::max(visible->left, r.left), std::max(visible->top, r.top),
                                           std::min(visible->right, r.right), std::min(visible->bottom, r.bottom))
                      : r;
  }
  return visible;
}

}  // namespace viewport_clip

}  // namespace kestrel
