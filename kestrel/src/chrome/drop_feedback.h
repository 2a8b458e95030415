// The drop zones of a view drag in progress, which the host shows as a
// shell of presentation kind 12 whose region lists them: a passive overlay
// in the shell's coordinates that paints each zone as a tinted box, or a
// thin one as an insertion line (left out while the view rails show their
// own drop slot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The region comes from the host unbounded and merging is quadratic in it:
// rectangles past this many are dropped.
inline constexpr std::size_t kMaxDropZones = 1024;

// rects: the region's rectangles as (x, y, width, height) groups; size: the
// shell's bounds size.
tk::WidgetPtr DropFeedback(std::vector<int64_t> rects, tk::Size size);

// The merged drop zones of a region: touching or overlapping zones (less
// than 1 apart) become one, and zones no larger than 6 on either side go.
std::vector<tk::Rect> dropFeedbackBoxes(const std::vector<int64_t>& rects);

// Paints the zones: a box thicker than 6 as a tinted rounded rectangle
// with a border, a thinner one as a solid line while lines are shown.
class DropFeedbackPainter final : public tk::CustomPainter {
 public:
  static constexpr double kStrokeWidth = 2;

  DropFeedbackPainter(std::vector<tk::Rect> boxes, tk::Color fill, tk::Color stroke, bool linesShown)
      : boxes_(std::move(boxes)), fill_(fill), stroke_(stroke), linesShown_(linesShown) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;
  bool hitTest(tk::Offset) const override { return false; }

 private:
  std::vector<tk::Rect> boxes_;
  tk::Color fill_;
  tk::Color stroke_;
  bool linesShown_;
};

}  // namespace kestrel
