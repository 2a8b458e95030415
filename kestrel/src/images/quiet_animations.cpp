/*
 * Animates a sliding box, a spinning arc, a text style and a container's decoration with as little
 * rebuilding as it can. Each state owns an animation controller; when the widget's target changes,
 * the state takes the value shown at that moment as the new start, sets the controller back to 0
 * and runs it forward. The controller is passed down to a render object, or feeds a style
 * notifier, so that ticks lead to repaints instead of rebuilds. The container is the exception:
 * while its border widths change, it rebuilds on each tick, because its padding changes with them.
 */
#include "kestrel/src/images/quiet_animations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/src/images/cached_text.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The left edge of a sliding box at the animation's current point.
struct SlidingLeft {
  // Shared with the state that drives it, while the tween is a copy; a new target therefore
  // reaches the render object through set() and not through the controller.
  std::shared_ptr<tk::AnimationController> animation;
  tk::Tween tween;
  double value() const { return tween.at(animation->value()); }
};

class RenderSlidingBox final : public tk::RenderBox {
 public:
  RenderSlidingBox(SlidingLeft left, double width, tk::BoxDecoration decoration)
      : left_(std::move(left)), width_(width), decoration_(std::move(decoration)) {
    listen();
  }
  // The listener captures this raw, and the controller is shared and may live on, so the listener
  // has to go with the object.
  ~RenderSlidingBox() override { left_.animation->removeListener(listener_); }

  void set(SlidingLeft left, double width, tk::BoxDecoration decoration) {
    // Subscribing again is needed only for another controller. The old listener is removed while
    // left_ still names the controller it was added to; after the move that controller could no
    // longer be reached from here.
    if (left.animation != left_.animation) {
      left_.animation->removeListener(listener_);
      left_ = std::move(left);
      listen();
      markNeedsPaint();
    } else if (left.tween.begin != left_.tween.begin || left.tween.end != left_.tween.end) {
      left_.tween = left.tween;
      markNeedsPaint();
    }
    if (width != width_) {
      width_ = width;
      markNeedsPaint();
    }
    if (!(decoration == decoration_)) {
      decoration_ = std::move(decoration);
      markNeedsPaint();
    }
  }

  // The box slides and changes width inside a fixed area, so the size hangs on the constraints
  // alone and the changes in set() need a repaint but no layout.
  bool sizedByParent() const override { return true; }
  void performResize() override {
    const tk::Size big = constraints().biggest();
    // One unbounded axis is enough to fall back to the smallest size on both axes, even if the
    // other axis is bounded.
    setSize(std::isfinite(big.width) && std::isfinite(big.height) ? big : constraints().smallest());
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    // The left edge is read at paint time, so a tick needs nothing but a repaint. The height is
    // that of the whole area; nothing clips a box that reaches past its sides.
    decoration_.paint(context.canvas(),
                      tk::Rect::fromLTWH(offset.dx + left_.value(), offset.dy, width_, size().height));
  }

 private:
  void listen() {
    listener_ = left_.animation->addListener([this] { markNeedsPaint(); });
  }

  SlidingLeft left_;
  double width_;
  tk::BoxDecoration decoration_;
  tk::ListenerId listener_ = 0;
};

class SlidingBoxLeaf final : public tk::LeafRenderObjectWidget {
 public:
  SlidingBoxLeaf(SlidingLeft left, double width, tk::BoxDecoration decoration)
      : left_(std::move(left)), width_(width), decoration_(std::move(decoration)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSlidingBox>(left_, width_, decoration_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSlidingBox&>(renderObject).set(left_, width_, decoration_);
  }

 private:
  SlidingLeft left_;
  double width_;
  tk::BoxDecoration decoration_;
};

class SlidingBoxState final : public tk::StateOf<SlidingBox> {
 public:
  void initState() override {
    animation_ = std::make_shared<tk::AnimationController>(widget().duration(), widget().curve());
    // Starts at rest at the end of the animation, with both tween ends on the first left, so the
    // box appears in place without sliding in.
    animation_->setValue(1);
    tween_ = {widget().left(), widget().left()};
  }
  void didUpdateWidget(const tk::StatefulWidget&) override {
    // Measured against the target and not the current position, so a rebuild during a slide lets
    // it run on. A new duration or curve alone starts nothing; it is picked up at the next move.
    if (widget().left() == tween_.end) return;
    // From wherever the box stands now towards the new left.
    tween_ = {tween_.at(animation_->value()), widget().left()};
    // The controller goes back to 0 only after the tween has read its value. With a slide from 0
    // to 100 caught at 0.5 and a new left of 200, the tween becomes 50 to 200 and the box goes on
    // from 50; resetting first would make it jump back to 0.
    animation_->setValue(0);
    animation_->setDuration(widget().duration());
    animation_->setCurve(widget().curve());
    animation_->forward();
  }
  void dispose() override { animation_->stop(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    // The controller stays the same object for the life of the state, so a rebuild hands the
    // render object just a new tween, width and decoration.
    return tk::make<SlidingBoxLeaf>(SlidingLeft{animation_, tween_}, widget().width(), widget().decoration());
  }

 private:
  std::shared_ptr<tk::AnimationController> animation_;
  tk::Tween tween_;
};

// The ring at the turn its animation has reached.
class RenderSpinningArc final : public tk::RenderBox {
 public:
  RenderSpinningArc(std::shared_ptr<tk::AnimationController> turn, tk::Color color, double stroke, double extent)
      : turn_(std::move(turn)), color_(color), stroke_(stroke), extent_(extent) {
    listener_ = turn_->addListener([this] { markNeedsPaint(); });
  }
  ~RenderSpinningArc() override { turn_->removeListener(listener_); }

  // The controller is not among the arguments: the state makes it once in initState, so the one
  // from the constructor stays right.
  void set(tk::Color color, double stroke, double extent) {
    if (extent != extent_) {
      extent_ = extent;
      markNeedsLayout();
    }
    if (color != color_ || stroke != stroke_) {
      color_ = color;
      stroke_ = stroke;
      markNeedsPaint();
    }
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    // The pen straddles the radius, so half the stroke is taken off to keep the ring inside the
    // box: 16 x 16 with a stroke of 2 gives 8 - 1 = 7. A stroke wider than the box would give a
    // negative radius and is held at 0.
    const double r = std::max(0.0, std::min(size().width, size().height) / 2 - stroke_ / 2);
    const tk::Offset c{offset.dx + size().width / 2, offset.dy + size().height / 2};
    tk::Paint pen = tk::Paint::stroke(color_, stroke_);
    pen.strokeCap = tk::StrokeCap::round;
    // The arc spans three quarters of a circle, and the animation moves its start: a value of 0.25
    // begins it a quarter turn further on.
    context.canvas().drawArc(tk::Rect::fromLTWH(c.dx - r, c.dy - r, 2 * r, 2 * r),
                             turn_->value() * 2 * std::numbers::pi, 1.5 * std::numbers::pi, false, pen);
  }

 protected:
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    const tk::Size big = constraints.biggest();
    // Each axis is decided by itself: a bounded one is filled, an unbounded one takes extent.
    // Under a width of up to 40 and an unbounded height, an extent of 16 gives 40 x 16 before the
    // clamp.
    return constraints.constrain(
        {std::isfinite(big.width) ? big.width : extent_, std::isfinite(big.height) ? big.height : extent_});
  }
  void performLayout() override { setSize(computeDryLayout(constraints())); }

 private:
  std::shared_ptr<tk::AnimationController> turn_;
  tk::Color color_;
  double stroke_;
  double extent_;
  tk::ListenerId listener_ = 0;
};

class SpinningArcLeaf final : public tk::LeafRenderObjectWidget {
 public:
  SpinningArcLeaf(std::shared_ptr<tk::AnimationController> turn, tk::Color color, double stroke, double extent)
      : turn_(std::move(turn)), color_(color), stroke_(stroke), extent_(extent) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSpinningArc>(turn_, color_, stroke_, extent_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSpinningArc&>(renderObject).set(color_, stroke_, extent_);
  }

 private:
  std::shared_ptr<tk::AnimationController> turn_;
  tk::Color color_;
  double stroke_;
  double extent_;
};

class SpinningArcState final : public tk::StateOf<SpinningArc> {
 public:
  void initState() override {
    turn_ = std::make_shared<tk::AnimationController>(SpinningArc::kTurn);
    // Makes the turn endless: once the controller has stopped at its end, it is put back to 0 and
    // started again. A stop before the end does not count, and a nested call from setValue(0)
    // would return at once because the raw value is below 1.
    listener_ = turn_->addListener([this] {
      if (turn_->isAnimating() || turn_->rawValue() < 1) return;
      turn_->setValue(0);
      turn_->forward();
    });
    turn_->forward();
  }
  void dispose() override {
    // The listener goes before the stop, since a notification from a controller standing at its
    // end would start another turn.
    turn_->removeListener(listener_);
    turn_->stop();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    return tk::make<SpinningArcLeaf>(turn_, widget().color, widget().stroke, widget().extent);
  }

 private:
  std::shared_ptr<tk::AnimationController> turn_;
  tk::ListenerId listener_ = 0;
};

// The decoration of a container at its animation's current point; without
// an animation (nothing has changed yet) the end.
struct DecorationSteps {
  std::shared_ptr<tk::AnimationController> animation;
  tk::BoxDecoration begin, end;
  tk::BoxDecoration value() const { return animation ? lerpDecoration(begin, end, animation->value()) : end; }
};

// The room a border takes on each side; a missing decoration or border takes none. build() adds it
// to the padding so that the child does not lie under the border, and keepsLayout compares it.
tk::EdgeInsets borderInsets(const std::optional<tk::BoxDecoration>& d) {
  if (!d || !d->border) return {};
  const tk::Border& b = *d->border;
  return {b.left.paintedWidth(), b.top.paintedWidth(), b.right.paintedWidth(), b.bottom.paintedWidth()};
}

tk::EdgeInsets plus(const tk::EdgeInsets& a, const tk::EdgeInsets& b) {
  return {a.left + b.left, a.top + b.top, a.right + b.right, a.bottom + b.bottom};
}

// The container's one render object: lays its child out as a constrained
// box around a padding would (the constraints enforced, the child inset by
// the padding), paints the underlay and then the decoration of the moment
// under the child, and takes hits on the underlay. It takes every tick of
// its animation itself and repaints only when the decoration it shows
// changes.
class RenderQuietBox final : public tk::RenderProxyBox {
 public:
  // What the layout depends on, compared as a whole in set(). The padding arrives with the border
  // widths already added by build().
  struct Box {
    std::optional<tk::BoxConstraints> constraints;
    tk::EdgeInsets padding;
    bool operator==(const Box&) const = default;
  };
  RenderQuietBox(std::optional<DecorationSteps> steps, std::optional<tk::BoxDecoration> underlay, Box box)
      : underlay_(std::move(underlay)), box_(box) {
    setSteps(std::move(steps));
  }
  ~RenderQuietBox() override { unlisten(); }

  void set(std::optional<DecorationSteps> steps, std::optional<tk::BoxDecoration> underlay, Box box) {
    if (!(underlay == underlay_)) {
      underlay_ = std::move(underlay);
      markNeedsPaint();
    }
    if (!(box == box_)) {
      box_ = box;
      markNeedsLayout();
    }
    // Needs no dirty mark of its own: setSteps ends in follow(), which asks for a repaint if the
    // decoration shown differs.
    setSteps(std::move(steps));
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const tk::Rect rect = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    if (underlay_) underlay_->paint(context.canvas(), rect);
    if (shown_) shown_->paint(context.canvas(), rect);
    RenderProxyBox::paint(context, offset);
  }

 protected:
  bool hitTestSelf(tk::Offset position) override { return underlay_ && underlay_->hitTest(size(), position); }

  void performLayout() override {
    const tk::BoxConstraints c = enforced(constraints());
    tk::RenderBox* child = this->child();
    // build() leaves the child out only when the container's own constraints are tight, so the
    // smallest size is the one asked for, as far as the incoming constraints allow it.
    if (child == nullptr) return setSize(c.smallest());
    const tk::EdgeInsets& p = box_.padding;
    // The child is offered what the padding leaves, and the padding is added back for the box
    // itself. With a tight width of 50 and 4 of padding on each side, the child is laid out at 42
    // and the box comes to 42 + 8 = 50.
    child->layout(c.deflate(p), true);
    child->parentDataAs<tk::BoxParentData>().offset = {p.left, p.top};
    setSize(c.constrain({child->size().width + p.horizontal(), child->size().height + p.vertical()}));
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    // Repeats the arithmetic of performLayout without placing the child; the two have to change
    // together, or the dry answer would differ from the real size.
    const tk::BoxConstraints c = enforced(constraints);
    if (child() == nullptr) return c.smallest();
    const tk::EdgeInsets& p = box_.padding;
    const tk::Size s = child()->getDryLayout(c.deflate(p));
    return c.constrain({s.width + p.horizontal(), s.height + p.vertical()});
  }
  double computeMinIntrinsicWidth(double height) override { return intrinsic(true, true, height); }
  double computeMaxIntrinsicWidth(double height) override { return intrinsic(true, false, height); }
  double computeMinIntrinsicHeight(double width) override { return intrinsic(false, true, width); }
  double computeMaxIntrinsicHeight(double width) override { return intrinsic(false, false, width); }

 private:
  tk::BoxConstraints enforced(const tk::BoxConstraints& incoming) const {
    return box_.constraints ? box_.constraints->enforce(incoming) : incoming;
  }
  // An intrinsic extent along one axis, as a constrained box around a padding gives it.
  double intrinsic(bool horizontal, bool min, double cross) {
    const std::optional<tk::BoxConstraints>& a = box_.constraints;
    const tk::EdgeInsets& p = box_.padding;
    // A tight axis has one possible extent, so the child need not be asked.
    if (a && (horizontal ? a->hasBoundedWidth() && a->hasTightWidth() : a->hasBoundedHeight() && a->hasTightHeight()))
      return horizontal ? a->minWidth : a->minHeight;
    double extent = 0;
    if (tk::RenderBox* c = child()) {
      // The child is asked with the cross extent less the padding on that axis. For a width at
      // height 20, with vertical padding 6 and horizontal padding 8, it is asked at 14; an answer
      // of 30 gives 38. The floor of 0 covers padding larger than the extent.
      const double rest = std::max(0.0, cross - (horizontal ? p.vertical() : p.horizontal()));
      const double inner = horizontal ? (min ? c->getMinIntrinsicWidth(rest) : c->getMaxIntrinsicWidth(rest))
                                      : (min ? c->getMinIntrinsicHeight(rest) : c->getMaxIntrinsicHeight(rest));
      extent = inner + (horizontal ? p.horizontal() : p.vertical());
    }
    if (!a) return extent;
    return horizontal ? a->constrainWidth(extent) : a->constrainHeight(extent);
  }
  void setSteps(std::optional<DecorationSteps> steps) {
    const auto animation = [](const std::optional<DecorationSteps>& s) { return s ? s->animation : nullptr; };
    // The state makes its controller at the first change, so this goes from null to a controller
    // during the life of the box. unlisten() has to run while steps_ still holds the controller
    // that listener_ belongs to.
    if (animation(steps) != animation(steps_)) {
      unlisten();
      steps_ = std::move(steps);
      listen();
    } else {
      steps_ = std::move(steps);
    }
    // New ends can change the decoration without a tick, and without a controller no tick comes at
    // all, so the shown value is brought up to date here.
    follow();
  }
  void listen() {
    if (steps_ && steps_->animation) listener_ = steps_->animation->addListener([this] { follow(); });
  }
  void unlisten() {
    if (steps_ && steps_->animation) steps_->animation->removeListener(listener_);
  }
  // The one place that sets shown_, which paint() reads. Missing steps clear it, and a tick that
  // yields an equal decoration costs no repaint.
  void follow() {
    std::optional<tk::BoxDecoration> now;
    if (steps_) now = steps_->value();
    if (now == shown_) return;
    shown_ = std::move(now);
    markNeedsPaint();
  }

  std::optional<DecorationSteps> steps_;
  std::optional<tk::BoxDecoration> underlay_;
  std::optional<tk::BoxDecoration> shown_;
  Box box_;
  tk::ListenerId listener_ = 0;
};

class QuietBox final : public tk::SingleChildRenderObjectWidget {
 public:
  QuietBox(std::optional<DecorationSteps> steps, std::optional<tk::BoxDecoration> underlay, RenderQuietBox::Box box,
           tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)),
        steps_(std::move(steps)),
        underlay_(std::move(underlay)),
        box_(box) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderQuietBox>(steps_, underlay_, box_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderQuietBox&>(renderObject).set(steps_, underlay_, box_);
  }

 private:
  std::optional<DecorationSteps> steps_;
  std::optional<tk::BoxDecoration> underlay_;
  RenderQuietBox::Box box_;
};

// Fills the space it is offered, and is 0 where the space is unbounded.
class RenderFillBounded final : public tk::RenderBox {
 public:
  bool sizedByParent() const override { return true; }
  void performResize() override { setSize(fill(constraints())); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return fill(c); }

 private:
  static tk::Size fill(const tk::BoxConstraints& c) {
    // An unbounded axis asks for 0, and constrain() raises that to the minimum: a width of up to
    // 100 with an unbounded height of at least 30 gives 100 x 30.
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 0.0, c.maxHeight < tk::kInfinity ? c.maxHeight : 0.0});
  }
};

class FillBounded final : public tk::LeafRenderObjectWidget {
 public:
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderFillBounded>();
  }
};

// Most containers never change their decoration: the controller is made at
// the first change.
class QuietAnimatedContainerState final : public tk::StateOf<QuietAnimatedContainer> {
 public:
  void initState() override {
    end_ = widget().target();
    begin_ = end_;
  }
  void didUpdateWidget(const tk::StatefulWidget&) override {
    const std::optional<tk::BoxDecoration> target = widget().target();
    // Compared by value, so a parent that rebuilds with an equal decoration does not restart the
    // animation. Changes of child, padding or constraints still take effect at once through
    // build().
    if (target == end_) return;
    // From wherever the decoration stands now towards the new one.
    begin_ = current();
    // Replaced only after current() has been read, which blends towards the old end_. Before the
    // first change there is no controller, and current() then gives the old end itself.
    end_ = target;
    if (!animation_) {
      animation_ = std::make_shared<tk::AnimationController>(widget().duration(), widget().options().curve);
      listener_ = animation_->addListener([this] {
        // In quiet mode the decorated box follows the ticks by itself.
        if (rebuilds_ && mounted()) setState([] {});
      });
    }
    animation_->setValue(0);
    animation_->setDuration(widget().duration());
    animation_->setCurve(widget().options().curve);
    animation_->forward();
  }
  void dispose() override {
    if (!animation_) return;
    animation_->removeListener(listener_);
    animation_->stop();
  }

  tk::WidgetPtr build(tk::BuildContext&) override {
    const QuietAnimatedContainer::Options& options = widget().options();
    // Decides who follows the ticks. If the border goes from 1 to 3 wide, the padding has to pass
    // through 2 halfway, which takes a rebuild per tick. With equal widths the padding holds still
    // and the render object repaints alone. The value is set anew after each change of target,
    // since build() follows didUpdateWidget.
    rebuilds_ = !keepsLayout(begin_, end_);
    const std::optional<tk::BoxConstraints> constraints = widget().effectiveConstraints();
    tk::WidgetPtr content = options.child;
    // Without a child a container fills the space it is offered, unless tight constraints already
    // fix its size.
    if (!content && !(constraints && constraints->isTight())) content = tk::make<FillBounded>();
    RenderQuietBox::Box box{constraints, {}};
    // Without content there is nothing to pad.
    if (content) box.padding = plus(options.padding.value_or(tk::EdgeInsets{}), borderInsets(current()));
    // begin_ counts too, so the box stays in place while a decoration fades out to none.
    const bool decorated = begin_ || end_ || options.underlay;
    // With nothing to paint, constrain or pad, the child stands alone. It cannot be null here:
    // without constraints, a missing child was replaced by the filler above.
    if (!decorated && !constraints && box.padding == tk::EdgeInsets{}) return content;
    std::optional<DecorationSteps> steps;
    if (begin_ || end_) {
      const tk::BoxDecoration none;
      // A missing side becomes an empty decoration, so a decoration appears from nothing and fades
      // into nothing.
      steps = DecorationSteps{animation_, begin_.value_or(none), end_.value_or(none)};
      // In rebuilding mode both ends are pinned to the value of this moment, the same one the
      // padding was computed from. Otherwise the render object would follow the next tick by
      // itself and paint a border that the padding does not match yet.
      if (rebuilds_) steps->begin = steps->end = steps->value();
    }
    return tk::make<QuietBox>(std::move(steps), options.underlay, box, std::move(content));
  }

 private:
  std::optional<tk::BoxDecoration> current() const {
    if (!begin_ && !end_) return std::nullopt;
    const tk::BoxDecoration none;
    // Without a controller nothing has changed yet, so 1.0 picks the end.
    return lerpDecoration(begin_.value_or(none), end_.value_or(none), animation_ ? animation_->value() : 1.0);
  }

  std::shared_ptr<tk::AnimationController> animation_;
  std::optional<tk::BoxDecoration> begin_, end_;
  bool rebuilds_ = false;
  tk::ListenerId listener_ = 0;
};

class AnimatedStyledTextState final : public tk::StateOf<AnimatedStyledText> {
 public:
  void initState() override {
    animation_ = std::make_shared<tk::AnimationController>(widget().duration, widget().curve);
    animation_->setValue(1);
    begin_ = end_ = widget().style;
    // The label follows this notifier, so a tick changes the style without a call to build().
    style_ = std::make_shared<tk::ValueNotifier<tk::TextStyle>>(widget().style);
    listener_ =
        animation_->addListener([this] { style_->setValue(tk::lerpTextStyle(begin_, end_, animation_->value())); });
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // The text is fixed in the cached label, so another text needs a new one; a change of style
    // alone keeps it.
    if (static_cast<const AnimatedStyledText&>(old).text != widget().text) label_.reset();
    if (widget().style == end_) return;
    // The notifier holds the style on show, also in the middle of an animation. Both ends are set
    // before the controller moves, because its listener reads them.
    begin_ = style_->value();
    end_ = widget().style;
    animation_->setValue(0);
    animation_->setDuration(widget().duration);
    animation_->setCurve(widget().curve);
    animation_->forward();
  }
  void dispose() override {
    animation_->removeListener(listener_);
    animation_->stop();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    // The same element each time: the toolkit leaves the label's subtree alone.
    if (label_) return label_;
    TextSetup setup;
    setup.align = tk::TextAlign::center;
    setup.softWrap = true;
    setup.overflow = TextOverflow::clip;
    // Gets the current style as its start and the notifier for later ones, which is what allows
    // the label to be kept across style changes.
    label_ = tk::make<ColorCachedText>(widget().text, style_->value(), setup, style_);
    return label_;
  }

 private:
  std::shared_ptr<tk::AnimationController> animation_;
  tk::TextStyle begin_, end_;
  std::shared_ptr<tk::ValueNotifier<tk::TextStyle>> style_;
  tk::WidgetPtr label_;
  tk::ListenerId listener_ = 0;
};

double lerpNumber(double a, double b, double t) { return a + (b - a) * t; }

// A side that is not drawn grows from nothing in the other side's colour.
tk::BorderSide lerpSide(tk::BorderSide a, tk::BorderSide b, double t) {
  if (a.style == tk::BorderStyle::none && b.style != tk::BorderStyle::none)
    a = {tk::colorWithAlpha(b.color, 0), 0, b.style};
  // Cannot follow the replacement above, which gave a the drawn style of b. For a side of width 2
  // that goes away, the halfway point is 1 wide in the same colour at half its alpha.
  if (b.style == tk::BorderStyle::none && a.style != tk::BorderStyle::none)
    b = {tk::colorWithAlpha(a.color, 0), 0, a.style};
  // Styles do not blend. Between two different drawn styles, that of a holds until lerpDecoration
  // returns b outright at t = 1.
  return {tk::colorLerp(a.color, b.color, t), lerpNumber(a.width, b.width, t), a.style};
}

tk::Radius lerpRadius(const tk::Radius& a, const tk::Radius& b, double t) {
  return {lerpNumber(a.x, b.x, t), lerpNumber(a.y, b.y, t)};
}

}  // namespace

tk::BoxDecoration lerpDecoration(const tk::BoxDecoration& a, const tk::BoxDecoration& b, double t) {
  // The ends come back unchanged, so a finished animation shows exactly its target, and a curve
  // that overshoots below 0 or above 1 is cut off here.
  if (t <= 0) return a;
  if (t >= 1) return b;
  // Starting from b means that whatever is not blended below takes its new value as soon as t is
  // above 0.
  tk::BoxDecoration out = b;
  // A missing colour counts as transparent, so a fill fades in or out; with both missing, none is
  // added.
  if (a.color || b.color)
    out.color = tk::colorLerp(a.color.value_or(tk::colors::transparent), b.color.value_or(tk::colors::transparent), t);
  if (a.border || b.border) {
    const tk::Border none;
    const tk::Border& from = a.border ? *a.border : none;
    const tk::Border& to = b.border ? *b.border : none;
    out.border = tk::Border{lerpSide(from.top, to.top, t), lerpSide(from.right, to.right, t),
                            lerpSide(from.bottom, to.bottom, t), lerpSide(from.left, to.left, t)};
  }
  if (a.borderRadius || b.borderRadius) {
    const tk::BorderRadius zero{};
    const tk::BorderRadius& from = a.borderRadius ? *a.borderRadius : zero;
    const tk::BorderRadius& to = b.borderRadius ? *b.borderRadius : zero;
    out.borderRadius = tk::BorderRadius{
        lerpRadius(from.topLeft, to.topLeft, t), lerpRadius(from.topRight, to.topRight, t),
        lerpRadius(from.bottomRight, to.bottomRight, t), lerpRadius(from.bottomLeft, to.bottomLeft, t)};
  }
  // Shadows are blended pair by pair in list order. With different counts there are no pairs, and
  // the shadows of b show at once.
  if (a.boxShadow.size() == b.boxShadow.size()) {
    for (std::size_t i = 0; i < b.boxShadow.size(); ++i) {
      const tk::BoxShadow& x = a.boxShadow[i];
      const tk::BoxShadow& y = b.boxShadow[i];
      out.boxShadow[i] =
          tk::BoxShadow{tk::colorLerp(x.color, y.color, t),
                        {lerpNumber(x.offset.dx, y.offset.dx, t), lerpNumber(x.offset.dy, y.offset.dy, t)},
                        lerpNumber(x.blurRadius, y.blurRadius, t),
                        lerpNumber(x.spreadRadius, y.spreadRadius, t)};
    }
  }
  return out;
}

// Whether a decoration change leaves the padding alone from start to end. Equal insets at both
// ends suffice because widths blend linearly: 2 to 2 is 2 all the way. A decoration or border on
// one side only counts as a change, even if its insets are zero.
bool keepsLayout(const std::optional<tk::BoxDecoration>& a, const std::optional<tk::BoxDecoration>& b) {
  if (!a || !b) return !a && !b;
  if (a->border.has_value() != b->border.has_value()) return false;
  return borderInsets(a) == borderInsets(b);
}

std::optional<tk::BoxDecoration> QuietAnimatedContainer::target() const {
  // A decoration wins over the plain colour, which is then ignored; the colour alone becomes a
  // decoration that has just a fill, so both animate along the same path.
  if (options_.decoration) return options_.decoration;
  if (options_.color) {
    tk::BoxDecoration filled;
    filled.color = options_.color;
    return filled;
  }
  return std::nullopt;
}

std::optional<tk::BoxConstraints> QuietAnimatedContainer::effectiveConstraints() const {
  // A width or height tightens the given constraints on its axis, or makes new ones when there are
  // none. With neither, the constraints pass through as they are and may be empty.
  if (!options_.width && !options_.height) return options_.constraints;
  if (options_.constraints) return options_.constraints->tighten(options_.width, options_.height);
  return tk::BoxConstraints::tightFor(options_.width, options_.height);
}

std::unique_ptr<tk::State> SlidingBox::createState() const { return std::make_unique<SlidingBoxState>(); }

std::unique_ptr<tk::State> SpinningArc::createState() const { return std::make_unique<SpinningArcState>(); }

std::unique_ptr<tk::State> AnimatedStyledText::createState() const {
  return std::make_unique<AnimatedStyledTextState>();
}

std::unique_ptr<tk::State> QuietAnimatedContainer::createState() const {
  return std::make_unique<QuietAnimatedContainerState>();
}

}  // namespace kestrel
