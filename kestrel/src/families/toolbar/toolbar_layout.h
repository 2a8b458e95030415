// The layout objects of a tool bar: the separator line, the item row that
// stretches separators across it, the cap on unbounded space, the hover zoom.
//
//   auto line = make<ToolBarSeparator>(tk::Axis::horizontal, color);
//   make<ItemFlex>(RenderFlex::Config{.mainAxisSize = MainAxisSize::min}, {item, line, item})
//   make<CapUnbounded>(widget_utils::getConstraintsFromBounds(bounds), row)
//   make<HoverZoom>(enabled && hovering, image)
//   make<ScaleDown>(tk::Alignment::centerLeft(), content)
//   make<PressSurface>(PressSurface::Options{.node = &node, .onTap = tap}, child)
//   make<ItemBoundary>(item)
//
// A separator is 16 pixels along the bar and as thick as the bar is across;
// ItemFlex lays each one out again over the row's (or column's) full cross
// extent, so separators span the bar whatever the items' alignment. The
// hover zoom shows its child enlarged in the nearest overlay, where it takes
// no pointer events, so the hover stays with the item below.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/families/labels/line_fit.h"

#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/overlay.h"

namespace tk {
class FocusNode;
}

namespace kestrel {

// ---- the separator ----

class RenderToolBarSeparator final : public tk::RenderBox {
 public:
  // Along the bar and across the line; neither changes.
  static constexpr double kExtent = 16;
  static constexpr double kThickness = 1;

  // A device pixel ratio of 0 stands for that of the view it is shown in.
  RenderToolBarSeparator(tk::Axis axis, tk::Color color, double devicePixelRatio)
      : axis_(axis), color_(color), devicePixelRatio_(devicePixelRatio) {}
  tk::Axis axis() const { return axis_; }
  tk::Color color() const { return color_; }
  double devicePixelRatio() const { return devicePixelRatio_; }
  void setAxis(tk::Axis axis);
  void setColor(tk::Color color);
  void setDevicePixelRatio(double ratio);

  // The rectangle the line fills, in local coordinates, snapped to the
  // physical pixels of where the separator now is.
  tk::Rect lineRect() const;
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  std::string typeName() const override { return "RenderToolBarSeparator"; }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  tk::Size sizeFor(const tk::BoxConstraints& constraints) const;
  tk::Axis axis_;
  tk::Color color_;
  double devicePixelRatio_;
};

// A separator line: vertical on a vertical bar, horizontal otherwise (the
// line itself then runs top to bottom). The device pixel ratio is the view's.
class ToolBarSeparator final : public tk::LeafRenderObjectWidget {
 public:
  ToolBarSeparator(tk::Axis axis, tk::Color color, tk::KeyPtr key = nullptr)
      : LeafRenderObjectWidget(std::move(key)), axis(axis), color(color) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

  const tk::Axis axis;
  const tk::Color color;
};

// ---- the item row or column ----

// The toolkit's flex, then every separator child laid out again tightly
// over the flex's full cross extent, at cross offset 0.
class RenderItemFlex final : public tk::RenderFlex {
 public:
  using RenderFlex::RenderFlex;
  // Notes once, as a child comes in, whether it is a separator: layout
  // reads the note instead of asking every child's type in every frame.
  void setupParentData(tk::RenderObject& child) override;
  std::string typeName() const override { return "RenderItemFlex"; }

 protected:
  void performLayout() override;
};

// A flex of items: direction, alignments, main-axis size, text direction
// and spacing as in `config`.
class ItemFlex final : public tk::MultiChildRenderObjectWidget {
 public:
  ItemFlex(tk::RenderFlex::Config config, std::vector<tk::WidgetPtr> children, tk::KeyPtr key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)), config(config) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

  const tk::RenderFlex::Config config;
};

// ---- one item's own layout and paint ----

// Keeps an item's changes its own: the item paints into a layer of its own,
// and lays out again alone while its size stays the same; only a new size
// lays the row out again.
class ItemBoundary final : public tk::StatelessWidget {
 public:
  explicit ItemBoundary(tk::WidgetPtr child) : child(std::move(child)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

  const tk::WidgetPtr child;
};

// ---- the cap on unbounded space ----

// Gives its child the incoming constraints, with an unbounded maximum
// width or height replaced by the cap's (never below the incoming minimum).
class RenderCapUnbounded final : public tk::RenderProxyBox {
 public:
  explicit RenderCapUnbounded(std::optional<tk::BoxConstraints> cap) : cap_(cap) {}
  const std::optional<tk::BoxConstraints>& cap() const { return cap_; }
  void setCap(std::optional<tk::BoxConstraints> cap);
  // What the child is laid out under, given the incoming constraints.
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& constraints) const;
  std::string typeName() const override { return "RenderCapUnbounded"; }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  std::optional<tk::BoxConstraints> cap_;
};

class CapUnbounded final : public tk::SingleChildRenderObjectWidget {
 public:
  CapUnbounded(std::optional<tk::BoxConstraints> cap, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), cap(cap) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

  const std::optional<tk::BoxConstraints> cap;
};

// ---- a child shown at its natural size, scaled down to fit ----

// Lays its child out without limits and draws it scaled down uniformly,
// placed by the alignment, where it is larger than the room it is given.
// Paint, hit tests and transforms see the child where it shows.
class RenderScaleDown final : public RenderScaledChild {
 public:
  explicit RenderScaleDown(tk::Alignment alignment) : alignment_(alignment) {}
  void setAlignment(tk::Alignment alignment);
  void paint(tk::PaintingContext& context, tk::Offset offset) override { paintScaledChild(context, offset); }
  std::string typeName() const override { return "RenderScaleDown"; }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  tk::Alignment alignment_;
};

class ScaleDown final : public tk::SingleChildRenderObjectWidget {
 public:
  ScaleDown(tk::Alignment alignment, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), alignment(alignment) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

  const tk::Alignment alignment;
};

// ---- the press surface ----

// A tap target on a focus node: the ink at the highlight opacity while
// focused, at the splash opacity while pressed. Space on the focused node
// taps it; Enter is left to the shell. Without a tap it is inert and takes
// no focus. Give it a global key when the widget around it may be made
// anew: the surface then moves along, and the old one going away never
// takes the node out of the focus tree under the new one.
class PressSurface final : public tk::StatefulWidget {
 public:
  struct Options {
    tk::FocusNode* node = nullptr;
    std::function<void()> onTap;
    tk::Color ink = 0;
    double highlightOpacity = 0.2;
    double splashOpacity = 0.3;
    tk::BorderRadius radius;
    // Over the child when the child fills its own ground.
    tk::DecorationPosition inkPosition = tk::DecorationPosition::background;
    std::optional<tk::SystemMouseCursor> cursor;
  };
  PressSurface(Options options, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options(std::move(options)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;

  const Options options;
  const tk::WidgetPtr child;
};

// ---- the hover zoom ----

// While active, leaves an empty place of the child's size and draws the
// child in the nearest overlay over that place, scaled about its centre
// from 1 to `scale` over `duration` with an ease-out, clipped to what the
// enclosing scroll views leave in sight; inactive, it zooms back out and
// then puts the child back. Changes of `active` apply after the frame.
class HoverZoom final : public tk::StatefulWidget {
 public:
  HoverZoom(bool active, tk::WidgetPtr child, double scale = 1.5, tk::Micros duration = 120'000,
            tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), active(active), child(std::move(child)), scale(scale), duration(duration) {}
  std::unique_ptr<tk::State> createState() const override;

  const bool active;
  const tk::WidgetPtr child;
  const double scale;
  const tk::Micros duration;
};

class HoverZoomState final : public tk::StateOf<HoverZoom> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  // Whether the zoomed child is in the overlay (read by tests).
  bool showing() const { return overlay_->isShowing(); }
  // The size kept in place while zoomed; none while the child shows in place.
  const std::optional<tk::Size>& placeholderSize() const { return placeholder_; }
  // The current scale of the zoomed child.
  double currentScale() const;

 private:
  tk::AnimationController& controller();
  void syncAfterFrame();
  void sync();
  void onStatus();
  tk::WidgetPtr buildZoomed(tk::BuildContext& context);

  std::shared_ptr<tk::AnimationController> controller_;
  tk::ListenerId controllerListener_ = 0;
  std::shared_ptr<tk::OverlayPortalController> overlay_ = std::make_shared<tk::OverlayPortalController>();
  tk::GlobalKeyPtr childKey_ = std::make_shared<tk::GlobalKey>();
  tk::LayerLinkPtr link_ = std::make_shared<tk::LayerLink>();
  std::optional<tk::Size> placeholder_;
  // What the enclosing scroll views leave in sight of the in-place box.
  std::optional<tk::Rect> visible_;
};

}  // namespace kestrel
