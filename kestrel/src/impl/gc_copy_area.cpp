/*
 * Turns a retained drawer's scene into PNG bytes for the host. copyAreaIntoImage checks size and
 * position, copyPng waits for pending frames, paints and cuts, and the bytes go out in one answer.
 * captureControl supplies the ground when the GC belongs to a control. The coroutines hold the
 * drawer by shared pointer, which keeps it alive across their waits.
 */
#include "kestrel/src/impl/gc_copy_area.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/gen/models.h"
#include "kestrel/src/impl/gc_image_drawer.h"
#include "kestrel/src/impl/gcdrawer_tessel.h"
#include "kestrel/src/impl/image_decode.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/picture.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

constexpr std::int64_t kGcType = 47;
// Five seconds, counted in microseconds.
constexpr tk::Micros kFirstFrameWait = 5'000'000;

// Completes after the next frame ends, or with false after the wait.
tk::Future<bool> nextFrameEnd(std::optional<tk::Micros> limit) {
  auto done = std::make_shared<tk::Completer<bool>>();
  // The timer and the frame callback share this flag. Whichever runs first sets it, and the other
  // then leaves the completer alone, since a second completion must not happen. Without a limit
  // only the frame can complete it.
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

tk::Future<std::vector<std::uint8_t>> copyPng(std::shared_ptr<GCDrawer> drawer, std::int64_t x, std::int64_t y,
                                              std::int64_t width, std::int64_t height) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // Stays false when no frame came within the wait; the control's pixels are then not captured and
  // a default base is painted.
  bool shown = binding.frameNumber() > 0;
  if (!shown) shown = co_await nextFrameEnd(kFirstFrameWait);
  // A frame already scheduled may still change the scene, so the copy waits for its end, this time
  // without a limit.
  if (binding.hasScheduledFrame()) co_await nextFrameEnd(std::nullopt);
  ImageGcBase* base = drawer->imageBase();
  if (base && base->imageInit) co_await *base->imageInit;  // a failed set-up fails the copy

  const std::int64_t right = x + width, bottom = y + height;
  const std::int64_t ownW = base ? base->width : 0, ownH = base ? base->height : 0;
  // The canvas reaches from the origin to the area's far edge, but is no smaller than the base: x
  // 10 and width 50 need 60 on a base 40 wide, while a base 100 wide keeps 100. The cap applies
  // after that.
  const auto [canvasW, canvasH] =
      cappedImageSize(std::max(ownW < 1 ? right : ownW, right), std::max(ownH < 1 ? bottom : ownH, bottom));
  if (canvasW < 1 || canvasH < 1) co_return std::vector<std::uint8_t>();

  tk::PictureRecorder recorder;
  tk::Canvas& canvas =
      recorder.beginRecording(tk::Rect::fromLTWH(0, 0, static_cast<double>(canvasW), static_cast<double>(canvasH)));
  std::optional<ControlCapture> capture = shown && !base ? captureControl(*drawer) : std::nullopt;
  if (capture) {
    // The raster shows the whole repaint boundary, so it is shifted to bring the control's corner
    // to (0, 0): an origin of (30, 20) draws it at (-30, -20).
    canvas.drawImage(capture->raster, tk::Offset{-capture->origin.dx, -capture->origin.dy});
  } else if (base) {
    base->drawBase(canvas, static_cast<double>(canvasW), static_cast<double>(canvasH));
  } else {
    ImageGcBase().drawBase(canvas, static_cast<double>(canvasW), static_cast<double>(canvasH));
  }
  for (const ShapePtr& s : drawer->scene().shapes()) s->draw(canvas);
  // Shapes of the cycle still being collected go on top of the retained ones; entries here may be
  // null.
  for (const ShapePtr& s : drawer->cycleShapes())
    if (s) s->draw(canvas);
  const tk::Image whole = recorder.endRecording().toImage(static_cast<int>(canvasW), static_cast<int>(canvasH));

  tk::Canvas cut(tk::Surface::make(static_cast<int>(width), static_cast<int>(height)));
  // The cut keeps the asked size even where the area reaches past the painted canvas.
  cut.drawImageRect(whole,
                    tk::Rect::fromLTWH(static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                       static_cast<double>(height)),
                    tk::Rect::fromLTWH(0, 0, static_cast<double>(width), static_cast<double>(height)));
  co_return encodePngBytes(cut.snapshot());
}

}  // namespace

std::optional<ControlCapture> captureControl(const GCDrawer& drawer) {
  // The control is held weakly and may be gone or unmounted by now, as copyPng can have waited
  // before this call.
  const auto control = drawer.control().lock();
  if (!control || !control->mounted()) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(control->context().renderObject());
  if (box == nullptr || !box->attached() || !box->hasSize()) return std::nullopt;
  // The walk starts at the box itself, so a control that is its own boundary gets the origin (0,
  // 0).
  tk::RenderObject* boundary = box;
  while (boundary != nullptr && !boundary->isRepaintBoundary()) boundary = boundary->parent();
  auto* boundaryBox = dynamic_cast<tk::RenderBox*>(boundary);
  if (boundaryBox == nullptr || !boundaryBox->hasSize()) return std::nullopt;
  ControlCapture capture{tk::captureImage(*boundaryBox, 1.0), box->getTransformTo(boundaryBox).mapPoint(tk::Offset{})};
  return capture;
}

tk::Future<void> copyAreaIntoImage(std::shared_ptr<GCDrawer> drawer, std::shared_ptr<VImage> image, std::int64_t x,
                                   std::int64_t y) {
  const std::int64_t id = drawer->id();
  // The image's own length wins over its data's: absent and 16 give 16, and two absent values give
  // 0, which leads to an empty answer.
  const auto side = [](std::optional<int64_t> own, std::optional<int64_t> data) {
    return own.value_or(data.value_or(0));
  };
  const std::int64_t asked = image ? side(image->width, image->imageData ? image->imageData->width : std::nullopt) : 0;
  const std::int64_t askedH =
      image ? side(image->height, image->imageData ? image->imageData->height : std::nullopt) : 0;
  const auto [width, height] = cappedImageSize(asked, askedH);
  std::vector<std::uint8_t> png;
  // The position is checked before copyPng adds sizes to it, and both limits are exclusive.
  if (width >= 1 && height >= 1 && x > -GCDrawer::kMaxCoordinate && x < GCDrawer::kMaxCoordinate &&
      y > -GCDrawer::kMaxCoordinate && y < GCDrawer::kMaxCoordinate) {
    try {
      png = co_await copyPng(drawer, x, y, width, height);
    } catch (const std::exception& e) {
      tk::logLine(std::string("[GC copyArea] Error: ") + e.what() + "\n");
      png.clear();
    }
  }
  // Placed after the try block so that an empty image, a position out of range and a caught
  // exception are answered too; the host gets an empty body then.
  answer(id, png);
}

}  // namespace kestrel
