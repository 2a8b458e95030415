// copyArea on a retained drawer. Copying into an Image (op 136) paints the
// GC's scene off screen (over the control's pixels, captured through its
// repaint boundary, or the base of a GC on an image), cuts out the image's
// area at (x, y) and answers exactly once on "copyAreaImageintintResponse"
// (137) with PNG bytes, or an empty body when the image is empty or the
// copy fails. Sizes the host gives are capped before anything is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/gen/models_fwd.h"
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

// Answers op 136; the future ends after the answer went out.
tk::Future<void> copyAreaIntoImage(std::shared_ptr<GCDrawer> drawer, std::shared_ptr<VImage> image, std::int64_t x,
                                   std::int64_t y);

}  // namespace kestrel
