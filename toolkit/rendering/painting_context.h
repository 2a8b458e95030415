// PaintingContext: where render objects paint. It records drawing into
// picture layers appended to the current container layer, starts a new
// picture after each child layer, and paints child repaint boundaries into
// their own kept layers (only when they are dirty).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "toolkit/painting/picture.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

class PaintingContext;

// What an effect paints inside it, borrowed for the length of the call:
// passing a lambda builds no std::function (a clip or an opacity is pushed
// per control on every paint).
class PainterRef {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, PainterRef>>>
  PainterRef(F&& painter)  // implicit: lambdas pass as they are
      : painter_(const_cast<void*>(static_cast<const void*>(std::addressof(painter)))),
        call_([](void* p, PaintingContext& context, Offset offset) {
          (*static_cast<std::remove_reference_t<F>*>(p))(context, offset);
        }) {}
  void operator()(PaintingContext& context, Offset offset) const { call_(painter_, context, offset); }

 private:
  void* painter_;
  void (*call_)(void*, PaintingContext&, Offset);
};

class PaintingContext {
 public:
  using Painter = PainterRef;

  // Drawing is kept within `estimatedBounds` (a repaint boundary's own box):
  // what a boundary's subtree paints outside its box is not kept. With a
  // raster scale it is drawn straight into device pixels at that scale,
  // otherwise it is recorded.
  PaintingContext(ContainerLayer& container, const Rect& estimatedBounds, double rasterScale = 0);
  ~PaintingContext();
  PaintingContext(const PaintingContext&) = delete;
  PaintingContext& operator=(const PaintingContext&) = delete;

  // The canvas of the current picture; starts one when needed.
  Canvas& canvas();
  void paintChild(RenderObject& child, Offset offset);
  // Ends the current picture (if any) and appends it as a layer.
  void stopRecording();
  void addLayer(LayerPtr layer);
  // Paints `painter` into `layer`, appended to the current container.
  void pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset);

  // The effects below make a layer when the subtree needs compositing
  // (has repaint boundaries inside) and draw on the canvas otherwise.
  void pushOpacity(bool needsCompositing, Offset offset, int alpha, const Painter& painter);
  void pushClipRect(bool needsCompositing, Offset offset, const Rect& clip, const Painter& painter,
                    Clip behavior = Clip::hardEdge);
  void pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip, const Painter& painter,
                     Clip behavior = Clip::antiAlias);
  void pushTransform(bool needsCompositing, Offset offset, const Matrix& transform, const Painter& painter);
  void pushColorFilter(bool needsCompositing, Offset offset, const ColorFilter& filter, const Painter& painter);

  // Always a layer: its drawing, kept within `bounds`, is blended by `mode`
  // onto everything painted beneath it, whichever layers that lies in.
  void pushBlendMode(Offset offset, BlendMode mode, const Rect& bounds, const Painter& painter);

  // Paints a repaint boundary into its kept layer and reports the area it
  // changed to its pipeline owner.
  static void repaintCompositedChild(RenderObject& boundary);

  // Paints child repaint boundaries in place, leaving their kept layers
  // alone (captures at another scale than the view's).
  void setPaintBoundariesInline(bool inlineBoundaries) { inlineBoundaries_ = inlineBoundaries; }

 private:
  // A spare raster of that size, its old pixels still in it (stale), or a
  // new, clear one.
  Surface takeRaster(int width, int height, bool& stale);
  void appendInkRaster(Picture picture);
  void pushLayerWithin(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset,
                       const Rect& estimate);
  bool inlineBoundaries_ = false;
  bool recordThenRaster_ = false;
  ContainerLayer& container_;
  // Rasters of the layers this painting replaces, reused when the sizes
  // match, so a repaint neither allocates nor faults in fresh pages.
  std::vector<Surface> spareRasters_;
  Rect estimatedBounds_;
  double rasterScale_;
  std::optional<PictureRecorder> recorder_;
  Surface raster_;
  std::unique_ptr<Canvas> rasterCanvas_;
  Canvas* canvas_ = nullptr;
};

// Renders a repaint boundary's layer (painting it first when dirty) into a
// new image of its size times `pixelRatio`.
Image captureImage(RenderBox& boundary, double pixelRatio);

// One line per render object, depth first, for test channels and logs.
struct RenderNodeInfo {
  std::string type;
  int depth = 0;
  Size size;
  Offset offset;  // in the root's coordinates (top-left corner)
};
std::vector<RenderNodeInfo> describeRenderTree(const RenderObject& root);

}  // namespace tk
