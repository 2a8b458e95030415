/*
 * Sizes and paints two kinds of picture leaf, rasters and SVG documents, on one shared render
 * base. The widgets copy their fields into the render objects, whose setters mark layout or paint
 * dirty when a value differs. Layout asks fittedBoxSize for the box, from the requested sides and
 * the natural size; painting then asks containRect where the picture goes inside it. Rasters have
 * a quick path for unscaled, unfiltered images, while SVG documents draw through the filter layer.
 */
#include "kestrel/src/images/image_widgets.h"

#include <algorithm>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image_blit.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"

namespace kestrel {

tk::Size fittedBoxSize(const tk::BoxConstraints& constraints, std::optional<tk::Size> natural,
                       std::optional<double> width, std::optional<double> height) {
  const tk::Size n = natural.value_or(tk::Size{0, 0});
  double w = width.value_or(-1), h = height.value_or(-1);
  // A missing side is held as -1, so a negative request counts as missing too. With neither side
  // given the natural size is used, or 0 x 0 when that is unknown.
  if (w < 0 && h < 0) {
    w = n.width;
    h = n.height;
  } else if (w < 0) {
    // One given side sets the other by the aspect: a height of 32 for a 16 x 8 image gives a width
    // of 32 * 16 / 8 = 64. Without a natural height there is no ratio, and the width copies the
    // height.
    w = n.height > 0 ? h * n.width / n.height : h;
  } else if (h < 0) {
    h = n.width > 0 ? w * n.height / n.width : w;
  }
  // Clamping comes last and may break the aspect; containRect makes up for that when painting.
  return constraints.constrain(tk::Size{w, h});
}

tk::Rect containRect(tk::Size box, tk::Size natural) {
  // An empty natural size takes the whole box, which also keeps the divisions below away from
  // zero.
  if (natural.width <= 0 || natural.height <= 0) return tk::Rect::fromLTWH(0, 0, box.width, box.height);
  // The smaller ratio wins so that both sides fit: a 16 x 16 image in a 40 x 20 box scales by
  // min(2.5, 1.25) = 1.25 to 20 x 20, placed at left 10 and top 0.
  const double scale = std::min(box.width / natural.width, box.height / natural.height);
  const double w = natural.width * scale, h = natural.height * scale;
  return tk::Rect::fromLTWH((box.width - w) / 2, (box.height - h) / 2, w, h);
}

namespace {

// The shared part of the two leaves: a requested size, a filter, and a
// natural size to fit.
class RenderFittedLeaf : public tk::RenderBox {
 public:
  void set(std::optional<double> width, std::optional<double> height, std::optional<tk::ColorFilter> filter) {
    if (width != width_ || height != height_) markNeedsLayout();
    if (filter != filter_) markNeedsPaint();
    width_ = width;
    height_ = height;
    filter_ = filter;
  }
  std::size_t maxChildren() const override { return 0; }

 protected:
  virtual std::optional<tk::Size> natural() const = 0;
  void performLayout() override { setSize(computeDryLayout(constraints())); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    return fittedBoxSize(c, natural(), width_, height_);
  }
  double computeMinIntrinsicWidth(double h) override { return computeMaxIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) override {
    // The cross extent enters as a bound for the final clamp, not as a requested height, so the
    // width is not rescaled by the aspect.
    return fittedBoxSize(tk::BoxConstraints{0, tk::kInfinity, 0, h}, natural(), width_, height_).width;
  }
  double computeMinIntrinsicHeight(double w) override { return computeMaxIntrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) override {
    return fittedBoxSize(tk::BoxConstraints{0, w, 0, tk::kInfinity}, natural(), width_, height_).height;
  }
  // Runs the drawing in a layer that the filter recolours, when there is one.
  template <class Draw>
  void filtered(tk::Canvas& canvas, const tk::Rect& bounds, Draw draw) {
    if (!filter_) {
      draw(canvas);
      return;
    }
    tk::Paint layer;
    layer.colorFilter = filter_;
    // The filter acts when restore() puts the finished layer down, so draw has to leave the save
    // stack as it found it.
    canvas.saveLayer(bounds, layer);
    draw(canvas);
    canvas.restore();
  }

  std::optional<double> width_, height_;
  std::optional<tk::ColorFilter> filter_;
};

class RenderRawImage final : public RenderFittedLeaf {
 public:
  void setImage(tk::Image image) {
    // Images are compared by their surface, so another handle to the same one costs neither layout
    // nor paint.
    if (image.raw() == image_.raw()) return;
    const bool resized = image.width() != image_.width() || image.height() != image_.height();
    image_ = std::move(image);
    if (resized) markNeedsLayout();
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (!image_ || size().width <= 0 || size().height <= 0) return;
    const tk::Size n{static_cast<double>(image_.width()), static_cast<double>(image_.height())};
    const tk::Rect dst = containRect(size(), n).shift(offset);
    tk::Canvas& canvas = context.canvas();
    if (!filter_ && dst.width() == n.width && dst.height() == n.height && !canvas.drawsNothing()) {
      // Unscaled (as icons nearly always are): straight into the pixels on
      // whole pixels, else Cairo's plain surface source painted, which
      // covers exactly the image (no extend) and takes pixman's fast path,
      // where a filled rectangle of a pattern does not.
      if (tk::blitImage(canvas, image_, dst.topLeft())) return;
      cairo_t* cr = canvas.raw();
      cairo_set_source_surface(cr, image_.raw(), dst.left, dst.top);
      cairo_paint(cr);
      return;
    }
    tk::Paint paint;
    paint.filterQuality = tk::FilterQuality::medium;
    paint.colorFilter = filter_;
    canvas.drawImageRect(image_, tk::Rect::fromLTWH(0, 0, n.width, n.height), dst, paint);
  }

 protected:
  std::optional<tk::Size> natural() const override {
    if (!image_) return std::nullopt;
    return tk::Size{static_cast<double>(image_.width()), static_cast<double>(image_.height())};
  }

 private:
  tk::Image image_;
};

class RenderSvg final : public RenderFittedLeaf {
 public:
  void setDocument(std::shared_ptr<const SvgDocument> document) {
    if (document == document_) return;
    document_ = std::move(document);
    markNeedsLayout();
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (!document_ || size().width <= 0 || size().height <= 0) return;
    const tk::Rect box = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    // A document without an intrinsic size is given the whole box.
    const tk::Rect dst = containRect(size(), natural().value_or(size())).shift(offset);
    tk::Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipRect(box);
    filtered(canvas, box, [&](tk::Canvas& c) { document_->render(c.raw(), dst); });
    canvas.restore();
  }

 protected:
  std::optional<tk::Size> natural() const override { return document_ ? document_->intrinsicSize() : std::nullopt; }

 private:
  std::shared_ptr<const SvgDocument> document_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> RawImageBox::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderRawImage>();
  updateRenderObject(context, *box);
  return box;
}

// createRenderObject goes through here as well, so a new box and a reused one are filled the same
// way.
void RawImageBox::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderRawImage&>(renderObject);
  box.set(width_, height_, filter_);
  box.setImage(image_);
}

std::unique_ptr<tk::RenderObject> SvgBox::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderSvg>();
  updateRenderObject(context, *box);
  return box;
}

void SvgBox::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderSvg&>(renderObject);
  box.set(width_, height_, filter_);
  box.setDocument(document_);
}

}  // namespace kestrel
