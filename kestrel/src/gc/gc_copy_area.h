// copyArea on a retained drawer. A copy inside the drawable (op 138) takes
// the source area's pixels (the control's, captured through its repaint
// boundary, or the base of a GC on an image) and moved copies of the
// cycle's shapes that meet the source, each clipped to the destination; the
// commit settles a screen copy against what the cycle repaints. Copying
// into an Image (op 136) paints the
// GC's scene off screen (over the control's pixels, captured through its
// repaint boundary, or the base of a GC on an image), cuts out the image's
// area at (x, y) and answers exactly once on "copyAreaImageintintResponse"
// (137) with PNG bytes, or an empty body when the image is empty or the
// copy fails. Sizes the host gives are capped before anything is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/gc/gc_shapes.h"
#include "kestrel/src/models/models_fwd.h"
#include "toolkit/foundation/future.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"

namespace kestrel {

class GCDrawer;

// The pixels of the control whose GC the drawer is: a raster of its nearest
// repaint boundary at ratio 1, and its top-left corner inside that raster.
struct ControlCapture {
  tk::Image raster;
  tk::Offset origin;
};
std::optional<ControlCapture> captureControl(const GCDrawer& drawer);

// The pixels copied from a control's screen: the raster shape at the
// destination, the source rectangle and the offset to the destination.
struct ScreenCopyShape final : Shape {
  std::shared_ptr<ImageShape> image;
  tk::Rect source;
  tk::Offset offset;
  void draw(tk::Canvas& canvas) const override { image->draw(canvas); }
  std::optional<tk::Rect> paintedBounds() const override { return image->paintedBounds(); }
  bool holdsImages() const override { return image->holdsImages(); }
  std::string_view typeName() const override { return "_ScreenCopy"; }
  ShapeKind kind() const override { return ShapeKind::screenCopy; }
};

// The copy shapes of a source area moved by delta (no drawer state used).
ShapeList copyAreaShapes(const std::optional<tk::Image>& raster, tk::Offset origin,
                         const std::optional<tk::Picture>& picture, tk::Offset delta, const ShapeList& shapes,
                         const tk::Rect& source, double scaleX, double scaleY);
// Whether the shape is copied with the source area.
bool shapeIntersects(const Shape& shape, const tk::Rect& source);
// The shape moved by delta and clipped to the destination.
ShapePtr translateShapeWithClip(const ShapePtr& shape, tk::Offset delta, const tk::Rect& source);
// Op 138: appends the copy to the drawer's cycle.
void copyAreaWithin(GCDrawer& drawer, std::int64_t srcX, std::int64_t srcY, std::int64_t width, std::int64_t height,
                    std::int64_t destX, std::int64_t destY);
// At commit: each screen copy becomes its image shape and/or the ground
// over what the cycle repaints (bound: the damage, all on a full repaint).
void settleScreenCopies(ShapeList& cycle, const std::optional<tk::Rect>& damage, bool full);

// Answers op 136; the future ends after the answer went out.
tk::Future<void> copyAreaIntoImage(std::shared_ptr<GCDrawer> drawer, std::shared_ptr<VImage> image, std::int64_t x,
                                   std::int64_t y);

}  // namespace kestrel
