// The SWT ViewForm: a composite whose children the host lays out. The
// renderer draws only what the host computed, over the ground and under the
// children: the one-pixel border, the highlight ring just inside it (shown
// with the border only) and the separator line across the form.
//
// The lines take the Composite theme's border colour, the ring its focused
// border colour, each over the form's ground.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel {

class ViewFormPainter final : public tk::CustomPainter {
 public:
  // highlight: the ring's width; separator: the line's y, below 0 for none.
  ViewFormPainter(bool borderVisible, std::int64_t highlight, std::int64_t separator, tk::Color lineColor,
                  tk::Color highlightColor)
      : borderVisible_(borderVisible),
        highlight_(highlight),
        separator_(separator),
        lineColor_(lineColor),
        highlightColor_(highlightColor) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;

 private:
  bool borderVisible_;
  std::int64_t highlight_;
  std::int64_t separator_;
  tk::Color lineColor_;
  tk::Color highlightColor_;
};

class ViewFormImpl : public CompositeImplOf<ViewFormSwt, VViewForm> {
 public:
  tk::WidgetPtr paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color> groundColor) override;
};

}  // namespace kestrel
