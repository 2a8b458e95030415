/*
 * Keeps pictures by remote reference and turns them into PNG bytes on request. A request may come
 * before its picture: it then parks a waiter, which either registerRemoteImage completes with the
 * render or a timer completes with null. Both ways take the waiter out of the shared map before
 * completing it.
 */
#include "kestrel/src/impl/image_utils.h"

#include <string>

#include "toolkit/embedder/engine.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

RemoteRender::RemoteRender(tk::Picture picture, int width, int height)
    : picture_(std::move(picture)), width_(width), height_(height) {}

// The reference points into this object, so the caller must keep the render alive while using the
// image.
const tk::Image& RemoteRender::rasteriseSync() {
  if (!raster_) raster_ = picture_.toImage(width_, height_);
  return *raster_;
}

ImageUtils& ImageUtils::current() { return tk::EngineContext::current().get<ImageUtils>(); }

// A second registration under the same reference replaces the first.
void ImageUtils::registerRemoteImage(int64_t ref, std::shared_ptr<RemoteRender> render) {
  renders_[ref] = render;
  const auto [first, last] = waiters_.equal_range(ref);
  // Waiters are copied out and erased before any is completed, so code resumed by a completion
  // finds no stale entries and cannot upset this loop.
  std::vector<std::shared_ptr<Waiter>> woken;
  for (auto it = first; it != last; ++it) woken.push_back(it->second);
  waiters_.erase(first, last);
  for (const auto& waiter : woken) {
    waiter->timer->cancel();
    waiter->completer.complete(render);
  }
}

bool ImageUtils::hasRemoteImage(int64_t ref) { return current().renders_.count(ref) != 0; }

tk::Future<std::optional<std::vector<uint8_t>>> ImageUtils::encodeRemoteImagePng(int64_t ref) {
  ImageUtils& self = current();
  std::shared_ptr<RemoteRender> render;
  if (const auto it = self.renders_.find(ref); it != self.renders_.end()) {
    render = it->second;
  } else {
    auto waiter = std::make_shared<Waiter>();
    // The waiter owns the timer, so a strong pointer in the timer's callback would make the two
    // keep each other alive.
    std::weak_ptr<Waiter> weak = waiter;
    waiter->timer = tk::Loop::current().startTimer(kPixelWait, [&self, ref, weak] {
      const auto waiter = weak.lock();
      if (!waiter) return;
      const auto [first, last] = self.waiters_.equal_range(ref);
      for (auto it = first; it != last; ++it) {
        // Several requests may wait for one reference; matching the pointer removes just the one
        // that timed out.
        if (it->second == waiter) {
          self.waiters_.erase(it);
          break;
        }
      }
      waiter->completer.complete(nullptr);
    });
    self.waiters_.emplace(ref, waiter);
    render = co_await waiter->completer.future();
  }
  if (!render) {
    tk::logLine("[Image] no render registered for remoteRef " + std::to_string(ref));
    co_return std::nullopt;
  }
  const tk::Image& raster = render->rasteriseSync();
  co_return tk::encodePng(raster.width(), raster.height(), raster.toRgba());
}

void ImageUtils::releaseRemoteImage(int64_t ref) {
  ImageUtils& self = current();
  const auto it = self.renders_.find(ref);
  if (it == self.renders_.end()) return;
  // Kept alive until a later turn: a paint in progress may still use it.
  tk::Loop::current().post([render = std::move(it->second)] { (void)render; });
  self.renders_.erase(it);
}

}  // namespace kestrel
