// One line of text fitted into the box its parent gives, as a Label's line
// is: the padding goes on the sides where the text would not fit inside
// it, text that overflows what is left by at most 40 % is scaled down
// instead of cut, longer text is laid out in what is left and clipped.
// Links and spinner fields hold their one line with it, so that a type
// scale taller than their bounds never cuts descenders or underlines.
#pragma once

#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

struct LineFitOptions {
  tk::EdgeInsets padding;
  // Where the line sits in the room left: -1 start, 0 centre, 1 end.
  double alignX = -1;
  double alignY = 0;
  bool operator==(const LineFitOptions&) const = default;
};

// A box whose one child may be drawn scaled down from its offset: painting,
// hit tests and transforms see the child where it shows.
class RenderScaledChild : public tk::RenderProxyBox {
 public:
  static constexpr double kMaxOverflow = 1.4;
  double scale() const { return scale_; }

 protected:
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override;
  void applyPaintTransform(const tk::RenderObject& child, tk::Matrix& transform) const override;
  tk::Matrix childTransform() const;
  // The child at its offset and scale.
  void paintScaledChild(tk::PaintingContext& context, tk::Offset offset);

  double scale_ = 1;
};

class RenderLineFit final : public RenderScaledChild {
 public:
  explicit RenderLineFit(LineFitOptions options) : options_(options) {}
  void set(const LineFitOptions& options);

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  void paint(tk::PaintingContext& context, tk::Offset offset) override;

 private:
  LineFitOptions options_;
};

class LineFit final : public tk::SingleChildRenderObjectWidget {
 public:
  LineFit(LineFitOptions options, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), options_(options) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderLineFit>(options_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderLineFit&>(renderObject).set(options_);
  }

 private:
  LineFitOptions options_;
};

}  // namespace kestrel
