// The pixels of a GC scene on screen. SceneRaster keeps the scene drawn at
// device scale and, after a damage commit, repaints only the damaged area
// (its ground, then the shapes that reach into it); GcScene is the box of
// the GC widget that shows it as its own layer, so the rest of the canvas
// is neither repainted nor copied.
//
//   tk::make<GcScene>(drawer, generation, background, preferredSize)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/gc/gc_paint_cycle.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class GCDrawer;

class SceneRaster {
 public:
  // Brings the raster up to date with the scene and returns it. A changed
  // size, scale or ground repaints everything, as does damage.all.
  const tk::Surface& update(const ShapeList& shapes, const RetainedScene::Damage& damage, tk::Color ground,
                            tk::Size size, double scale);
  const tk::Surface& raster() const { return raster_; }
  std::int64_t fullRepaints() const { return fullRepaints_; }
  std::int64_t partialRepaints() const { return partialRepaints_; }

  // Paints the shapes over the ground; only those that may reach into the
  // clip when one is given.
  static void paintScene(tk::Canvas& canvas, const ShapeList& shapes, tk::Color ground,
                         const std::optional<tk::Rect>& clip, double deviceScale);

 private:
  tk::Surface raster_;
  tk::Size size_;
  double scale_ = 0;
  tk::Color ground_ = 0;
  std::int64_t fullRepaints_ = 0, partialRepaints_ = 0;
};

class GcScene final : public tk::LeafRenderObjectWidget {
 public:
  // Paints the drawer's retained scene as it stands at paint time, or the
  // fixed shapes when the drawer holds none; a new generation repaints.
  GcScene(std::weak_ptr<GCDrawer> drawer, std::uint64_t generation, std::shared_ptr<const ShapeList> fixed,
          tk::Color background, tk::Size preferred)
      : drawer_(std::move(drawer)),
        generation_(generation),
        fixed_(std::move(fixed)),
        background_(background),
        preferred_(preferred) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::weak_ptr<GCDrawer> drawer_;
  std::uint64_t generation_;
  std::shared_ptr<const ShapeList> fixed_;
  tk::Color background_;
  tk::Size preferred_;
};

// The raster behind a GcScene's box (null for another render object).
const SceneRaster* sceneRasterOf(const tk::RenderObject& renderObject);

}  // namespace kestrel
