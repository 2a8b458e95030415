// The leaf elements that show decoded images: a raster (RawImageBox) and an
// SVG document (SvgBox), each scaled to fit inside its box, centred, not
// repeated, optionally recoloured (every drawn pixel takes the tint and
// keeps its coverage); and the glyph of an icon font (IconGlyphBox).
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/images/image_decode.h"
#include "toolkit/painting/color_filter.h"
#include "toolkit/painting/image.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The box of an image of natural size `natural` with the requested width
// and height (either may be absent; the other then follows the aspect).
tk::Size fittedBoxSize(const tk::BoxConstraints& constraints, std::optional<tk::Size> natural,
                       std::optional<double> width, std::optional<double> height);
// Where an image of that natural size goes inside a box (contain, centred).
tk::Rect containRect(tk::Size box, tk::Size natural);

class RawImageBox final : public tk::LeafRenderObjectWidget {
 public:
  RawImageBox(tk::Image image, std::optional<double> width, std::optional<double> height,
              std::optional<tk::ColorFilter> filter = std::nullopt, tk::KeyPtr key = nullptr)
      : LeafRenderObjectWidget(std::move(key)),
        image_(std::move(image)),
        width_(width),
        height_(height),
        filter_(filter) {}
  const tk::Image& image() const { return image_; }
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  tk::Image image_;
  std::optional<double> width_, height_;
  std::optional<tk::ColorFilter> filter_;
};

class SvgBox final : public tk::LeafRenderObjectWidget {
 public:
  SvgBox(std::shared_ptr<const SvgDocument> document, std::optional<double> width, std::optional<double> height,
         std::optional<tk::ColorFilter> filter = std::nullopt, tk::KeyPtr key = nullptr)
      : LeafRenderObjectWidget(std::move(key)),
        document_(std::move(document)),
        width_(width),
        height_(height),
        filter_(filter) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::shared_ptr<const SvgDocument> document_;
  std::optional<double> width_, height_;
  std::optional<tk::ColorFilter> filter_;
};

}  // namespace kestrel
