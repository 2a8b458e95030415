// Remote renders: pictures that a GC drew on a host image, kept under the
// image's remote reference until the host releases it. GC drawing registers
// them; the host asks for their pixels ("Image/requestPixels") and releases
// them ("Image/releaseRemoteRef").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/foundation/future.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/picture.h"

namespace kestrel {

class RemoteRender {
 public:
  RemoteRender(tk::Picture picture, int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // The raster of the picture, made at most once.
  const tk::Image& rasteriseSync();

 private:
  tk::Picture picture_;
  int width_;
  int height_;
  std::optional<tk::Image> raster_;
};

class ImageUtils {
 public:
  static constexpr tk::Micros kPixelWait = 20'000'000;

  static ImageUtils& current();

  void registerRemoteImage(int64_t ref, std::shared_ptr<RemoteRender> render);
  static bool hasRemoteImage(int64_t ref);
  // The PNG bytes of the render, waiting up to 20 s for it to be registered;
  // none (with a log line) when it never is.
  static tk::Future<std::optional<std::vector<uint8_t>>> encodeRemoteImagePng(int64_t ref);
  // Removes the render now and lets it go in a later turn.
  static void releaseRemoteImage(int64_t ref);

 private:
  struct Waiter {
    tk::Completer<std::shared_ptr<RemoteRender>> completer;
    tk::TimerHandle timer;
  };
  std::unordered_map<int64_t, std::shared_ptr<RemoteRender>> renders_;
  std::unordered_multimap<int64_t, std::shared_ptr<Waiter>> waiters_;
};

}  // namespace kestrel
