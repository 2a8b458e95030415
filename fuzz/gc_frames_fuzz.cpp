// GC frames through the retained drawer: a drawer of GC 5 takes the input
// as one frame, commits it and paints it on a small surface, so that the
// decoders, the shape builders and the painters all see what a host sends.
#include <exception>

#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/models/models.h"
#include "toolkit/painting/canvas.h"

namespace kestrel::fuzz {

void gcFrames(Input input) {
  auto model = std::make_shared<VGC>();
  model->id = 5;
  auto drawer = GCDrawer::embedded(model);
  try {
    GcWireReader reader(input);
    drawer->applyFrame(reader);
  } catch (const std::exception&) {
    // A reading error ends the frame; what it applied stays.
  }
  drawer->commit();
  tk::Canvas canvas(tk::Surface::make(64, 48));
  ScenePainter painter(tk::colors::white, drawer->committed(), 1.0);
  painter.paint(canvas, {64, 48});
  drawer->dispose();
}

}  // namespace kestrel::fuzz
