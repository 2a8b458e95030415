// How far a view is scrolled, and what the scroll views around a box leave
// of it in sight.
//
//   ScrolledBy::scrolledBy(controller.get())      // 0 without a position
//   viewport_clip::visibleViewportRect(context, box) // none outside views
#pragma once

#include <optional>

#include "toolkit/painting/geometry.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace tk {
class RenderBox;
}

namespace kestrel {

struct ScrolledBy {
  // The offset of the controller's one attached position.
  static double scrolledBy(const tk::ScrollController* controller);
};

namespace viewport_clip {
// The part of the box that every enclosing scroll view leaves visible, in
// the box's coordinates; not normalised, so it may be empty (right < left).
std::optional<tk::Rect> visibleViewportRect(tk::BuildContext& context, const tk::RenderBox& box);
}  // namespace viewport_clip

}  // namespace kestrel
