// GCs on images: the drawer of a GC that the host made on an Image. There
// is no control to show it: "imageInit" gives the image under the drawing,
// each "gcDispose" records the cycle over that base into a picture, which
// becomes the image's remote render when the host names one, and goes back
// as PNG on "imageResult" (184) when asked; "renderSnapshot" answers the
// drawing so far on "imageSnapshotResult" (187). Every request that wants
// pixels gets exactly one answer: an empty body when there is nothing to
// send (a failed set-up, an encoding that gives nothing, a cycle overtaken
// by a later one), with a log line.
//
//   auto drawer = GCDrawer::standalone(model, onDisposed);  // installs these
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/foundation/future.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/picture.h"

namespace kestrel {

class GCDrawer;

// What lies under the drawing of a GC on an image.
struct ImageGcBase {
  // Host-given sizes beyond these are cut down before anything is made.
  static constexpr std::int64_t kMaxSide = 8192;
  static constexpr std::int64_t kMaxPixels = std::int64_t{4096} * 4096;
  // Pictures nest over their base at most this deep; deeper is flattened.
  static constexpr int kMaxDepth = 7;

  std::optional<tk::Image> baseImage;
  std::optional<tk::Picture> basePicture;
  int baseDepth = 0;
  std::int64_t width = 0, height = 0;
  // The latest set-up; renders wait for it.
  std::optional<tk::Future<void>> imageInit;
  std::int64_t disposeCount = 0;

  // The base picture, else the base image at the origin, else opaque white.
  void drawBase(tk::Canvas& canvas, double width, double height) const;
};

// The size confined to the limits (each side, then the area by height).
std::pair<std::int64_t, std::int64_t> cappedImageSize(std::int64_t width, std::int64_t height);

// Installs the image handlers on a standalone drawer.
void installImageGc(GCDrawer& drawer);

}  // namespace kestrel
