// Coverage masks of the small ovals and filled polygons a GC paints one at a
// time (the oval atlas takes only runs of four or more ovals, runs only
// convex polygons without sharp corners). Each distinct device geometry
// (size, stroke, corners, sub-pixel phase to 1/256 of a pixel, which is as
// fine as Cairo places edges) is rasterised once by the canvas itself;
// later shapes of that geometry are one masked fill in their colour at whole
// device pixels, so they cover the pixels their own drawing would.
//
//   if (!masks.drawOval(canvas, rect, paint)) canvas.drawOval(rect, paint);
//
// The masks are emptied whole when they would hold more than kMaxBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/coverage_mask.h"
#include "toolkit/painting/path.h"

namespace kestrel::batch {

class ShapeMasks {
 public:
  // Largest mask side in device pixels; bigger shapes are drawn plainly.
  static constexpr int kMaxSide = 160;
  static constexpr std::size_t kMaxCorners = 32;
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  // Draws canvas.drawOval(rect, paint) from a mask; false, with nothing
  // drawn, when the oval cannot use one (a transform other than a uniform
  // scale plus translation, a paint with more than a colour, no
  // anti-aliasing, an empty or reversed or too large rectangle).
  bool drawOval(tk::Canvas& canvas, const tk::Rect& rect, const tk::Paint& paint);
  // Draws the closed polygon of x, y pairs filled with fillType, as
  // drawPath would, from a mask; false as for ovals, and for a stroke or
  // more than kMaxCorners corners.
  bool drawPolygon(tk::Canvas& canvas, std::span<const int64_t> points, tk::PathFillType fillType,
                   const tk::Paint& paint);

  std::size_t size() const { return masks_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct KeyHash {
    std::size_t operator()(const std::vector<int64_t>& key) const;
  };
  // The device transform when masks can serve it.
  static std::optional<tk::Matrix> deviceGrid(const tk::Canvas& canvas, const tk::Paint& paint);
  // The mask of probe_, made by render(width, height) on a miss.
  const tk::CoverageMask& maskOf(int width, int height, const std::function<void(tk::Canvas&)>& render);

  // Keys: the kind and the device geometry in 1/256 pixels.
  std::unordered_map<std::vector<int64_t>, tk::CoverageMask, KeyHash> masks_;
  std::vector<int64_t> probe_;
  std::size_t bytes_ = 0;
};

}  // namespace kestrel::batch
