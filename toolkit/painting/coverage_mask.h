// CoverageMask: how much of each device pixel a shape covers, kept as 8-bit
// alpha, so that a shape drawn many times at whole-pixel offsets is
// rasterised once and then painted in any colour with Canvas::drawMask:
//
//   auto mask = CoverageMask::render(w, h, [&](Canvas& c) { c.drawOval(r, p); });
//   canvas.drawMask(mask, deviceX, deviceY, Paint::fill(color));
//
// The shape is drawn by an ordinary Canvas (in device pixels, opaque black),
// so the mask holds exactly the coverage that drawing it directly would give.
#pragma once

#include <functional>

#include "toolkit/painting/cairo_handle.h"

namespace tk {

class Canvas;

class CoverageMask {
 public:
  CoverageMask() = default;
  // A width x height mask of what draw paints on a transparent canvas whose
  // user space is the mask's pixels. Throws ArgumentError for bad sizes.
  static CoverageMask render(int width, int height, const std::function<void(Canvas&)>& draw);

  explicit operator bool() const { return static_cast<bool>(alpha_); }
  int width() const;
  int height() const;
  // Bytes held (one per pixel, rows padded as Cairo keeps them).
  std::size_t bytes() const;
  // The A8 image surface.
  cairo_surface_t* raw() const { return alpha_.get(); }
  // The coverage of one pixel, 0-255 (0 outside).
  int at(int x, int y) const;

 private:
  SurfaceHandle alpha_;
};

}  // namespace tk
