#include "kestrel/src/impl/utils/quiet_animations.h"

#include <cmath>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"

namespace kestrel {

namespace {

// The left edge of a sliding box at the animation's current point.
struct SlidingLeft {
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
  ~RenderSlidingBox() override { left_.animation->removeListener(listener_); }

  void set(SlidingLeft left, double width, tk::BoxDecoration decoration) {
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

  bool sizedByParent() const override { return true; }
  void performResize() override {
    const tk::Size big = constraints().biggest();
    setSize(std::isfinite(big.width) && std::isfinite(big.height) ? big : constraints().smallest());
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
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
    animation_->setValue(1);
    tween_ = {widget().left(), widget().left()};
  }
  void didUpdateWidget(const tk::StatefulWidget&) override {
    if (widget().left() == tween_.end) return;
    // From wherever the box stands now towards the new left.
    tween_ = {tween_.at(animation_->value()), widget().left()};
    animation_->setValue(0);
    animation_->setDuration(widget().duration());
    animation_->setCurve(widget().curve());
    animation_->forward();
  }
  void dispose() override { animation_->stop(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    return tk::make<SlidingBoxLeaf>(SlidingLeft{animation_, tween_}, widget().width(), widget().decoration());
  }

 private:
  std::shared_ptr<tk::AnimationController> animation_;
  tk::Tween tween_;
};

}  // namespace

std::unique_ptr<tk::State> SlidingBox::createState() const { return std::make_unique<SlidingBoxState>(); }

}  // namespace kestrel
