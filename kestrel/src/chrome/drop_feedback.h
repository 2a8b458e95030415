// The drop zones of a view drag in progress, which the host shows as a
// shell of presentation kind 12 whose region lists them: a passive overlay
// in the shell's coordinates that paints each zone as a tinted box, or a
// thin one as an insertion line (left out while the view rails show their
// own drop slot).
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// rects: the region's rectangles as (x, y, width, height) groups; size: the
// shell's bounds size.
tk::WidgetPtr DropFeedback(std::vector<int64_t> rects, tk::Size size);

// The merged drop zones of a region.
std::vector<tk::Rect> dropFeedbackBoxes(const std::vector<int64_t>& rects);

}  // namespace kestrel
