// The hover zoom of table cells: the cell under the mouse shows an enlarged
// copy of its content, drawn in an overlay entry that follows the cell's
// layer link, so that showing and hiding it repaints neither the table nor
// the cell's neighbours.
//
// The zoom is off with the host's disable_hover_zoom. It does not start
// while a mouse button is held; leaving the cell takes the copy away. The
// copy grows from the cell's size to the theme's scale (1.25) over the
// theme's duration (70 ms), eased out, about the cell's alignment; it never
// takes input and is clipped to what the enclosing scroll views leave in
// sight. While the copy shows, the cell itself paints nothing.
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/controls/small_render.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel {

struct HoverZoomLook {
  bool enabled = true;
  double scale = 1.25;
  tk::Micros duration = 70'000;
  bool operator==(const HoverZoomLook&) const = default;
};

class CellHoverZoom final : public tk::StatefulWidget {
 public:
  CellHoverZoom(HoverZoomLook look, tk::Alignment alignment, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), look(look), alignment(alignment), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const HoverZoomLook look;
  const tk::Alignment alignment;
  const tk::WidgetPtr child;
};

class CellHoverZoomState final : public tk::StateOf<CellHoverZoom> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  // Whether the copy shows (read by tests).
  bool showing() const { return entry_ != nullptr; }
  const tk::LayerLinkPtr& link() const { return link_; }

 private:
  void show();
  void hide();
  void remove();
  tk::WidgetPtr buildCopy(tk::BuildContext& context);
  tk::RenderBox* cellBox();

  tk::LayerLinkPtr link_ = std::make_shared<tk::LayerLink>();
  tk::OverlayEntryPtr entry_;
  bool rebuildScheduled_ = false;
};

// Scales its child from 1 to `scale` over `duration` with an ease-out,
// about the alignment, hit tests included.
class GrowIn final : public tk::StatefulWidget {
 public:
  GrowIn(double scale, tk::Micros duration, tk::Alignment alignment, tk::WidgetPtr child)
      : scale(scale), duration(duration), alignment(alignment), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const double scale;
  const tk::Micros duration;
  const tk::Alignment alignment;
  const tk::WidgetPtr child;
};

}  // namespace kestrel
