// Layers: the retained result of painting, composited into a view's surface.
//
// PictureLayer holds drawing as a raster surface at the device scale (drawn
// straight into it, or recorded and rasterised on first use), so that
// compositing a frame blits what did not change.
// Container layers group children under an offset, opacity, clip, colour
// filter, transform or blend mode. Each repaint boundary owns one OffsetLayer that it
// keeps between frames; repainting the boundary replaces only its children.
// A container keeps the bounds of its subtree until a child is added or
// removed or a layer below it changes its bounds, so compositing passes
// over a subtree outside the damage without walking it.
// A boundary's layer whose subtree stays the same for a few composites
// keeps it composited as one image (e.g. a window of many controls under a
// moving dialog), dropped as soon as anything below it changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color_filter.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/picture.h"

namespace tk {

class ContainerLayer;

class Layer {
 public:
  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer() = default;
  // Draws the layer into the canvas in the canvas's current user space.
  virtual void composite(Canvas& canvas) = 0;
  // Bounds of what the layer draws, in its parent's coordinates (none when
  // it draws nothing).
  virtual std::optional<Rect> bounds() const = 0;
  // The container now holding this layer (the newest, while it sits in
  // two); null when none. Layer links walk up through it.
  ContainerLayer* parentLayer() const { return parents_.empty() ? nullptr : parents_.back(); }
  // This layer as a container, null for one that is not: cheaper than a
  // cast on walks over every child of a wide container.
  virtual ContainerLayer* asContainer() { return nullptr; }

 protected:
  // Drops the bounds the containers holding this layer keep, and the
  // images of it they keep.
  void boundsChanged();

 private:
  friend class ContainerLayer;
  // The containers holding this layer (one, usually; a boundary's layer
  // may briefly sit in an old parent and a new one).
  std::vector<ContainerLayer*> parents_;
};
using LayerPtr = std::shared_ptr<Layer>;

class PictureLayer final : public Layer {
 public:
  // Larger drawings (e.g. long scrolled content) keep pixels only of the
  // part the canvas's clip shows, with as much again on every side, drawn
  // again when a composite shows more than that window holds.
  static constexpr double kMaxRasterPixels = 4096.0 * 4096.0;
  static constexpr double kMaxRasterSide = 8192.0;
  // Whether a raster of this many device pixels is kept.
  static bool fitsRaster(double deviceWidth, double deviceHeight) {
    return deviceWidth <= kMaxRasterSide && deviceHeight <= kMaxRasterSide &&
           deviceWidth * deviceHeight <= kMaxRasterPixels;
  }

  // `cull` is the area the picture was recorded in.
  PictureLayer(Picture picture, const Rect& cull);
  // Pixels drawn directly for `area` at `scale` device pixels per unit,
  // with area's top left on a device pixel.
  PictureLayer(Surface raster, const Rect& area, double scale);
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override { return bounds_; }
  const Picture& picture() const { return picture_; }
  // The raster kept for blitting; empty until the first composite.
  const Surface& raster() const { return raster_; }
  // How many times this layer rasterised its picture.
  int rasterCount() const { return rasterCount_; }
  // Gives up the raster for reuse when nothing else holds it (the layer
  // draws nothing afterwards); an empty surface otherwise.
  Surface releaseRaster();
  // Whether compositing at `transform` copies the raster pixel for pixel,
  // and onto which device rectangle (x, y, width, height).
  std::optional<std::array<int, 4>> alignedDeviceRect(const Matrix& transform) const;
  // Composites an aligned raster with the source operator: its pixels
  // replace what is below (for a layer drawn first onto transparency).
  void compositeReplacing(Canvas& canvas);

 private:
  void compositeRaster(Canvas& canvas, const Matrix& transform);
  // The picture as pixels where the clip shows it (too large to keep whole).
  void compositeWindow(Canvas& canvas, double scale, double baseX, double baseY);
  void rasterise(int x0, int y0, int x1, int y1, double scale, double fracX, double fracY);
  Picture picture_;
  std::optional<Rect> bounds_;
  Surface raster_;
  double rasterScale_ = 0;
  double rasterFracX_ = 0, rasterFracY_ = 0;
  int rasterX_ = 0, rasterY_ = 0;  // device position of the raster relative to the origin's integer part
  bool windowed_ = false;          // the raster holds only a window of the picture
  int rasterCount_ = 0;
};

// Composites layers[first..] in order, skipping those outside the canvas's
// clip (a container's whole subtree with it).
void compositeLayers(Canvas& canvas, const std::vector<LayerPtr>& layers, std::size_t first = 0);

class ContainerLayer : public Layer {
 public:
  ContainerLayer() = default;
  ~ContainerLayer() override;
  void append(LayerPtr child);
  void removeAllChildren();
  const std::vector<LayerPtr>& children() const { return children_; }
  ContainerLayer* asContainer() override { return this; }
  void composite(Canvas& canvas) override { compositeChildren(canvas); }
  std::optional<Rect> bounds() const override { return childBounds(); }
  // transform := transform × the move from the children's coordinates to
  // this layer's parent's (what composite applies before its children).
  virtual void applyChildTransform(Matrix& /*transform*/) const {}

 protected:
  void compositeChildren(Canvas& canvas);
  // The union of the children's bounds, kept until something below changes.
  std::optional<Rect> childBounds() const;
  // Whether nothing below changed since the subtree was last watched.
  bool watched() const { return watched_; }
  // Reports every later change below to this container.
  void watchSubtree();
  // Something below changed: a kept image of the subtree is stale.
  virtual void dropImage() {}

 private:
  friend class Layer;
  void dropChildBounds();
  void contentChanged();
  std::vector<LayerPtr> children_;
  // While kept, every container below keeps its own too: dropping stops at
  // a container that holds none.
  mutable bool childBoundsKept_ = false;
  mutable std::optional<Rect> childBounds_;
  // Likewise, every container below a watched one is watched, so a change
  // climbs only as far as the first container that no longer is.
  bool watched_ = false;
};

class OffsetLayer : public ContainerLayer {
 public:
  // Composites of an unchanged subtree before it is kept as one image.
  static constexpr int kStableComposites = 2;

  explicit OffsetLayer(Offset offset = {}) : offset_(offset) {}
  Offset offset() const { return offset_; }
  void setOffset(Offset offset);
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;
  void applyChildTransform(Matrix& transform) const override {
    transform = transform.translated(offset_.dx, offset_.dy);
  }
  // A repaint boundary's own layer, kept between its repaints: only such
  // a layer keeps its subtree as one image.
  void setRetained() { retained_ = true; }
  // The image of the subtree, empty while none is kept.
  const Surface& image() const { return image_; }

 private:
  void dropImage() override;
  bool compositeImage(Canvas& canvas);
  bool makeImage(Canvas& canvas, const Matrix& device);
  Offset offset_;
  bool retained_ = false;
  // Composites since the subtree last changed; whether an image was found
  // not worth keeping (a single picture is blitted as it is).
  int stableComposites_ = 0;
  bool imageDeclined_ = false;
  Surface image_;
  double imageScale_ = 0;
  int imageX_ = 0, imageY_ = 0;  // device position of the image relative to the layer's origin
};

class OpacityLayer final : public ContainerLayer {
 public:
  OpacityLayer(int alpha, Offset offset) : alpha_(alpha), offset_(offset) {}
  int alpha() const { return alpha_; }
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;
  void applyChildTransform(Matrix& transform) const override {
    transform = transform.translated(offset_.dx, offset_.dy);
  }

 private:
  int alpha_;
  Offset offset_;
};

enum class Clip { none, hardEdge, antiAlias };

class ClipRectLayer final : public ContainerLayer {
 public:
  ClipRectLayer(Rect clip, Clip behavior) : clip_(clip), behavior_(behavior) {}
  Clip behavior() const { return behavior_; }
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;

 private:
  Rect clip_;
  Clip behavior_;
};

class ClipRRectLayer final : public ContainerLayer {
 public:
  ClipRRectLayer(RRect clip, Clip behavior) : clip_(clip), behavior_(behavior) {}
  Clip behavior() const { return behavior_; }
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;

 private:
  RRect clip_;
  Clip behavior_;
};

class ColorFilterLayer final : public ContainerLayer {
 public:
  explicit ColorFilterLayer(ColorFilter filter) : filter_(filter) {}
  void composite(Canvas& canvas) override;

 private:
  ColorFilter filter_;
};

// Its children are grouped and the group is blended onto what was already
// composited beneath it (the parent's earlier layers), e.g. a difference
// that inverts the drawing under it.
class BlendLayer final : public ContainerLayer {
 public:
  explicit BlendLayer(BlendMode mode) : mode_(mode) {}
  BlendMode mode() const { return mode_; }
  void composite(Canvas& canvas) override;

 private:
  BlendMode mode_;
};

// Its children are grouped, then `shader` is drawn over `maskRect` into the
// group with `mode` (dstIn keeps the children where the shader is opaque).
// Draws `shader` (given in the coordinates of maskRect's top left) over
// `maskRect` with `mode`.
void drawShaderMask(Canvas& canvas, const Shader& shader, const Rect& maskRect, BlendMode mode);

class ShaderMaskLayer final : public ContainerLayer {
 public:
  ShaderMaskLayer(Shader shader, Rect maskRect, BlendMode mode)
      : shader_(std::move(shader)), maskRect_(maskRect), mode_(mode) {}
  void composite(Canvas& canvas) override;

 private:
  Shader shader_;
  Rect maskRect_;
  BlendMode mode_;
};

class TransformLayer final : public ContainerLayer {
 public:
  explicit TransformLayer(Matrix transform) : transform_(transform) {}
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;
  void applyChildTransform(Matrix& transform) const override { transform = transform * transform_; }

 private:
  Matrix transform_;
};

}  // namespace tk
