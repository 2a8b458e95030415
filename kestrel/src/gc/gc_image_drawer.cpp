/*
 * Draws for a GC whose target is an image. installImageGc puts three handlers on the drawer, and
 * they share one ImageGc and its base: the set-up picks a picture or a decoded image as the base,
 * a dispose paints the cycle over it and registers or sends the result, and a snapshot paints the
 * drawing so far without using it up. Dispose and snapshot first wait for the set-up and the
 * cycle's images. When the GC is kept, the finished picture becomes the next base, so drawings
 * stack up until the depth limit turns them into a raster.
 */
#include "kestrel/src/gc/gc_image_drawer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/gc/gc_paint_cycle.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/models/models.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace {

constexpr std::int64_t kGcType = type::kGC;

void logFailure(const std::string& what) { tk::logLine("[GC image] " + what); }

// The image model at the start of an "imageInit" body; the record may or
// may not carry its closing zero.
std::shared_ptr<VImage> readImage(Bytes bytes, std::size_t start, std::size_t end) {
  auto image = std::make_shared<VImage>();
  WidgetWireReader r;
  r.reset(bytes, start, end);
  std::uint64_t field = 0;
  while (!r.atEnd()) {
    // Field numbers come as differences from the one before: 3 and then 2 mean fields 3 and 5. A
    // zero difference or the end of the range stops the loop.
    const std::int64_t delta = r.zigzag();
    if (delta == 0) break;
    // The sum is unsigned, so a huge difference wraps instead of overflowing a signed integer.
    field += static_cast<std::uint64_t>(delta);
    const auto number = static_cast<std::int64_t>(field);
    if (!image->readWire(number, r)) throw WireUnknownProperty(number, *image);
  }
  return image;
}

// Null and empty bytes both go out as an empty body, so a caller can pass a failure straight on
// and the host still gets its answer.
void send(std::int64_t gcId, std::int64_t channel, const std::optional<std::vector<std::uint8_t>>& png) {
  if (png && !png->empty()) {
    VintraCommService::sendTo(kGcType, gcId, channel, WirePayload(*png));
    return;
  }
  VintraCommService::sendTo(kGcType, gcId, channel, WirePayload(std::span<const std::uint8_t>()));
}

// The drawing of a GC on an image over its base.
class ImageGc : public std::enable_shared_from_this<ImageGc> {
 public:
  // The drawer is held weakly because its handlers own this object; a strong pointer here would
  // close a ring that keeps both alive.
  ImageGc(GCDrawer& drawer, std::shared_ptr<ImageGcBase> base)
      : drawer_(drawer.weak_from_this()), base_(std::move(base)) {}

  // At least 1 x 1 even when the base has no size, so that there is a raster to make.
  tk::Size drawingSize() const {
    return {static_cast<double>(std::max<std::int64_t>(base_->width, 1)),
            static_cast<double>(std::max<std::int64_t>(base_->height, 1))};
  }

  // Coverage is in shape units, before the buffer scale, so the drawing size is divided by that
  // scale: 200 pixels at scale 2 need a shape opaque from 0 to 100. One shape must cover the whole
  // drawing by itself; two opaque halves do not count.
  bool hidesBase(const GCDrawer& drawer, const ShapeList& shapes) const {
    const tk::Size size = drawingSize();
    const double w = size.width / drawer.bufferScaleX(), h = size.height / drawer.bufferScaleY();
    return std::any_of(shapes.begin(), shapes.end(), [&](const ShapePtr& s) {
      const auto c = s->opaqueCoverage();
      return c && c->left <= 0 && c->top <= 0 && c->right >= w && c->bottom >= h;
    });
  }

  tk::Picture paintToPicture(const GCDrawer& drawer, const ShapeList& shapes, bool withBase) const {
    const tk::Size size = drawingSize();
    tk::PictureRecorder recorder;
    tk::Canvas& canvas = recorder.beginRecording(tk::Rect::fromLTWH(0, 0, size.width, size.height));
    // The base goes down before the scale is set because it is already in pixels; scaling it too
    // would enlarge it again on each kept cycle.
    if (withBase) base_->drawBase(canvas, size.width, size.height);
    const double sx = drawer.bufferScaleX(), sy = drawer.bufferScaleY();
    if (sx != 1 || sy != 1) canvas.scale(sx, sy);
    for (const ShapePtr& s : shapes) s->draw(canvas);
    return recorder.endRecording();
  }

  tk::Image rasterise(const tk::Picture& picture) const {
    const tk::Size size = drawingSize();
    return picture.toImage(static_cast<int>(size.width), static_cast<int>(size.height));
  }

  std::optional<std::vector<std::uint8_t>> png(const tk::Image& raster) const {
    std::vector<std::uint8_t> bytes = encodePngBytes(raster);
    if (bytes.empty()) {
      logFailure("the PNG encoding gave no bytes; an empty answer goes back");
      return std::nullopt;
    }
    return bytes;
  }

  // Waits for the image set-up and the cycle's images; a failed set-up is
  // logged and the drawing goes on over what base there is.
  tk::Future<void> settle(std::shared_ptr<GCDrawer> drawer) {
    // Waits on a copy of the future, since a new set-up may replace the one in the base meanwhile.
    if (auto init = base_->imageInit) {
      try {
        co_await *init;
      } catch (const std::exception& e) {
        logFailure(std::string("the image set-up failed: ") + e.what());
      }
    }
    for (auto& f : drawer->takeStaged()) {
      try {
        co_await f;
      } catch (const std::exception&) {
        // A failed image leaves its placeholder, dropped with the cycle.
      }
    }
  }

  tk::Future<bool> imageInit(std::shared_ptr<VImage> image) {
    const auto self = shared_from_this();  // the handlers may go while this waits
    tk::Completer<void> done;
    // Published before the first wait, so a dispose or snapshot that comes in during the decoding
    // finds it and waits.
    base_->imageInit = done.future();
    try {
      co_await adoptBase(*image);
      done.complete();
    } catch (...) {
      // The error travels through the future to settle, which logs it; the handler itself still
      // ends normally.
      done.completeError(std::current_exception());
    }
    co_return true;
  }

  tk::Future<void> adoptBase(const VImage& image) {
    // A remote render that is still a picture is drawn on directly, which saves rasterising and
    // decoding it. One that is rasterised, stale or nested deeper than kMaxDepth goes through the
    // decoder instead.
    std::shared_ptr<RemoteRender> render = image.remoteRef ? ImageUtils::remoteRender(*image.remoteRef) : nullptr;
    if (render && render->picture() && !render->rasterised() && !render->stale() &&
        render->depth() <= ImageGcBase::kMaxDepth) {
      base_->baseImage.reset();
      base_->basePicture = render->picture();
      base_->baseDepth = render->depth();
    } else {
      std::optional<tk::Image> decoded = co_await ImageUtils::decodeVImageToUIImage(image);
      // The old base is replaced after the decoding has ended, so it stays whole during the wait
      // and survives a decoder that throws.
      base_->basePicture.reset();
      base_->baseDepth = 0;
      base_->baseImage = std::move(decoded);
    }
    // The model's own side wins, then the side in its image data, then that of the decoded base. A
    // picture base adds 0 here.
    const auto side = [&](std::optional<int64_t> own, std::optional<int64_t> data, int fromBase) {
      return own.value_or(data.value_or(fromBase));
    };
    const int baseW = base_->baseImage ? base_->baseImage->width() : 0;
    const int baseH = base_->baseImage ? base_->baseImage->height() : 0;
    const auto [w, h] =
        cappedImageSize(side(image.width, image.imageData ? image.imageData->width : std::nullopt, baseW),
                        side(image.height, image.imageData ? image.imageData->height : std::nullopt, baseH));
    base_->width = w;
    base_->height = h;
  }

  tk::Future<bool> gcDispose(GcDispose dispose) {
    const auto self = shared_from_this();
    auto drawer = drawer_.lock();
    if (!drawer) co_return true;
    // The number is taken before the wait. If a second dispose arrives while the first waits, the
    // count goes to 2, and the first wakes with 1, sees it was overtaken and leaves the cycle
    // alone.
    const std::int64_t mine = ++base_->disposeCount;
    co_await settle(drawer);
    if (mine != base_->disposeCount || drawer->disposed()) {
      // A later "gcDispose" renders; this one still answers when asked to.
      if (dispose.sendPng()) send(drawer->id(), channel::kImageResult, std::nullopt);
      co_return true;
    }
    // Taken after the wait, when the images the cycle asked for have settled.
    ShapeList cycle = drawer->takeCycle();
    if (!dispose.keepAlive() || dispose.remoteReference != 0) {
      drawer->scene().adopt(std::move(cycle));
      renderAndSend(*drawer, dispose);
      // Comes after the answer, which still needs the drawer's scene and id.
      if (!dispose.keepAlive()) drawer->dispose();
    } else if (dispose.sendPng()) {
      send(drawer->id(), channel::kImageResult, std::nullopt);
    }
    co_return true;
  }

  void renderAndSend(GCDrawer& drawer, const GcDispose& d) {
    const bool hasRef = d.remoteReference != 0;
    if (!hasRef && !d.sendPng()) {
      if (!d.keepAlive()) clearHandlers(drawer);
      return;
    }
    const ShapeList& shapes = drawer.scene().shapes();
    const bool hides = hidesBase(drawer, shapes);
    tk::Picture picture = paintToPicture(drawer, shapes, !hides);
    // Counts the pictures nested below this one. An opaque drawing leaves the base out and starts
    // again at 0, as does one over an image or plain white; over a picture of depth 2 it is 3.
    const int depth = hides || !base_->basePicture ? 0 : base_->baseDepth + 1;
    const tk::Size size = drawingSize();
    const auto ref = static_cast<std::int64_t>(d.remoteReference);
    if (hasRef)
      ImageUtils::registerRemotePicture(ref, picture, static_cast<int>(size.width), static_cast<int>(size.height),
                                        static_cast<std::int64_t>(d.contentKey), depth);
    // Matters just for a kept GC, whose result is the next base. With a limit of 7, a base of
    // depth 7 gives 8 here, and the raster then starts over at 0.
    const bool flatten = d.keepAlive() && depth > ImageGcBase::kMaxDepth;
    std::optional<tk::Image> raster;
    std::shared_ptr<RemoteRender> render = hasRef ? ImageUtils::remoteRender(ref) : nullptr;
    if (d.sendPng() || flatten || !hasRef) raster = render ? render->rasteriseSync() : rasterise(picture);
    // The host reads its own colours back, whatever the drawing was shown in.
    if (d.sendPng())
      send(drawer.id(), channel::kImageResult,
           render   ? png(render->rasterise(false))
           : raster ? png(*raster)
                    : std::nullopt);
    if (d.keepAlive()) {
      if (flatten && raster) {
        base_->baseImage = raster->clone();
        base_->basePicture.reset();
        base_->baseDepth = 0;
      } else {
        // An older baseImage may stay behind, but drawBase looks at the picture first.
        base_->basePicture = std::move(picture);
        base_->baseDepth = depth;
      }
      // The shapes are now part of the base; left in the scene they would be painted a second
      // time.
      drawer.scene().release();
    } else {
      clearHandlers(drawer);
    }
  }

  tk::Future<bool> renderSnapshot() {
    const auto self = shared_from_this();
    auto drawer = drawer_.lock();
    if (!drawer) co_return true;
    co_await settle(drawer);
    // Works on a copy and leaves the cycle in the drawer, so a later dispose still draws these
    // shapes. Placeholders of unfinished or failed images are left out.
    ShapeList shapes = drawer->scene().shapes();
    for (const ShapePtr& s : drawer->cycleShapes())
      if (s && !dynamic_cast<const PlaceholderShape*>(s.get())) shapes.push_back(s);
    send(drawer->id(), channel::kImageSnapshotResult, png(rasterise(paintToPicture(*drawer, shapes, true))));
    co_return true;
  }

  // Drops the handlers' hold on this object; a running coroutine keeps it alive through its own
  // pointer until it returns.
  static void clearHandlers(GCDrawer& drawer) { drawer.handlers() = {}; }

 private:
  std::weak_ptr<GCDrawer> drawer_;
  std::shared_ptr<ImageGcBase> base_;
};

}  // namespace

std::pair<std::int64_t, std::int64_t> cappedImageSize(std::int64_t width, std::int64_t height) {
  std::int64_t w = std::clamp<std::int64_t>(width, 0, ImageGcBase::kMaxSide);
  std::int64_t h = std::clamp<std::int64_t>(height, 0, ImageGcBase::kMaxSide);
  // Each side is at most 8192 by now, so the product cannot overflow. 8192 x 8192 exceeds the area
  // limit of 16777216, so the width stays and the height becomes 2048. Negative sides have become
  // 0, and a zero width skips the division.
  if (w > 0 && w * h > ImageGcBase::kMaxPixels) h = ImageGcBase::kMaxPixels / w;
  if (w != width || h != height)
    logFailure("the size " + std::to_string(width) + " x " + std::to_string(height) + " is cut to " +
               std::to_string(w) + " x " + std::to_string(h));
  return {w, h};
}

void ImageGcBase::drawBase(tk::Canvas& canvas, double w, double h) const {
  if (basePicture) {
    canvas.drawPicture(*basePicture);
  } else if (baseImage) {
    canvas.drawImage(*baseImage, tk::Offset{});
  } else {
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, w, h), tk::Paint::fill(tk::colors::white));
  }
}

void installImageGc(GCDrawer& drawer) {
  auto base = std::make_shared<ImageGcBase>();
  // The drawer and the ImageGc share this one base, so a change made by a handler is seen by both.
  drawer.setImageBase(base);
  auto gc = std::make_shared<ImageGc>(drawer, base);
  GCDrawer::OpHandlers& h = drawer.handlers();
  h.imageInit = [gc](Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
    return gc->imageInit(readImage(bytes, start, end));
  };
  h.gcDispose = [gc](Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
    return gc->gcDispose(GcDispose::read(bytes, start, end));
  };
  h.renderSnapshot = [gc](Bytes, std::size_t, std::size_t) -> OpResult { return gc->renderSnapshot(); };
}

}  // namespace kestrel
