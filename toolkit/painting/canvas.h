// Canvas: draws paints, paths, images and pictures through a transform and a
// clip into a Cairo target (an ARGB32 image surface or a picture recording).
//
// State: save()/restore() keep transform and clip; saveLayer() also starts an
// offscreen layer composited at restore() with the paint's opacity (alpha of
// its colour), blend mode and colour filter. getTransform() is the total
// transform from the canvas's user space to device pixels.
//
// Triangle meshes, which Cairo has no entry for, go through our own
// rasteriser (triangle_raster.h): straight into the target's pixels when the
// clip is a set of whole-pixel boxes, else into a device-space Surface that is
// composited through the same paint pipeline (compositeDeviceSurface).
#pragma once

#include <optional>
#include <vector>

#include "toolkit/painting/cairo_handle.h"
#include "toolkit/painting/coverage_mask.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/matrix.h"
#include "toolkit/painting/paint.h"
#include "toolkit/painting/path.h"
#include "toolkit/painting/picture.h"
#include "toolkit/painting/vertices.h"

namespace tk {

enum class ClipOp { intersect, difference };
enum class PointMode { points, lines, polygon };

class Canvas {
 public:
  // Only a PictureRecorder can make a recording canvas.
  class RecordingKey {
    friend class PictureRecorder;
    RecordingKey() = default;
  };
  Canvas(RecordingKey, SurfaceHandle recording);

  // Draws into an image surface the caller keeps (e.g. a layer's surface).
  explicit Canvas(Surface target);
  // As above, the target starting transparent whatever it holds. The clear
  // waits for the first drawing and is left out when that drawing is an
  // opaque rect over every pixel (a reused raster's ground): a pass over the
  // pixels saved.
  struct Cleared {};
  Canvas(Surface target, Cleared);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The image surface drawn into; empty for a recording canvas.
  const Surface& surface() const {
    settle();
    return target_;
  }
  cairo_t* raw() const {
    settle();
    return cr_.get();
  }
  // A copy of the target's pixels as they are now (throws StateError for a
  // recording canvas). Pending layers are not included.
  Image snapshot() const;

  // --- state ---
  void save();
  // bounds (optional) limit the layer; paint's colour alpha is the layer's
  // opacity, with its blendMode and colorFilter applied when compositing.
  void saveLayer(const std::optional<Rect>& bounds, const Paint& paint);
  void restore();  // extra restores are ignored
  int getSaveCount() const { return static_cast<int>(stack_.size()) + 1; }
  void restoreToCount(int count);

  // --- transform ---
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void scale(double s) { scale(s, s); }
  void rotate(double radians);
  void skew(double sx, double sy);
  void transform(const Matrix& m);
  Matrix getTransform() const;
  void setTransform(const Matrix& m);
  // True while the transform is singular: nothing drawn would be visible.
  bool drawsNothing() const { return singular_.has_value(); }

  // --- clip (anti-aliased by default; false gives a hard, pixel-snapped edge) ---
  void clipRect(const Rect& r, ClipOp op = ClipOp::intersect, bool doAntiAlias = true);
  void clipRRect(const RRect& r, bool doAntiAlias = true);
  void clipPath(const Path& p, bool doAntiAlias = true);
  // The clip's bounds in user space / in device pixels.
  Rect getLocalClipBounds() const;
  Rect getDestinationClipBounds() const;

  // --- drawing ---
  void drawColor(Color color, BlendMode mode = BlendMode::srcOver);
  void drawPaint(const Paint& paint);
  void drawLine(Offset p1, Offset p2, const Paint& paint);
  void drawRect(const Rect& r, const Paint& paint);
  void drawRRect(const RRect& r, const Paint& paint);
  // The area between two rounded rects (inner inside outer).
  void drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint);
  void drawOval(const Rect& r, const Paint& paint);
  void drawCircle(Offset center, double radius, const Paint& paint);
  void drawArc(const Rect& oval, double startAngle, double sweepAngle, bool useCenter, const Paint& paint);
  void drawPath(const Path& path, const Paint& paint);
  void drawPoints(PointMode mode, const std::vector<Offset>& points, const Paint& paint);
  void drawImage(const Image& image, Offset topLeft, const Paint& paint = {});
  void drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint = {});
  void drawPicture(const Picture& picture);
  // A triangle mesh. mode dst paints the vertex colours alone (the paint's
  // colour where the mesh has none); modulate multiplies them with the
  // paint's image shader, sampled at the texture coordinates (texels of the
  // image after the shader's matrix; the positions where the mesh has none)
  // without filtering for FilterQuality::none, bilinearly otherwise. The
  // paint's alpha scales the vertex colours; its blend mode and colour filter
  // composite the result. Other modes throw ArgumentError.
  void drawVertices(const Vertices& vertices, BlendMode mode, const Paint& paint);

  // Paints the paint's colour (its colour filter and blend mode applied)
  // through a coverage mask placed at device (x, y), ignoring the transform
  // but honouring the clip. Shaders and mask filters are not applied; the
  // modes that change uncovered pixels (src-in, dst-in, src-out, dst-atop)
  // and modulate throw ArgumentError.
  void drawMask(const CoverageMask& mask, int deviceX, int deviceY, const Paint& paint);

  // Composites premultiplied pixels placed at device (x, y), ignoring the
  // transform but honouring clip, opacity, blend mode and colour filter.
  void compositeDeviceSurface(const Surface& pixels, int deviceX, int deviceY, const Paint& paint);

 private:
  struct Entry {
    bool layer = false;
    Paint layerPaint;
    std::optional<Matrix> singular;
  };

  // Does a pending clear: anything but an opaque rect over the target.
  void settle() const {
    if (clearPending_) clearTarget();
  }
  void clearTarget() const;
  bool coversTargetOpaquely(const Rect& r, const Paint& paint) const;
  // Fills or strokes the current Cairo path with the paint.
  void paintPath(const Paint& paint);
  void paintShape(const Paint& paint);
  void setSource(const Paint& paint);
  void compositePixels(const Surface& pixels, int deviceX, int deviceY, const Paint& paint, double coverageScale);

  Surface target_;
  ContextHandle cr_;
  std::vector<Entry> stack_;
  // A transform that maps everything to nothing (e.g. a scale of 0): Cairo
  // cannot hold it, so it is kept here and drawing is skipped until restore.
  std::optional<Matrix> singular_;
  // The target still holds old pixels that read as transparent (Cleared).
  mutable bool clearPending_ = false;
};

}  // namespace tk
