// Pictures: recorded drawing commands (a Cairo recording surface) that can be
// replayed onto any canvas or rasterised into an image.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/painting/cairo_handle.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"

namespace tk {

class Canvas;

class Picture {
 public:
  Picture() = default;
  explicit operator bool() const { return static_cast<bool>(recording_); }
  // The bounds of what was drawn (empty for an empty picture).
  Rect bounds() const;
  // Rasterises the picture's area (0, 0, width, height) in logical pixels
  // into a width*scale x height*scale image (rounded up).
  Image toImage(int width, int height, double scale = 1.0) const;
  cairo_surface_t* raw() const { return recording_.get(); }

 private:
  friend class PictureRecorder;
  explicit Picture(SurfaceHandle s, std::optional<Rect> cull) : recording_(std::move(s)), cull_(cull) {}
  SurfaceHandle recording_;
  std::optional<Rect> cull_;
};

class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  // The canvas that records; owned by the recorder until endRecording().
  // A cull rect limits what is recorded; none records everything.
  Canvas& beginRecording(std::optional<Rect> cullRect = std::nullopt);
  bool isRecording() const { return static_cast<bool>(canvas_); }
  // Ends the canvas and returns what it recorded. Throws StateError when
  // no recording is in progress.
  Picture endRecording();

 private:
  std::unique_ptr<Canvas> canvas_;
  SurfaceHandle recording_;
  std::optional<Rect> cull_;
};

}  // namespace tk
