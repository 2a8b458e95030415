// Coverage masks of the small ovals a GC paints one at a time (the oval
// atlas takes only runs of four or more). Each distinct device geometry
// (size, stroke, fill, sub-pixel phase to 1/256 of a pixel, which is as
// fine as Cairo places edges) is rasterised once by the canvas itself;
// later ovals of that geometry are one masked fill in their colour at whole
// device pixels, so they cover the pixels their own drawing would.
//
//   if (!masks.draw(canvas, rect, paint)) canvas.drawOval(rect, paint);
//
// The masks are emptied whole when they would hold more than kMaxBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/coverage_mask.h"

namespace kestrel::batch {

class OvalMasks {
 public:
  // Largest mask side in device pixels; bigger ovals are drawn plainly.
  static constexpr int kMaxSide = 160;
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  // Draws canvas.drawOval(rect, paint) from a mask; false, with nothing
  // drawn, when the oval cannot use one (a transform other than a uniform
  // scale plus translation, a paint with more than a colour, no
  // anti-aliasing, an empty or reversed or too large rectangle).
  bool draw(tk::Canvas& canvas, const tk::Rect& rect, const tk::Paint& paint);

  std::size_t size() const { return masks_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  // Device geometry in 1/256 pixels.
  struct Key {
    int64_t width = 0, height = 0, stroke = 0;  // stroke -1: a fill
    int xPhase = 0, yPhase = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  std::unordered_map<Key, tk::CoverageMask, KeyHash> masks_;
  std::size_t bytes_ = 0;
};

}  // namespace kestrel::batch
