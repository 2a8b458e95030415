// Where the boxes of a tab folder lie on screen, for the bar, the drag row
// and the folder's own events: a box once it is laid out, its rectangle in
// global coordinates, and a global point in a box's own.
#pragma once

#include <optional>

#include "toolkit/rendering/render_object.h"

namespace kestrel {

// The box of a render object that is attached and has a size, else null.
inline const tk::RenderBox* laidOutBox(const tk::RenderObject* object) {
  const auto* box = dynamic_cast<const tk::RenderBox*>(object);
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

// The global rectangle spanned by the box's origin and bottom-right corner.
inline tk::Rect globalRect(const tk::RenderBox& box) {
  const tk::Matrix toGlobal = box.getTransformTo(nullptr);
  const tk::Offset topLeft = toGlobal.mapPoint({0, 0});
  const tk::Offset bottomRight = toGlobal.mapPoint({box.size().width, box.size().height});
  return tk::Rect::fromLTRB(topLeft.dx, topLeft.dy, bottomRight.dx, bottomRight.dy);
}

// A global point in the box's coordinates; none when the box's transform cannot be undone.
inline std::optional<tk::Offset> localOf(const tk::RenderBox& box, tk::Offset global) {
  const std::optional<tk::Matrix> back = box.getTransformTo(nullptr).invert();
  if (!back) return std::nullopt;
  return back->mapPoint(global);
}

}  // namespace kestrel
