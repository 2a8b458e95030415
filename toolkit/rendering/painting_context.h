// PaintingContext: where render objects paint. It records drawing into
// picture layers appended to the current container layer, starts a new
// picture after each child layer, and paints child repaint boundaries into
// their own kept layers (only when they are dirty).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/painting/picture.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

class PaintingContext {
 public:
  using Painter = std::function<void(PaintingContext&, Offset)>;

  // Drawing is recorded within `estimatedBounds` (a repaint boundary's own
  // box): what a boundary's subtree paints outside its box is not kept.
  PaintingContext(ContainerLayer& container, const Rect& estimatedBounds);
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

  // Paints a repaint boundary into its kept layer and reports the area it
  // changed to its pipeline owner.
  static void repaintCompositedChild(RenderObject& boundary);

 private:
  ContainerLayer& container_;
  Rect estimatedBounds_;
  std::optional<PictureRecorder> recorder_;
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
