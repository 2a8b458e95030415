// Implicit animations that cost no rebuilds: the render object follows the
// animation itself and only repaints on its ticks.
#pragma once

#include <memory>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// A decorated box that slides horizontally to `left`; it fills the space its
// parent gives it and paints the decoration `width` wide at the animated left.
class SlidingBox final : public tk::StatefulWidget {
 public:
  SlidingBox(double left, double width, tk::BoxDecoration decoration, tk::Curve curve, tk::Micros duration,
             tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        left_(left),
        width_(width),
        decoration_(std::move(decoration)),
        curve_(std::move(curve)),
        duration_(duration) {}
  std::unique_ptr<tk::State> createState() const override;

  double left() const { return left_; }
  double width() const { return width_; }
  const tk::BoxDecoration& decoration() const { return decoration_; }
  const tk::Curve& curve() const { return curve_; }
  tk::Micros duration() const { return duration_; }

 private:
  double left_;
  double width_;
  tk::BoxDecoration decoration_;
  tk::Curve curve_;
  tk::Micros duration_;
};

}  // namespace kestrel
