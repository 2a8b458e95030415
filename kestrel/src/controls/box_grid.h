// Boxes bucketed by the cells of a coarse grid over them: a point finds the
// few boxes whose cells hold it instead of testing every box, which keeps a
// hit test among a thousand sibling controls as cheap as among a few.
//
//   BoxGrid grid;                       // stale until first asked
//   std::span<const std::uint32_t> near;
//   if (grid.candidates(boxes, p, near)) for (auto i : near) ... boxes[i].contains(p)
//   else for (auto& box : boxes) ...    // too few boxes to bother
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/painting/geometry.h"

namespace kestrel {

class BoxGrid {
 public:
  // Fewer boxes are cheaper to test one by one.
  static constexpr std::size_t kMinBoxes = 16;

  // The boxes changed: the grid is built again when next asked.
  void invalidate() { built_ = false; }
  // Whether the grid answers for these boxes (the ones it was last built
  // from, unless invalidated since); `out` then holds, in ascending order,
  // the indexes of every box that may contain the point.
  bool candidates(const std::vector<tk::Rect>& boxes, tk::Offset point, std::span<const std::uint32_t>& out) const;

 private:
  void build(const std::vector<tk::Rect>& boxes) const;
  std::size_t column(double x) const;
  std::size_t row(double y) const;

  // Built lazily from const lookups; a cache of the boxes, not state.
  mutable bool built_ = false;
  mutable bool usable_ = false;
  mutable tk::Rect extent_;
  mutable std::size_t columns_ = 0, rows_ = 0;
  mutable double cellWidth_ = 1, cellHeight_ = 1;
  // Cell c holds indexes_[starts_[c] .. starts_[c + 1]).
  mutable std::vector<std::uint32_t> starts_;
  mutable std::vector<std::uint32_t> indexes_;
};

}  // namespace kestrel
