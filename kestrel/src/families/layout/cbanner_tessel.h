// The SWT CBanner: a composite whose children the host lays out. The
// renderer draws only what the host computed, over the ground and under the
// children: the line along the bottom edge and the curve between the
// banner's left and right parts, softened by a copy on either side and
// faded in along the bottom row before the curve starts.
//
// Both lines take the Composite theme's border colour over the banner's
// ground; the default themes' border is transparent, so there they are not
// seen.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel {

class CBannerPainter final : public tk::CustomPainter {
 public:
  // curve: x0, y0, x1, y1 ... in the banner's coordinates; bottomLine: the
  // line's y, below 0 for none.
  CBannerPainter(std::optional<std::vector<std::int64_t>> curve, std::int64_t bottomLine, tk::Color lineColor,
                 tk::Color backgroundColor)
      : curve_(std::move(curve)), bottomLine_(bottomLine), lineColor_(lineColor), backgroundColor_(backgroundColor) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;

  // Each channel of the line colour three quarters of the way towards the
  // background's, opaque.
  static tk::Color softColor(tk::Color line, tk::Color background);

 private:
  std::optional<std::vector<std::int64_t>> curve_;
  std::int64_t bottomLine_;
  tk::Color lineColor_;
  tk::Color backgroundColor_;
};

class CBannerImpl : public CompositeImplOf<CBannerSwt, VCBanner> {
 public:
  tk::WidgetPtr paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color> groundColor) override;
};

}  // namespace kestrel
