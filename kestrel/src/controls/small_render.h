// Small layout and paint pieces that controls and several families share.
//
//   AtLeast             its child at least as large as a size notifier says
//                       (never more than the parent allows), laid out again
//                       whenever the notifier changes
//   Painted             paints its child only while a flag is on
//   TimedLayoutBuilder  a layout builder between two repaint boundaries,
//                       whose layout is traced as "Layout:LB:<owner>" while
//                       performance marks are on
//   LiveLayer           takes its own compositing layer while it repaints
//                       frame after frame, and lets pointers through where
//                       its test says so; it can clip its child to its box
//   HoverAnchor         sizes like its child and leads a layer link; while
//                       showing, only the link's leader layer is painted, so
//                       that a copy drawn elsewhere can stand in for it
//   FixedRectClip       a hard clip to one fixed rectangle; points outside
//                       it hit nothing
//   paintInEdgeBands    paints only the four corners and four edge bands of
//                       a box, never its middle; EdgeBandsDecorationPainter
//                       paints a box decoration that way
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/layout_builder.h"

namespace kestrel {

using SizeNotifier = tk::ValueNotifier<tk::Size>;

class AtLeast final : public tk::SingleChildRenderObjectWidget {
 public:
  AtLeast(std::shared_ptr<SizeNotifier> size, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), size_(std::move(size)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::shared_ptr<SizeNotifier> size_;
};

class Painted final : public tk::SingleChildRenderObjectWidget {
 public:
  Painted(bool painted, tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)), painted_(painted) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  bool painted_;
};

class LiveLayer final : public tk::SingleChildRenderObjectWidget {
 public:
  using PassThrough = std::function<bool(tk::Offset local)>;
  // `clip` clips the child to the box, as a ClipRect below would, in one
  // render object less per piece.
  LiveLayer(tk::WidgetPtr child, PassThrough passThrough = nullptr, bool clip = false, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        passThrough_(std::move(passThrough)),
        clip_(clip) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

  // A layer is taken from the third consecutive repainting frame, refused
  // when more than this many pieces repaint in one frame, and given up at
  // the first repaint after a second of rest.
  static constexpr int kRunToGoLive = 3;
  static constexpr std::size_t kCrowd = 8;
  static constexpr tk::Micros kRestMicros = 1'000'000;

 private:
  PassThrough passThrough_;
  bool clip_;
};

// Whether the render object of a LiveLayer has its own layer now.
bool isLiveLayer(const tk::RenderObject& renderObject);

class TimedLayoutBuilder final : public tk::StatelessWidget {
 public:
  explicit TimedLayoutBuilder(tk::LayoutBuilder::Build builder) : builder_(std::move(builder)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  tk::LayoutBuilder::Build builder_;
};

// The layout builder itself, or traced under the owner's name while
// performance marks are on.
tk::WidgetPtr timedLayout(tk::BuildContext& context, tk::WidgetPtr layoutBuilder);
// "LB:" and the type name (up to a "<") of the nearest enclosing state whose
// name ends in "Impl"; "LB:?" without one.
std::string timedLayoutName(tk::BuildContext& context);

void paintInEdgeBands(tk::Canvas& canvas, tk::Size size, const std::function<void(tk::Canvas&)>& paint,
                      double cornerExtent, double bandWidth);

class EdgeBandsDecorationPainter final : public tk::CustomPainter {
 public:
  EdgeBandsDecorationPainter(tk::BoxDecoration decoration, double cornerExtent, double bandWidth)
      : decoration_(std::move(decoration)), cornerExtent_(cornerExtent), bandWidth_(bandWidth) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  tk::BoxDecoration decoration_;
  double cornerExtent_;
  double bandWidth_;
};

// Sizes like its child and leads the link; while showing it paints only
// the link's leader layer, not its child.
class RenderHoverAnchor final : public tk::RenderProxyBox {
 public:
  RenderHoverAnchor(tk::LayerLinkPtr link, bool showing) : link_(std::move(link)), showing_(showing) {}
  void setLink(tk::LayerLinkPtr link);
  void setShowing(bool showing);
  bool showing() const { return showing_; }
  bool alwaysNeedsCompositing() const override { return showing_; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  void dispose() override;
  std::string typeName() const override { return "RenderHoverAnchor"; }

 protected:
  void performLayout() override;

 private:
  tk::LayerLinkPtr link_;
  bool showing_;
  std::shared_ptr<tk::LeaderLayer> layer_;
};

class HoverAnchor final : public tk::SingleChildRenderObjectWidget {
 public:
  HoverAnchor(tk::LayerLinkPtr link, bool showing, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), link_(std::move(link)), showing_(showing) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  tk::LayerLinkPtr link_;
  bool showing_;
};

// A hard clip to one rectangle of the child's coordinates; points outside it
// hit nothing.
class FixedRectClip final : public tk::SingleChildRenderObjectWidget {
 public:
  FixedRectClip(tk::Rect rect, tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)), rect_(rect) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  tk::Rect rect_;
};

}  // namespace kestrel
