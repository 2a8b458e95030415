// Images: an ARGB32 premultiplied Cairo image surface with its size. Copies of
// an Image share the pixels (like a reference-counted raster); clone() copies
// them. Canvases draw into a Surface; Image::wrap and Canvas::snapshot turn
// drawn pixels into images, e.g. for layers that are recomposited later.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/painting/cairo_handle.h"
#include "toolkit/painting/color.h"

namespace tk {

// A drawable ARGB32 image surface. Copies share the surface.
class Surface {
 public:
  Surface() = default;
  // Throws ArgumentError for negative or too large sizes.
  static Surface make(int width, int height);  // cleared to transparent
  // Shares an existing image surface (any format Cairo can draw into).
  static Surface share(cairo_surface_t* surface);

  cairo_surface_t* raw() const { return handle_.get(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }
  int width() const;
  int height() const;
  int stride() const;
  // Flushes pending drawing; call before reading data().
  void flush() const;
  // After writing data() directly.
  void markDirty() const;
  uint8_t* data() const;
  // The premultiplied ARGB word of one pixel (0 outside).
  uint32_t pixel(int x, int y) const;
  void clear(Color color = colors::transparent) const;

 private:
  SurfaceHandle handle_;
};

class Image {
 public:
  Image() = default;
  // Shares the surface's pixels; later drawing into it shows in the image.
  static Image wrap(Surface surface);
  // Unpremultiplied RGBA bytes, row by row (width * 4 per row). Throws
  // ArgumentError when the size does not match.
  static Image fromRgba(int width, int height, std::span<const uint8_t> rgba);

  explicit operator bool() const { return static_cast<bool>(surface_); }
  int width() const { return surface_ ? surface_.width() : 0; }
  int height() const { return surface_ ? surface_.height() : 0; }
  const Surface& surface() const { return surface_; }
  cairo_surface_t* raw() const { return surface_.raw(); }

  Image clone() const;
  // Unpremultiplied RGBA, width * height * 4 bytes.
  std::vector<uint8_t> toRgba() const;
  // Unpremultiplied ARGB colour of one pixel (transparent outside).
  Color pixelColor(int x, int y) const;

 private:
  explicit Image(Surface s) : surface_(std::move(s)) {}
  Surface surface_;
};

}  // namespace tk
