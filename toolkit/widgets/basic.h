// The basic layout and painting widgets over the render boxes:
// Stack/Positioned, Align/Center, Padding, SizedBox, ConstrainedBox,
// OverflowBox, Offstage, IgnorePointer, Transform, Flex/Row/Column with
// Expanded/Flexible, CustomPaint, CustomMultiChildLayout/LayoutId,
// RepaintBoundary, Opacity, ClipRect/ClipRRect, DecoratedBox, ColoredBox,
// ColorFiltered, ShaderMask, KeyedSubtree and Text.
//
// Each is an immutable configuration made with tk::make<W>(...):
//   make<Padding>(EdgeInsets::all(8), make<Text>(u"Hello"))
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/framework.h"

namespace tk {

// ---------------------------------------------------------------- sizing

class SizedBox final : public SingleChildRenderObjectWidget {
 public:
  // An empty optional means the axis was not given, which differs from 0.0: SizedBox(0.0,
  // std::nullopt) names a width of zero and says nothing about height.
  SizedBox(std::optional<double> width, std::optional<double> height, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), width_(width), height_(height) {}
  // Both axes hold the value 0.0 rather than being left empty, so zero is a definite request on
  // each of them.
  static std::shared_ptr<const SizedBox> shrink(WidgetPtr child = nullptr) {
    return make<SizedBox>(0.0, 0.0, std::move(child));
  }
  // Infinity is also a set value, so neither axis counts as missing. Passing nullopt here instead
  // would turn a request for unbounded size into no request at all.
  static std::shared_ptr<const SizedBox> expand(WidgetPtr child = nullptr) {
    return make<SizedBox>(kInfinity, kInfinity, std::move(child));
  }
  // Ownership of the new render object passes to the caller through the unique_ptr. The widget
  // keeps no pointer to it, which lets one immutable configuration be used in more than one place.
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  // Receives a render object that already exists, so the fields of this configuration have to be
  // written into it. A field handed over at creation but forgotten here would keep its old value
  // after a rebuild; the same rule holds for the other create and update pairs below.
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  // Turns the two optional lengths into box constraints. It takes no arguments, so the result
  // depends on width_ and height_ alone and stays the same for the widget's whole life.
  BoxConstraints constraints() const;
  std::optional<double> width_, height_;
};

// Takes ready-made constraints instead of deriving them from optional lengths as SizedBox does, so
// a caller can state a minimum and a maximum that differ.
class ConstrainedBox final : public SingleChildRenderObjectWidget {
 public:
  ConstrainedBox(BoxConstraints constraints, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), constraints_(constraints) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  BoxConstraints constraints_;
};

class Padding final : public SingleChildRenderObjectWidget {
 public:
  // The insets come first and have no default, while the child may be left out; a Padding without
  // a child is therefore a valid configuration.
  Padding(EdgeInsets padding, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), padding_(padding) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  EdgeInsets padding_;
};

// Left open for derivation because Center builds on it. Center inherits both overrides below, so a
// change to how the fields are applied here changes Center as well.
class Align : public SingleChildRenderObjectWidget {
 public:
  // The child stands before the factors so that the common call needs just an alignment and a
  // child; the factors then stay empty rather than becoming 1.0.
  Align(Alignment alignment, WidgetPtr child = nullptr, std::optional<double> widthFactor = std::nullopt,
        std::optional<double> heightFactor = std::nullopt, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        alignment_(alignment),
        widthFactor_(widthFactor),
        heightFactor_(heightFactor) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Alignment alignment_;
  // Empty means that no factor was given. Code that reads these must test for a value first, since
  // a missing factor and a factor of 1.0 are different settings.
  std::optional<double> widthFactor_, heightFactor_;
};

// Adds no state and no overrides: it is an Align whose alignment is fixed at the center and whose
// factors are both empty. A caller who needs a factor together with centering uses Align directly.
class Center final : public Align {
 public:
  explicit Center(WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : Align(Alignment::center(), std::move(child), std::nullopt, std::nullopt, std::move(key)) {}
};

class OverflowBox final : public SingleChildRenderObjectWidget {
 public:
  // The limits have no default, so each caller states them; alignment follows the child because it
  // does have one.
  OverflowBox(RenderConstrainedOverflowBox::Limits limits, WidgetPtr child = nullptr,
              Alignment alignment = Alignment::center(), KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), limits_(limits), alignment_(alignment) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  // Stored in the render object's own type, so the values need no translation, and a member added
  // to Limits is carried by this widget without a change here.
  RenderConstrainedOverflowBox::Limits limits_;
  Alignment alignment_;
};

// ---------------------------------------------------------------- switches

class Offstage final : public SingleChildRenderObjectWidget {
 public:
  // The flag defaults to true, so naming the widget is enough to switch it on. Passing false keeps
  // the widget in the tree with the switch off, so toggling changes one field instead of adding or
  // removing a level around the child.
  explicit Offstage(WidgetPtr child = nullptr, bool offstage = true, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), offstage_(offstage) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  bool offstage_;
};

class IgnorePointer final : public SingleChildRenderObjectWidget {
 public:
  // As with Offstage, the default is the active state, and a caller that wants to toggle it keeps
  // the widget in place and passes the flag explicitly.
  explicit IgnorePointer(WidgetPtr child = nullptr, bool ignoring = true, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), ignoring_(ignoring) {}
  // Lets code that holds the widget read the setting without going through its render object.
  bool ignoring() const { return ignoring_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  bool ignoring_;
};

// Has no fields of its own and so no updateRenderObject override: a new configuration has nothing
// to hand over. Adding a field here means adding that override too.
class RepaintBoundary final : public SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

// ---------------------------------------------------------------- effects

class Transform final : public SingleChildRenderObjectWidget {
 public:
  // An empty alignment is not the same as Alignment::center(): to relate the matrix to the middle
  // of the box, for example for a rotation in place, the caller has to pass the alignment. The
  // origin defaults to a zero offset.
  Transform(Matrix transform, WidgetPtr child = nullptr, std::optional<Alignment> alignment = std::nullopt,
            Offset origin = {}, bool transformHitTests = true, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        transform_(transform),
        alignment_(alignment),
        origin_(origin),
        transformHitTests_(transformHitTests) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Matrix transform_;
  std::optional<Alignment> alignment_;
  Offset origin_;
  bool transformHitTests_;
};

class Opacity final : public SingleChildRenderObjectWidget {
 public:
  // The value is stored as given, with no clamping at this point. By the usual convention 0.0 is
  // fully transparent and 1.0 fully opaque.
  Opacity(double opacity, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), opacity_(opacity) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  double opacity_;
};

class ClipRect final : public SingleChildRenderObjectWidget {
 public:
  // A hard edge is the default because a rectangle's straight sides often fall on pixel borders,
  // where smoothing would gain nothing.
  explicit ClipRect(WidgetPtr child = nullptr, Clip behavior = Clip::hardEdge, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), behavior_(behavior) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Clip behavior_;
};

class ClipRRect final : public SingleChildRenderObjectWidget {
 public:
  // Defaults to antiAlias where ClipRect defaults to hardEdge: a rounded corner crosses pixels
  // partway, and a hard cut would show as steps.
  ClipRRect(BorderRadius radius, WidgetPtr child = nullptr, Clip behavior = Clip::antiAlias, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), radius_(radius), behavior_(behavior) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  BorderRadius radius_;
  Clip behavior_;
};

class DecoratedBox final : public SingleChildRenderObjectWidget {
 public:
  // The decoration is a larger value and is moved into place. The default position puts it behind
  // the child; a foreground decoration has to be asked for.
  DecoratedBox(BoxDecoration decoration, WidgetPtr child = nullptr,
               DecorationPosition position = DecorationPosition::background, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        decoration_(std::move(decoration)),
        position_(position) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  BoxDecoration decoration_;
  DecorationPosition position_;
};

// Carries a single color where DecoratedBox carries a whole BoxDecoration, which suits a plain
// fill that needs no border, radius or choice of position.
class ColoredBox final : public SingleChildRenderObjectWidget {
 public:
  ColoredBox(Color color, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), color_(color) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Color color_;
};

class ColorFiltered final : public SingleChildRenderObjectWidget {
 public:
  // The filter is kept by value, so the widget does not depend on the lifetime of the caller's
  // copy.
  ColorFiltered(ColorFilter filter, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), filter_(filter) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  ColorFilter filter_;
};

// Paints its child, then the shader made for its box (origin at its top
// left) over it with `mode`; with BlendMode::dstIn a gradient fades it out.
class ShaderMask final : public SingleChildRenderObjectWidget {
 public:
  // A function is taken instead of a finished shader because the box's size is not known until
  // layout, long after the widget was made. Anything the function captures must stay valid for as
  // long as the widget or its render object may call it.
  ShaderMask(std::function<Shader(Rect bounds)> shader, BlendMode mode, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), shader_(std::move(shader)), mode_(mode) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  // Two std::function objects cannot be compared with each other, so an update has no way to tell
  // that a new function would make the same shader as the old one.
  std::function<Shader(Rect bounds)> shader_;
  BlendMode mode_;
};

class CustomPaint final : public SingleChildRenderObjectWidget {
 public:
  // The second painter defaults to null, so code using it must allow for its absence. The child
  // sits between the two painters in the argument list, which makes the one-painter call the short
  // one.
  CustomPaint(CustomPainterPtr painter, WidgetPtr child = nullptr, CustomPainterPtr foregroundPainter = nullptr,
              Size size = {}, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        painter_(std::move(painter)),
        foreground_(std::move(foregroundPainter)),
        size_(size) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  CustomPainterPtr painter_, foreground_;
  Size size_;
};

// ---------------------------------------------------------------- stack and flex

class Stack final : public MultiChildRenderObjectWidget {
 public:
  // Being explicit, it keeps a bare vector of widgets from turning into a Stack unnoticed.
  // Children that need their own edges are wrapped in Positioned; the alignment and fit given here
  // are settings of the stack as a whole.
  explicit Stack(std::vector<WidgetPtr> children, Alignment alignment = Alignment::topLeft(),
                 StackFit fit = StackFit::loose, Clip clip = Clip::hardEdge, KeyPtr key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)),
        alignment_(alignment),
        fit_(fit),
        clip_(clip) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Alignment alignment_;
  StackFit fit_;
  Clip clip_;
};

// Attaches layout data to its child instead of creating a render object. It therefore has meaning
// only beneath a parent whose layout reads that data, such as Stack.
class Positioned final : public ParentDataWidget {
 public:
  struct Edges {
    // The order matters: fill() below initializes these by position, so swapping two of them would
    // still compile and give its values another meaning.
    std::optional<double> left, top, right, bottom, width, height;
    // Compares all six optionals in turn. Two empty values are equal, but an empty value differs
    // from 0.0, so going from no left edge to a left edge of zero counts as a change.
    bool operator==(const Edges&) const = default;
  };
  Positioned(Edges edges, WidgetPtr child, KeyPtr key = nullptr)
      : ParentDataWidget(std::move(child), std::move(key)), edges_(edges) {}
  // Pins all four sides at 0.0 and leaves width and height empty, because opposite edges already
  // determine the extent on each axis.
  static std::shared_ptr<const Positioned> fill(WidgetPtr child) {
    return make<Positioned>(Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt}, std::move(child));
  }
  // The argument is the render object to be configured, not one belonging to this widget; as the
  // method is const, the result goes into that object's parent data.
  bool applyParentData(RenderObject& renderObject) const override;

 private:
  Edges edges_;
};

// Can be used directly when the axis is chosen at run time. Row and Column differ from it just in
// fixing the direction.
class Flex : public MultiChildRenderObjectWidget {
 public:
  // The configuration comes first here, but after the children in Row and Column, where it can be
  // left out.
  Flex(RenderFlex::Config config, std::vector<WidgetPtr> children, KeyPtr key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)), config_(config) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  RenderFlex::Config config_;
};

class Row final : public Flex {
 public:
  explicit Row(std::vector<WidgetPtr> children, RenderFlex::Config config = {}, KeyPtr key = nullptr)
      : Flex(withAxis(config, Axis::horizontal), std::move(children), std::move(key)) {}
  // Works on a copy, so the caller's configuration is untouched. It is static because it runs in
  // the base initializer, before any Row exists, and public because Column calls it too.
  static RenderFlex::Config withAxis(RenderFlex::Config c, Axis a) {
    // Overwrites whatever direction the caller set: a Row given a config with Axis::vertical is
    // still horizontal, while the other settings pass through unchanged.
    c.direction = a;
    return c;
  }
};

// Shares Row's helper instead of keeping its own, so making that helper private or changing what
// it resets affects columns as well.
class Column final : public Flex {
 public:
  explicit Column(std::vector<WidgetPtr> children, RenderFlex::Config config = {}, KeyPtr key = nullptr)
      : Flex(Row::withAxis(config, Axis::vertical), std::move(children), std::move(key)) {}
};

// The share and the fit describe how one child takes part in its flex parent, so they travel as
// parent data on the child and not in the parent's configuration.
class Flexible : public ParentDataWidget {
 public:
  Flexible(WidgetPtr child, int flex = 1, FlexFit fit = FlexFit::loose, KeyPtr key = nullptr)
      : ParentDataWidget(std::move(child), std::move(key)), flex_(flex), fit_(fit) {}
  bool applyParentData(RenderObject& renderObject) const override;

 private:
  // A weight relative to the siblings, not a length: with 300 units to share, children with
  // weights 1 and 2 are allotted 100 and 200.
  int flex_;
  FlexFit fit_;
};

// Fixes the fit to tight, so the child must fill its share; a child that may be smaller than its
// share needs Flexible, whose default is loose.
class Expanded final : public Flexible {
 public:
  explicit Expanded(WidgetPtr child, int flex = 1, KeyPtr key = nullptr)
      : Flexible(std::move(child), flex, FlexFit::tight, std::move(key)) {}
};

// ---------------------------------------------------------------- custom layouts

class CustomMultiChildLayout final : public MultiChildRenderObjectWidget {
 public:
  // The delegate holds the layout logic, while the children are told apart by the ids that
  // LayoutId gives them. Those ids must match the ones the delegate asks for.
  CustomMultiChildLayout(MultiChildLayoutDelegatePtr delegate, std::vector<WidgetPtr> children, KeyPtr key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)), delegate_(std::move(delegate)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  MultiChildLayoutDelegatePtr delegate_;
};

// Names a child of a CustomMultiChildLayout.
class LayoutId final : public ParentDataWidget {
 public:
  LayoutId(std::string id, WidgetPtr child)
      : ParentDataWidget(std::move(child), make<ValueKey<std::string>>(id)), id_(std::move(id)) {}
  bool applyParentData(RenderObject& renderObject) const override;

 private:
  std::string id_;
};

// ---------------------------------------------------------------- text

class Text final : public LeafRenderObjectWidget {
 public:
  // Wraps the string in a single text span, so both constructors leave the same two fields filled
  // and the render side handles one form. make<Text>(u"Hello") gives one span with default style
  // and options.
  explicit Text(std::u16string text, TextStyle style = {}, TextOptions options = {}, KeyPtr key = nullptr)
      : LeafRenderObjectWidget(std::move(key)),
        span_(InlineSpan::textSpan(std::move(text), std::move(style))),
        options_(std::move(options)) {}
  // For text that mixes styles. The options have no default here, so a call with a span alone does
  // not match this constructor.
  Text(InlineSpan span, TextOptions options, KeyPtr key = nullptr)
      : LeafRenderObjectWidget(std::move(key)), span_(std::move(span)), options_(std::move(options)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  InlineSpan span_;
  TextOptions options_;
};

// ---------------------------------------------------------------- keyed subtree

// Gives a child a key without changing anything else.
class KeyedSubtree final : public StatelessWidget {
 public:
  // The key goes to the base class, where the framework looks for it; it has no default because a
  // KeyedSubtree without one would serve no purpose.
  KeyedSubtree(WidgetPtr child, KeyPtr key) : StatelessWidget(std::move(key)), child_(std::move(child)) {}
  // Returns the stored pointer itself, so repeated builds give the identical widget and create
  // nothing new.
  WidgetPtr build(BuildContext&) const override { return child_; }

 private:
  WidgetPtr child_;
};

}  // namespace tk
