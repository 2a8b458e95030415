// The phase times of one frame on the engine clock (microseconds), as the
// diagnostics read them from the binding's frame timings: "build" is the
// work up to painting (frame callbacks, building, layout), "raster" the
// pixel work (painting dirty layers and compositing the views).
#pragma once

#include <cstdint>

#include "toolkit/widgets/binding.h"

namespace kestrel {

struct FramePhases {
  std::int64_t vsyncStart = 0;
  std::int64_t buildStart = 0;
  std::int64_t buildFinish = 0;
  std::int64_t rasterStart = 0;
  std::int64_t rasterFinish = 0;

  std::int64_t build() const { return buildFinish - buildStart; }
  std::int64_t raster() const { return rasterFinish - rasterStart; }

  // A frame starts building at its vsync time stamp and rasterises right
  // after it has built.
  static FramePhases of(const tk::FrameTiming& t) {
    FramePhases p;
    p.vsyncStart = t.vsyncStart;
    p.buildStart = t.vsyncStart;
    p.buildFinish = p.buildStart + t.buildDuration + t.layoutDuration;
    p.rasterStart = p.buildFinish;
    p.rasterFinish = p.rasterStart + t.paintDuration + t.rasterDuration;
    return p;
  }
};

}  // namespace kestrel
