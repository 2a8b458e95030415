/*
 * Copies a rectangle of a GC's drawing, either to another place on the same surface or into a PNG
 * for the host. Within the surface, copyAreaWithin turns the pixels underneath into an image shape
 * and appends moved, clipped duplicates of the cycle's shapes that may touch the source. Pixels
 * captured from a live control are wrapped in a ScreenCopyShape, which settleScreenCopies later
 * resolves into plain image and erase shapes according to the damaged area. For an image,
 * copyAreaIntoImage waits for frames, replays the base and the shapes on a fresh canvas, cuts out
 * the rectangle and sends the bytes. Shapes are shared by pointer, so moving one means changing a
 * copy.
 */
#include "kestrel/src/gc/gc_copy_area.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/gc/gc_image_drawer.h"
#include "kestrel/src/gc/gc_paint_cycle.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/models/models.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/picture.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

constexpr std::int64_t kGcType = type::kGC;
// Five seconds, in microseconds.
constexpr tk::Micros kFirstFrameWait = 5'000'000;

// Completes after the next frame ends, or with false after the wait.
tk::Future<bool> nextFrameEnd(std::optional<tk::Micros> limit) {
  auto done = std::make_shared<tk::Completer<bool>>();
  // Shared by the timer and the frame callback. Whichever runs first sets it and completes the
  // future; the other finds it set and does nothing, since a completer takes one result.
  auto settled = std::make_shared<bool>(false);
  tk::TimerHandle timer;
  if (limit)
    timer = tk::Loop::current().startTimer(*limit, [done, settled] {
      if (!std::exchange(*settled, true)) done->complete(false);
    });
  tk::WidgetsBinding::instance().addPostFrameCallback([done, settled, timer](tk::Micros) {
    if (timer) timer->cancel();
    if (!std::exchange(*settled, true)) done->complete(true);
  });
  return done->future();
}

void answer(std::int64_t gcId, const std::vector<std::uint8_t>& png) {
  VintraCommService::sendTo(kGcType, gcId, channel::kCopyAreaImageintintResponse,
                            WirePayload(std::span<const std::uint8_t>(png)));
}

// A coroutine that holds the drawer by shared_ptr, so that it outlives the waits below. Drawing
// happens on a canvas that starts at the surface's origin, which lets the shapes keep their own
// coordinates until the final cut.
tk::Future<std::vector<std::uint8_t>> copyPng(std::shared_ptr<GCDrawer> drawer, std::int64_t x, std::int64_t y,
                                              std::int64_t width, std::int64_t height) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  bool shown = binding.frameNumber() > 0;
  // If no first frame comes in time, the copy goes on without a control capture and draws a
  // default base instead.
  if (!shown) shown = co_await nextFrameEnd(kFirstFrameWait);
  // A frame already scheduled may still change what is on screen, so the copy waits for its end,
  // this time without a limit.
  if (binding.hasScheduledFrame()) co_await nextFrameEnd(std::nullopt);
  ImageGcBase* base = drawer->imageBase();
  if (base && base->imageInit) co_await *base->imageInit;  // a failed set-up fails the copy

  const std::int64_t right = x + width, bottom = y + height;
  const std::int64_t ownW = base ? base->width : 0, ownH = base ? base->height : 0;
  // The canvas reaches at least to the far edges of the rectangle. A base 100 wide copied from x
  // 80 with a width of 50 gets a canvas 130 wide, before the cap on image sizes.
  const auto [canvasW, canvasH] =
      cappedImageSize(std::max(ownW < 1 ? right : ownW, right), std::max(ownH < 1 ? bottom : ownH, bottom));
  // With no area to draw on the result is empty bytes, the same answer that a failed copy gives.
  if (canvasW < 1 || canvasH < 1) co_return std::vector<std::uint8_t>();

  tk::PictureRecorder recorder;
  tk::Canvas& canvas =
      recorder.beginRecording(tk::Rect::fromLTWH(0, 0, static_cast<double>(canvasW), static_cast<double>(canvasH)));
  std::optional<ControlCapture> capture = shown && !base ? captureControl(*drawer) : std::nullopt;
  if (capture) {
    // The raster shows the whole repaint boundary, so it is shifted back by the control's place in
    // it: a control at (30, 40) is drawn from (-30, -40) and lands on the origin.
    canvas.drawImage(capture->raster, tk::Offset{-capture->origin.dx, -capture->origin.dy});
  } else if (base) {
    base->drawBase(canvas, static_cast<double>(canvasW), static_cast<double>(canvasH));
  } else {
    ImageGcBase().drawBase(canvas, static_cast<double>(canvasW), static_cast<double>(canvasH));
  }
  // The scene's shapes go first and those of the current cycle over them, so that later drawing
  // covers earlier drawing.
  for (const ShapePtr& s : drawer->scene().shapes()) s->draw(canvas);
  for (const ShapePtr& s : drawer->cycleShapes())
    if (s) s->draw(canvas);
  const tk::Image whole = recorder.endRecording().toImage(static_cast<int>(canvasW), static_cast<int>(canvasH));

  tk::Canvas cut(tk::Surface::make(static_cast<int>(width), static_cast<int>(height)));
  cut.drawImageRect(whole,
                    tk::Rect::fromLTWH(static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                       static_cast<double>(height)),
                    tk::Rect::fromLTWH(0, 0, static_cast<double>(width), static_cast<double>(height)));
  co_return encodePngBytes(cut.snapshot());
}

// Rectangles that merely share an edge do not overlap: 0 to 10 and 10 to 20 give false. One
// without height still counts when it lies strictly between the other's edges, which horizontal
// and vertical lines depend on.
bool overlapsStrictly(const tk::Rect& a, const tk::Rect& b) {
  return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}
// Left and top belong to the rectangle, right and bottom do not, so a point on the border of two
// adjoining areas is in one of them.
bool containsPoint(const tk::Rect& r, tk::Offset p) {
  return r.left <= p.dx && p.dx < r.right && r.top <= p.dy && p.dy < r.bottom;
}
// Accepts the corners in either order, so a rectangle drawn with a negative width or height gets
// proper edges: from (10, 10) to (6, 6) it spans 6 to 10.
tk::Rect ordered(tk::Offset a, tk::Offset b) {
  return tk::Rect::fromLTRB(std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy));
}
// Rectangles that do not meet give an inverted result, 0 to 5 and 8 to 12 giving left 8 and right
// 5, so the caller has to test for emptiness.
tk::Rect cutTo(const tk::Rect& a, const tk::Rect& b) {
  return tk::Rect::fromLTRB(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                            std::min(a.bottom, b.bottom));
}
bool inside(const tk::Rect& a, const tk::Rect& r) {
  return a.left >= r.left && a.top >= r.top && a.right <= r.right && a.bottom <= r.bottom;
}

template <class S>
std::shared_ptr<S> movedCopy(const S& shape, const tk::Rect& clip) {
  // Works on a copy because the original remains in the cycle at its old place.
  auto copy = std::make_shared<S>(shape);
  copy->clip = clip;
  return copy;
}

// The source is in raster pixels and the destination in drawing units; where their sizes differ,
// the image is scaled as it is drawn.
std::shared_ptr<ImageShape> rasterShape(const tk::Image& raster, const tk::Rect& src, const tk::Rect& dest,
                                        const tk::Rect& clip) {
  auto image = std::make_shared<ImageShape>();
  image->type = ImageType::raster;
  image->image = raster;
  image->srcRect = src;
  image->dest = dest;
  image->clip = clip;
  return image;
}

}  // namespace

// Takes the pixels of the nearest repaint boundary at or above the control, with the control's
// top-left corner within them. Gives none while the control is gone, unmounted or not laid out, so
// callers need a fallback.
std::optional<ControlCapture> captureControl(const GCDrawer& drawer) {
  const auto control = drawer.control().lock();
  if (!control || !control->mounted()) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(control->context().renderObject());
  if (box == nullptr || !box->attached() || !box->hasSize()) return std::nullopt;
  tk::RenderObject* boundary = box;
  while (boundary != nullptr && !boundary->isRepaintBoundary()) boundary = boundary->parent();
  auto* boundaryBox = dynamic_cast<tk::RenderBox*>(boundary);
  if (boundaryBox == nullptr || !boundaryBox->hasSize()) return std::nullopt;
  // At a scale of 1.0 one raster pixel is one logical unit, which is why copyAreaWithin does not
  // apply the buffer scale to a capture.
  ControlCapture capture{tk::captureImage(*boundaryBox, 1.0), box->getTransformTo(boundaryBox).mapPoint(tk::Offset{})};
  return capture;
}

// Decides whether a shape is worth copying, and may say yes too often: the clip set by
// translateShapeWithClip hides whatever lies outside. A wrong no would lose the shape.
bool shapeIntersects(const Shape& shape, const tk::Rect& source) {
  if (const auto* s = dynamic_cast<const RectShape*>(&shape))
    return overlapsStrictly(ordered(s->rect.topLeft(), s->rect.bottomRight()), source);
  if (const auto* s = dynamic_cast<const RoundRectShape*>(&shape)) return overlapsStrictly(s->rect, source);
  if (const auto* s = dynamic_cast<const ArcShape*>(&shape)) return overlapsStrictly(s->rect, source);
  if (const auto* s = dynamic_cast<const GradientRectShape*>(&shape))
    return overlapsStrictly(ordered(s->rect.topLeft(), s->rect.bottomRight()), source);
  if (const auto* s = dynamic_cast<const OvalShape*>(&shape)) return overlapsStrictly(s->rect, source);
  if (const auto* s = dynamic_cast<const FocusRectShape*>(&shape)) return overlapsStrictly(s->rect, source);
  if (const auto* s = dynamic_cast<const EraseShape*>(&shape)) return overlapsStrictly(s->rect, source);
  if (const auto* s = dynamic_cast<const PointShape*>(&shape)) return containsPoint(source, s->position);
  // The bounding box catches lines that cross the source with both ends outside. It also accepts
  // some that miss it: the diagonal from (0, 0) to (10, 10) passes for a source of 8 to 10 by 0 to
  // 2.
  if (const auto* s = dynamic_cast<const LineShape*>(&shape))
    return containsPoint(source, s->p1) || containsPoint(source, s->p2) ||
           overlapsStrictly(ordered(s->p1, s->p2), source);
  if (const auto* s = dynamic_cast<const GcTextShape*>(&shape)) return containsPoint(source, s->position);
  if (const auto* s = dynamic_cast<const ImageShape*>(&shape)) return overlapsStrictly(s->dest, source);
  if (const auto* s = dynamic_cast<const PolygonShape*>(&shape)) {
    if (!s->points) return false;
    // Points are stored flat as x, y, x, y; the loop condition leaves out a last x without its y.
    for (std::size_t i = 0; i + 1 < s->points->size(); i += 2)
      if (containsPoint(source, {static_cast<double>((*s->points)[i]), static_cast<double>((*s->points)[i + 1])}))
        return true;
    return false;
  }
  if (const auto* s = dynamic_cast<const ScreenCopyShape*>(&shape)) return overlapsStrictly(s->image->dest, source);
  // Kinds without a test above, such as paths and transforms, are copied whatever the source is.
  return true;
}

ShapePtr translateShapeWithClip(const ShapePtr& shape, tk::Offset delta, const tk::Rect& source) {
  // The clip is the destination rectangle, so a shape that reached beyond the source does not
  // spill over around the copy.
  const tk::Rect clip = source.shift(delta);
  // An image of the picture type matches no case below and reaches the end, where it is returned
  // unmoved.
  if (const auto* s = dynamic_cast<const ImageShape*>(shape.get()); s && s->type != ImageType::picture) {
    auto c = movedCopy(*s, clip);
    c->dest = s->dest.shift(delta);
    return c;
  }
  if (const auto* s = dynamic_cast<const TransformShape*>(shape.get())) {
    auto c = std::make_shared<TransformShape>(*s);
    // In a column-major 4 by 4 matrix the elements 12 and 13 are the x and y translation, so
    // adding to them moves the result without changing scale or rotation.
    c->matrix[12] += delta.dx;
    c->matrix[13] += delta.dy;
    c->clip = clip;
    return c;
  }
  // Serves the kinds whose geometry is a single rect; the generic parameter keeps the concrete
  // type, so the fields particular to it are copied as well.
  const auto movedRect = [&](const auto* s) -> ShapePtr {
    auto c = movedCopy(*s, clip);
    c->rect = s->rect.shift(delta);
    return c;
  };
  if (const auto* s = dynamic_cast<const RectShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const RoundRectShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const ArcShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const GradientRectShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const OvalShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const FocusRectShape*>(shape.get())) return movedRect(s);
  if (const auto* s = dynamic_cast<const PointShape*>(shape.get())) {
    auto c = movedCopy(*s, clip);
    c->position = s->position + delta;
    return c;
  }
  if (const auto* s = dynamic_cast<const LineShape*>(shape.get())) {
    auto c = movedCopy(*s, clip);
    c->p1 = s->p1 + delta;
    c->p2 = s->p2 + delta;
    return c;
  }
  if (const auto* s = dynamic_cast<const PolygonShape*>(shape.get())) {
    auto c = movedCopy(*s, clip);
    if (s->points) {
      // The point list is held by pointer and would be shared with the original, so it is
      // duplicated before its numbers change.
      auto moved = std::make_shared<std::vector<int64_t>>(*s->points);
      // copyAreaWithin builds the offset from whole coordinates, so nothing is lost in this cast.
      const auto dx = static_cast<int64_t>(delta.dx), dy = static_cast<int64_t>(delta.dy);
      for (std::size_t i = 0; i + 1 < moved->size(); i += 2) {
        (*moved)[i] += dx;
        (*moved)[i + 1] += dy;
      }
      c->points = std::move(moved);
    }
    return c;
  }
  if (const auto* s = dynamic_cast<const PathShape*>(shape.get())) {
    auto c = movedCopy(*s, clip);
    c->offset = s->offset + delta;
    return c;
  }
  if (const auto* s = dynamic_cast<const GcTextShape*>(shape.get())) {
    auto c = movedCopy(*s, clip);
    c->position = s->position + delta;
    return c;
  }
  if (const auto* s = dynamic_cast<const EraseShape*>(shape.get())) {
    auto c = std::make_shared<EraseShape>();
    // An erase has its rectangle cut to the destination instead of being given a clip.
    c->rect = cutTo(s->rect.shift(delta), clip);
    return c;
  }
  if (const auto* s = dynamic_cast<const ScreenCopyShape*>(shape.get())) {
    auto c = std::make_shared<ScreenCopyShape>(*s);
    // The cast holds because an ImageShape comes back as an ImageShape in either case, moved or
    // unchanged.
    c->image = std::static_pointer_cast<ImageShape>(translateShapeWithClip(s->image, delta, source));
    // The source stays where the pixels were captured and the offset adds up over repeated copies:
    // moved by 10 and then by 5, it is 15 away. settleScreenCopies needs both to map damage onto
    // the copy.
    c->offset = s->offset + delta;
    return c;
  }
  // Appended once more where it is: a control's captured pixels carry it.
  return shape;
}

// Builds the copy from the bottom up: first one image of what lies under the shapes, then the
// moved shapes in their old order, so the stacking stays the same. A picture takes precedence over
// a raster.
ShapeList copyAreaShapes(const std::optional<tk::Image>& raster, tk::Offset origin,
                         const std::optional<tk::Picture>& picture, tk::Offset delta, const ShapeList& shapes,
                         const tk::Rect& source, double scaleX, double scaleY) {
  ShapeList out;
  const tk::Rect dest = source.shift(delta);
  // The source in the base's own pixels: 10 to 20 at a scale of 2 reads 20 to 40, while the
  // destination keeps its unscaled size.
  const tk::Rect scaled =
      tk::Rect::fromLTRB(source.left * scaleX, source.top * scaleY, source.right * scaleX, source.bottom * scaleY);
  if (picture) {
    // The picture is rendered from its origin to the far edge of the source, rounded up so that a
    // fractional last pixel is included.
    const auto [w, h] = cappedImageSize(static_cast<std::int64_t>(std::ceil(scaled.right)),
                                        static_cast<std::int64_t>(std::ceil(scaled.bottom)));
    if (w > 0 && h > 0)
      out.push_back(rasterShape(picture->toImage(static_cast<int>(w), static_cast<int>(h)), scaled, dest, dest));
  } else if (raster) {
    // The origin moves the source to where the control lies inside the captured raster; for a base
    // image it is zero.
    out.push_back(rasterShape(*raster, scaled.shift(origin), dest, dest));
  }
  for (const ShapePtr& s : shapes)
    if (s && shapeIntersects(*s, source)) out.push_back(translateShapeWithClip(s, delta, source));
  return out;
}

void copyAreaWithin(GCDrawer& drawer, std::int64_t srcX, std::int64_t srcY, std::int64_t width, std::int64_t height,
                    std::int64_t destX, std::int64_t destY) {
  // Checked ahead of the subtractions that form the offset, so these work on bounded numbers.
  for (const std::int64_t v : {srcX, srcY, width, height, destX, destY})
    if (v > GCDrawer::kMaxCoordinate || v < -GCDrawer::kMaxCoordinate)
      throw tk::ArgumentError("copyArea beyond the drawable range");
  const auto [w, h] = cappedImageSize(width, height);
  ImageGcBase* base = drawer.imageBase();
  std::optional<ControlCapture> capture;
  // A control is captured only when the base has neither image nor picture to copy from.
  if (base == nullptr || (!base->baseImage && !base->basePicture)) capture = captureControl(drawer);
  const tk::Rect source = tk::Rect::fromLTWH(static_cast<double>(srcX), static_cast<double>(srcY),
                                             static_cast<double>(w), static_cast<double>(h));
  const tk::Offset delta{static_cast<double>(destX - srcX), static_cast<double>(destY - srcY)};
  std::optional<tk::Image> raster = capture ? std::optional(capture->raster) : std::nullopt;
  if (!raster && base) raster = base->baseImage;
  const bool scaled = !capture;
  // The duplicates go into a list of their own and are appended afterwards, so the cycle does not
  // grow while it is being read.
  ShapeList copies = copyAreaShapes(raster, capture ? capture->origin : tk::Offset{},
                                    base ? base->basePicture : std::nullopt, delta, drawer.cycleShapes(), source,
                                    scaled ? drawer.bufferScaleX() : 1.0, scaled ? drawer.bufferScaleY() : 1.0);
  if (capture && !copies.empty()) {
    auto screen = std::make_shared<ScreenCopyShape>();
    // With a capture there is no base picture, so the first entry is the raster image that
    // copyAreaShapes puts ahead of the shapes, and the cast holds.
    screen->image = std::static_pointer_cast<ImageShape>(copies.front());
    screen->source = source;
    screen->offset = delta;
    copies.front() = std::move(screen);
  }
  drawer.appendToCycle(std::move(copies));
}

// Replaces the screen copies in the cycle once it is known what the host repaints. Captured pixels
// whose source is repainted are out of date, so that part of the copy is erased; the rest stays as
// an image. With neither damage nor full, the copies simply become images.
void settleScreenCopies(ShapeList& cycle, const std::optional<tk::Rect>& damage, bool full) {
  const auto isCopy = [](const ShapePtr& s) { return s->kind() == ShapeKind::screenCopy; };
  const auto first = std::find_if(cycle.begin(), cycle.end(), isCopy);
  if (first == cycle.end()) return;
  std::optional<tk::Rect> bound = damage;
  // Stands for everything: a rectangle far larger than a drawing, so that the cuts below leave the
  // copy's own bounds.
  if (!bound && full) bound = tk::Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9);
  // Rebuilt in one pass from the first copy on: a copy may become two shapes.
  ShapeList settled(cycle.begin(), first);
  settled.reserve(cycle.size() + 8);
  for (auto it = first; it != cycle.end(); ++it) {
    if (!isCopy(*it)) {
      settled.push_back(std::move(*it));
      continue;
    }
    const auto& copy = static_cast<const ScreenCopyShape&>(**it);
    const std::shared_ptr<ImageShape> image = copy.image;
    const tk::Rect d = image->clip.value_or(image->dest);
    // Moves the damaged part of the source to the copy. With a source of 0 to 100, damage of 50 to
    // 200 and an offset of 200, it is 250 to 300, and a copy shown at 200 to 300 keeps its left
    // half.
    const tk::Rect r = bound ? cutTo(cutTo(*bound, copy.source).shift(copy.offset), d) : tk::Rect();
    // Negated comparisons also treat an inverted rectangle from cutTo as empty; the copy is then
    // untouched by the damage.
    if (!(r.left < r.right) || !(r.top < r.bottom)) {
      settled.push_back(image);
    } else if (!inside(d, r)) {
      // What the host repaints shows the ground until the cycle paints it.
      settled.push_back(image);
      auto erase = std::make_shared<EraseShape>();
      erase->rect = r;
      settled.push_back(std::move(erase));
    } else {
      // The damage covers the whole copy, so the image would be hidden completely and is left out.
      auto erase = std::make_shared<EraseShape>();
      erase->rect = d;
      settled.push_back(std::move(erase));
    }
  }
  cycle = std::move(settled);
}

// Sends an answer for a size or position out of range and for a copy that threw as well; the bytes
// are then empty. Both pointers are held by value so that they survive the wait.
tk::Future<void> copyAreaIntoImage(std::shared_ptr<GCDrawer> drawer, std::shared_ptr<VImage> image, std::int64_t x,
                                   std::int64_t y) {
  const std::int64_t id = drawer->id();
  // The image's own size goes first, then that of its data; zero, when neither is known, fails the
  // size test below.
  const auto side = [](std::optional<int64_t> own, std::optional<int64_t> data) {
    return own.value_or(data.value_or(0));
  };
  const std::int64_t asked = image ? side(image->width, image->imageData ? image->imageData->width : std::nullopt) : 0;
  const std::int64_t askedH =
      image ? side(image->height, image->imageData ? image->imageData->height : std::nullopt) : 0;
  const auto [width, height] = cappedImageSize(asked, askedH);
  std::vector<std::uint8_t> png;
  if (width >= 1 && height >= 1 && x > -GCDrawer::kMaxCoordinate && x < GCDrawer::kMaxCoordinate &&
      y > -GCDrawer::kMaxCoordinate && y < GCDrawer::kMaxCoordinate) {
    try {
      png = co_await copyPng(drawer, x, y, width, height);
    } catch (const std::exception& e) {
      tk::logLine(std::string("[GC copyArea] Error: ") + e.what() + "\n");
      // Ends the error here, so that the answer below still goes out.
      png.clear();
    }
  }
  answer(id, png);
}

}  // namespace kestrel
