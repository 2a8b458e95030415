// Multi-child boxes: Stack (children over each other, some positioned by
// edges), Flex (a row or column with flexible children) and a custom
// multi-child layout driven by a delegate.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

// ---------------------------------------------------------------- stack

struct StackParentData final : BoxParentData {
  std::optional<double> left, top, right, bottom, width, height;
  // Asks whether each optional holds a value, not what the value is: left = 0 alone makes the
  // child positioned, and so does a width alone. Only a child with all six unset is unpositioned.
  bool isPositioned() const { return left || top || right || bottom || width || height; }
};

enum class StackFit { loose, expand, passthrough };

class RenderStack : public RenderBox {
 public:
  RenderStack(Alignment alignment, StackFit fit, Clip clip) : alignment_(alignment), fit_(fit), clip_(clip) {}
  void set(Alignment alignment, StackFit fit, Clip clip);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;

 private:
  Size computeSize(const BoxConstraints& constraints, bool dry);
  bool hasOverflow_ = false;
  Alignment alignment_;
  // Has no initializer here, so a further constructor that left it out would leave its value
  // indeterminate.
  StackFit fit_;
  Clip clip_;
};

// ---------------------------------------------------------------- flex

enum class Axis { horizontal, vertical };
enum class MainAxisSize { min, max };
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class FlexFit { tight, loose };

struct FlexParentData : BoxParentData {
  int flex = 0;
  FlexFit fit = FlexFit::tight;
};

class RenderFlex : public RenderBox {
 public:
  // Every field has a default, so a caller names only what differs: an untouched Config is an
  // unclipped left-to-right row, aligned to the start, centred across and without gaps.
  struct Config {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    Clip clip = Clip::none;
    // A row under rtl starts at the right.
    TextDirection textDirection = TextDirection::ltr;
    // The gap between neighbouring children along the main axis.
    double spacing = 0;
    // Compares field by field and takes in new fields by itself. A NaN spacing makes a Config
    // unequal even to its own copy.
    bool operator==(const Config&) const = default;
  };
  explicit RenderFlex(Config config) : config_(config) {}
  void set(const Config& config);
  const Config& config() const { return config_; }
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;
  // How far the children overflow the main axis after the last layout.
  double overflow() const { return overflow_; }

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;

 private:
  // Measured along the axes rather than as width and height, so one result type serves both
  // directions: a 300 by 50 row and a 50 by 300 column both have main 300 and cross 50.
  struct Sizes {
    double main = 0, cross = 0, allocated = 0;
  };
  Sizes computeSizes(const BoxConstraints& constraints, bool dry);
  double intrinsic(Axis sizingAxis, double extent, bool max);
  // The spacing the children's gaps take along the main axis.
  double gaps() const;
  Config config_;
  // Starts at 0, so overflow() reads 0 before the first layout.
  double overflow_ = 0;
};

// ---------------------------------------------------------------- custom multi-child layout

struct MultiChildLayoutParentData : BoxParentData {
  std::string id;
};

// Lays out and positions children by id; shouldRelayout compares with the
// delegate of the previous configuration.
class MultiChildLayoutDelegate {
 public:
  virtual ~MultiChildLayoutDelegate() = default;
  // Is handed the constraints alone; by default the box takes the largest size they allow,
  // whatever its children would need.
  virtual Size getSize(const BoxConstraints& constraints) { return constraints.biggest(); }
  virtual void performLayout(Size size) = 0;
  // The argument comes as the base type, so a subclass has to cast it before it can compare fields
  // of its own.
  virtual bool shouldRelayout(const MultiChildLayoutDelegate& oldDelegate) const = 0;

 protected:
  bool hasChild(const std::string& id) const;
  // Returns the child's size so that a delegate can base the next child on it: in a box 200 tall,
  // a header that comes back 40 tall leaves 160 for a body positioned at y 40.
  Size layoutChild(const std::string& id, const BoxConstraints& constraints);
  void positionChild(const std::string& id, Offset offset);

 private:
  friend class RenderCustomMultiChildLayoutBox;
  // Not owned, and null until set. It is private, so RenderCustomMultiChildLayoutBox is the one
  // other class that can set it. A delegate has a single such pointer, so boxes that share a
  // delegate share this too.
  std::vector<std::pair<std::string, RenderBox*>>* children_ = nullptr;
  RenderBox* find(const std::string& id) const;
};
using MultiChildLayoutDelegatePtr = std::shared_ptr<MultiChildLayoutDelegate>;

class RenderCustomMultiChildLayoutBox final : public RenderBox {
 public:
  explicit RenderCustomMultiChildLayoutBox(MultiChildLayoutDelegatePtr delegate) : delegate_(std::move(delegate)) {}
  void setDelegate(MultiChildLayoutDelegatePtr delegate);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override { defaultPaint(context, offset); }

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;

 private:
  // Shared ownership keeps the delegate alive while this box holds it, even after its creator lets
  // go.
  MultiChildLayoutDelegatePtr delegate_;
};

}  // namespace tk
