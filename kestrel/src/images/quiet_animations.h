// Implicit animations that cost no rebuilds: the render object follows the
// animation itself and only repaints on its ticks.
#pragma once

#include <memory>
#include <string>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/text_style.h"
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

// A container whose decoration animates towards each new one. When the two
// cannot differ in layout (the same kind of border, the same border
// widths), each tick only repaints the decorated box and nothing is built;
// otherwise every tick rebuilds, and the padding follows the border.
// Padding, size and constraints change at once, never animated; so does
// the underlay, a decoration painted under the animated one that takes
// hits as a decorated box around the container would.
class QuietAnimatedContainer final : public tk::StatefulWidget {
 public:
  struct Options {
    tk::WidgetPtr child;
    std::optional<tk::Color> color;  // a box decoration of the colour, without a decoration
    std::optional<tk::BoxDecoration> decoration;
    std::optional<tk::BoxDecoration> underlay;
    std::optional<tk::EdgeInsets> padding;
    std::optional<double> width, height;
    std::optional<tk::BoxConstraints> constraints;
    tk::Curve curve = tk::curves::linear;
  };
  QuietAnimatedContainer(tk::Micros duration, Options options, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), duration_(duration), options_(std::move(options)) {}
  std::unique_ptr<tk::State> createState() const override;

  tk::Micros duration() const { return duration_; }
  const Options& options() const { return options_; }
  // The decoration the container animates to.
  std::optional<tk::BoxDecoration> target() const;
  // The constraints the width and height tighten.
  std::optional<tk::BoxConstraints> effectiveConstraints() const;

 private:
  tk::Micros duration_;
  Options options_;
};

// A centred label whose text style animates; the laid-out text follows each
// step itself and the label element is never built again for it. A new
// text replaces the label.
class AnimatedStyledText final : public tk::StatefulWidget {
 public:
  AnimatedStyledText(std::u16string text, tk::TextStyle style, tk::Curve curve, tk::Micros duration,
                     tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        text(std::move(text)),
        style(std::move(style)),
        curve(std::move(curve)),
        duration(duration) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::u16string text;
  const tk::TextStyle style;
  const tk::Curve curve;
  const tk::Micros duration;
};

// A three-quarter ring of the colour that turns once a second, filling its
// box (as large as its parent allows, else its own extent); each step only
// repaints the ring.
class SpinningArc final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kTurn = 1'000'000;
  SpinningArc(tk::Color color, double stroke, double extent, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), color(color), stroke(stroke), extent(extent) {}
  std::unique_ptr<tk::State> createState() const override;

  const tk::Color color;
  const double stroke;
  const double extent;
};

// The decoration between two, t in 0..1: colours, borders, radii and
// shadows move; what cannot move (gradients, a changed shadow count) jumps
// at the end.
tk::BoxDecoration lerpDecoration(const tk::BoxDecoration& a, const tk::BoxDecoration& b, double t);
// Whether an animation between the two only changes paint.
bool keepsLayout(const std::optional<tk::BoxDecoration>& a, const std::optional<tk::BoxDecoration>& b);

}  // namespace kestrel
