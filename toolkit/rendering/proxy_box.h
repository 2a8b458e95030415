// Boxes with at most one child: sizing (constrained, padding, align, overflow),
// effects (opacity, clips, transforms, decoration, custom paint), and
// behaviour switches (offstage, ignore-pointer, repaint boundary).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

// A position inside a box: (-1, -1) top left, (0, 0) centre, (1, 1) bottom right.
struct Alignment {
  double x = 0, y = 0;
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // Where a child of `inner` size goes inside `outer`.
  Offset alongOffset(Size outer, Size inner) const {
    return {(outer.width - inner.width) * (x + 1) / 2, (outer.height - inner.height) * (y + 1) / 2};
  }
  bool operator==(const Alignment&) const = default;
};

class RenderProxyBox : public RenderBox {
 public:
  std::size_t maxChildren() const override { return 1; }
  void paint(PaintingContext& context, Offset offset) override;
};

class RenderConstrainedBox : public RenderProxyBox {
 public:
  explicit RenderConstrainedBox(BoxConstraints additional = {}) : additional_(additional) {}
  const BoxConstraints& additionalConstraints() const { return additional_; }
  void setAdditionalConstraints(const BoxConstraints& c);

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  BoxConstraints additional_;
};

class RenderPadding final : public RenderProxyBox {
 public:
  explicit RenderPadding(EdgeInsets padding) : padding_(padding) {}
  void setPadding(EdgeInsets padding);

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  EdgeInsets padding_;
};

// Align and Center: the child loosely constrained and placed by alignment;
// the box as big as allowed, or its child's size times the factors.
class RenderPositionedBox final : public RenderProxyBox {
 public:
  RenderPositionedBox(Alignment alignment, std::optional<double> widthFactor, std::optional<double> heightFactor)
      : alignment_(alignment), widthFactor_(widthFactor), heightFactor_(heightFactor) {}
  void setAlignment(Alignment a);
  void setFactors(std::optional<double> widthFactor, std::optional<double> heightFactor);

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;

 private:
  Size sizeFor(const BoxConstraints& constraints, std::optional<Size> child) const;
  Alignment alignment_;
  std::optional<double> widthFactor_, heightFactor_;
};

// Gives the child other constraints than its own (it may overflow) and takes
// the size its parent allows.
class RenderConstrainedOverflowBox final : public RenderProxyBox {
 public:
  struct Limits {
    std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
    bool operator==(const Limits&) const = default;
  };
  RenderConstrainedOverflowBox(Alignment alignment, Limits limits) : alignment_(alignment), limits_(limits) {}
  void set(Alignment alignment, Limits limits);
  bool sizedByParent() const override { return true; }

 protected:
  void performResize() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c) const;
  Alignment alignment_;
  Limits limits_;
};

// Lays the child out but takes no room, paints nothing and is never hit.
class RenderOffstage final : public RenderProxyBox {
 public:
  explicit RenderOffstage(bool offstage) : offstage_(offstage) {}
  void setOffstage(bool offstage);
  bool offstage() const { return offstage_; }
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(HitTestResult& result, Offset position) override;

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;

 private:
  bool offstage_;
};

class RenderIgnorePointer final : public RenderProxyBox {
 public:
  explicit RenderIgnorePointer(bool ignoring) : ignoring_(ignoring) {}
  void setIgnoring(bool ignoring) { ignoring_ = ignoring; }
  bool hitTest(HitTestResult& result, Offset position) override;

 private:
  bool ignoring_;
};

class RenderTransform final : public RenderProxyBox {
 public:
  // The transform applies around `origin` plus the alignment point of the box.
  RenderTransform(Matrix transform, Offset origin, std::optional<Alignment> alignment, bool transformHitTests)
      : transform_(transform), origin_(origin), alignment_(alignment), transformHitTests_(transformHitTests) {}
  void set(Matrix transform, Offset origin, std::optional<Alignment> alignment, bool transformHitTests);
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  // The child may be hit outside this box's own bounds once transformed.
  bool hitTest(HitTestResult& result, Offset position) override;
  bool hitsOnlyInsideItsBox() const override { return !transformHitTests_; }

 protected:
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 private:
  Matrix effectiveTransform() const;
  Matrix transform_;
  Offset origin_;
  std::optional<Alignment> alignment_;
  bool transformHitTests_;
};

class RenderOpacity final : public RenderProxyBox {
 public:
  explicit RenderOpacity(double opacity) : opacity_(opacity) {}
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  double opacity_;
};

class RenderClipRect final : public RenderProxyBox {
 public:
  explicit RenderClipRect(Clip behavior) : behavior_(behavior) {}
  void setClipBehavior(Clip behavior);
  void paint(PaintingContext& context, Offset offset) override;

 private:
  Clip behavior_;
};

class RenderClipRRect final : public RenderProxyBox {
 public:
  RenderClipRRect(BorderRadius radius, Clip behavior) : radius_(radius), behavior_(behavior) {}
  void set(BorderRadius radius, Clip behavior);
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(HitTestResult& result, Offset position) override;

 private:
  BorderRadius radius_;
  Clip behavior_;
};

enum class DecorationPosition { background, foreground };

class RenderDecoratedBox final : public RenderProxyBox {
 public:
  RenderDecoratedBox(BoxDecoration decoration, DecorationPosition position)
      : decoration_(std::move(decoration)), position_(position) {}
  void set(BoxDecoration decoration, DecorationPosition position);
  const BoxDecoration& decoration() const { return decoration_; }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTestSelf(Offset position) override { return decoration_.hitTest(size(), position); }

 private:
  BoxDecoration decoration_;
  DecorationPosition position_;
};

class RenderColorFiltered final : public RenderProxyBox {
 public:
  explicit RenderColorFiltered(ColorFilter filter) : filter_(filter) {}
  void setFilter(const ColorFilter& filter);
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ColorFilter filter_;
};

// Paints its child into a group and then the shader made for its box over
// it with a blend mode: with dstIn the shader's alpha masks the child.
class RenderShaderMask final : public RenderProxyBox {
 public:
  using ShaderCallback = std::function<Shader(Rect bounds)>;
  RenderShaderMask(ShaderCallback shader, BlendMode mode) : shader_(std::move(shader)), mode_(mode) {}
  // The callback cannot be compared, so a new one always repaints.
  void set(ShaderCallback shader, BlendMode mode);
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ShaderCallback shader_;
  BlendMode mode_;
};

// Paints through a painter object, under and over its child. The painter
// says when a new one must repaint.
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, Size size) = 0;
  virtual bool shouldRepaint(const CustomPainter& oldPainter) const = 0;
  virtual bool hitTest(Offset /*position*/) const { return true; }
};
using CustomPainterPtr = std::shared_ptr<CustomPainter>;

class RenderCustomPaint final : public RenderProxyBox {
 public:
  RenderCustomPaint(CustomPainterPtr painter, CustomPainterPtr foregroundPainter, Size preferredSize)
      : painter_(std::move(painter)), foreground_(std::move(foregroundPainter)), preferredSize_(preferredSize) {}
  void set(CustomPainterPtr painter, CustomPainterPtr foregroundPainter, Size preferredSize);
  const CustomPainterPtr& painter() const { return painter_; }
  const CustomPainterPtr& foregroundPainter() const { return foreground_; }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  bool hitTestSelf(Offset position) override { return painter_ && painter_->hitTest(position); }
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 private:
  static bool needsRepaint(const CustomPainterPtr& a, const CustomPainterPtr& b);
  CustomPainterPtr painter_, foreground_;
  Size preferredSize_;
};

class RenderRepaintBoundary final : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
};

// A plain coloured box that takes the biggest size allowed (used for
// backgrounds and tests).
class RenderColoredBox final : public RenderProxyBox {
 public:
  explicit RenderColoredBox(Color color) : color_(color) {}
  void setColor(Color color);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTestSelf(Offset) override { return true; }

 private:
  Color color_;
};

}  // namespace tk
