/*
 * Clips painting and hit testing of a child to a set of rectangles. rectsOf turns the host's flat
 * number list into bands, the widget carries them, and the render object tests and paints with
 * them. An absent region leaves the child unwrapped, while a region whose list is absent or yields
 * no area gives an empty set, and the child is then neither painted nor hit.
 */
#include "kestrel/src/controls/region_clip.h"

#include <algorithm>
#include <utility>

#include "toolkit/painting/path.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel {

namespace {

class RenderRegionClip final : public tk::RenderProxyBox {
 public:
  explicit RenderRegionClip(std::vector<tk::Rect> rects) : rects_(std::move(rects)) {}
  void setRects(std::vector<tk::Rect> rects) {
    if (rects == rects_) return;
    rects_ = std::move(rects);
    markNeedsPaint();
  }

  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    const bool inside =
        std::any_of(rects_.begin(), rects_.end(), [&](const tk::Rect& r) { return r.contains(position); });
    return inside && RenderProxyBox::hitTest(result, position);
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr || rects_.empty()) return;
    const auto paintChild = [c](tk::PaintingContext& inner, tk::Offset at) { inner.paintChild(*c, at + c->offset()); };
    if (needsCompositing()) {
      // Layers take rectangular clips only: the child once per rectangle.
      for (const tk::Rect& r : rects_) context.pushClipRect(true, offset, r, paintChild);
      return;
    }
    tk::Path path;
    // The path is in canvas coordinates, so each rectangle is shifted here; pushClipRect above
    // takes it unshifted beside the offset.
    for (const tk::Rect& r : rects_) path.addRect(r.shift(offset));
    tk::Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipPath(path, false);
    paintChild(context, offset);
    context.canvas().restore();
  }

 private:
  std::vector<tk::Rect> rects_;
};

}  // namespace

bool RegionClip::contains(const VRegion& region, tk::Offset point) {
  // The bands are built anew on each call, so testing many points against one region repeats the
  // sorting each time.
  const std::vector<tk::Rect> rects = rectsOf(region);
  return std::any_of(rects.begin(), rects.end(), [&](const tk::Rect& r) { return r.contains(point); });
}

std::vector<tk::Rect> RegionClip::rectsOf(const VRegion& region) {
  std::vector<tk::Rect> given;
  if (!region.rects) return given;
  const std::vector<int64_t>& v = *region.rects;
  for (std::size_t i = 0; i + 4 <= v.size(); i += 4) {
    const double w = static_cast<double>(std::max<int64_t>(0, v[i + 2]));
    const double h = static_cast<double>(std::max<int64_t>(0, v[i + 3]));
    if (w > 0 && h > 0)
      given.push_back(tk::Rect::fromLTWH(static_cast<double>(v[i]), static_cast<double>(v[i + 1]), w, h));
  }
  // Cut into bands that do not overlap, so that a layer clipped once per
  // rectangle is drawn once everywhere.
  std::vector<double> edges;
  for (const tk::Rect& r : given) {
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<tk::Rect> bands;
  // Each pair of neighbouring edges bounds one band. Rectangles 0,0,10,10 and 5,5,10,10 give edges
  // 0, 5, 10, 15 and so bands that span 0 to 10, 0 to 15 and 5 to 15 across.
  for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
    const double top = edges[b], bottom = edges[b + 1];
    std::vector<std::pair<double, double>> spans;
    for (const tk::Rect& r : given) {
      // As every top and bottom is an edge, a rectangle covers a band wholly or not at all.
      if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size();) {
      double left = spans[i].first, right = spans[i].second;
      // Sorted by left, spans that overlap or touch merge: 0 to 10 and 10 to 20 become 0 to 20,
      // while 12 to 20 would stay apart. The running maximum keeps a long span from being cut
      // short by a smaller one inside it.
      for (++i; i < spans.size() && spans[i].first <= right; ++i) right = std::max(right, spans[i].second);
      bands.push_back(tk::Rect::fromLTRB(left, top, right, bottom));
    }
  }
  return bands;
}

tk::WidgetPtr RegionClip::maybe(const std::shared_ptr<VRegion>& region, tk::WidgetPtr child) {
  if (!region) return child;
  return tk::make<RegionClip>(rectsOf(*region), std::move(child));
}

std::unique_ptr<tk::RenderObject> RegionClip::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderRegionClip>(rects_);
}

void RegionClip::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderRegionClip&>(renderObject).setRects(rects_);
}

}  // namespace kestrel
