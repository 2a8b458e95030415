/*
 * Lets a child be built in the middle of layout. The element gives its render box a callback. When
 * the box is laid out it passes its constraints to that callback, which runs the widget's builder
 * and updates the child element, and only then does the box lay out whatever child it now has.
 * Widget updates and dependency changes never build directly: they set needsBuild_ and ask for
 * layout.
 */
#include "toolkit/widgets/layout_builder.h"

namespace tk {

namespace {

class RenderLayoutBuilder final : public RenderBox {
 public:
  std::function<void(const BoxConstraints&)> onLayout;
  std::size_t maxChildren() const override { return 1; }
  void paint(PaintingContext& context, Offset offset) override { defaultPaint(context, offset); }
  void rebuildNeeded() { markNeedsLayout(); }

 protected:
  void performLayout() override {
    // The callback may add, replace or remove the render child, so child() has to be read after
    // it. With no child the box takes the smallest size allowed.
    if (onLayout) onLayout(constraints());
    if (RenderBox* c = child()) {
      c->layout(constraints(), true);
      setSize(constraints().constrain(c->size()));
    } else {
      setSize(constraints().smallest());
    }
  }
  // A dry pass does not run the builder, so the answer does not depend on the constraints or the
  // child.
  Size computeDryLayout(const BoxConstraints&) override { return {}; }
};

class LayoutBuilderElement final : public RenderObjectElement {
 public:
  void mount(Element* parent) override {
    RenderObjectElement::mount(parent);
    // The callback holds a bare pointer to this element, which is why unmount() clears it. It can
    // be set only after the base mount, since box() dereferences the render object.
    box().onLayout = [this](const BoxConstraints& c) { layoutCallback(c); };
  }
  void update(WidgetPtr newWidget) override {
    RenderObjectElement::update(std::move(newWidget));
    // Without the flag, a new builder under unchanged constraints would be skipped by
    // layoutCallback().
    needsBuild_ = true;
    box().rebuildNeeded();
  }
  void unmount() override {
    box().onLayout = nullptr;
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (child_) visitor(*child_);
  }
  void insertRenderObjectChild(RenderObject& child, Element&) override { box().setChildren({&child}); }
  void removeRenderObjectChild(RenderObject& child) override { box().removeChild(child); }

 protected:
  void performRebuild() override {
    // A dependency changed: build again at the next layout.
    RenderObjectElement::performRebuild();
    needsBuild_ = true;
    box().rebuildNeeded();
  }
  std::unique_ptr<Element> forgetChild(Element& child) override {
    // Ownership passes to the caller only for the child held here; for another element the result
    // is null and child_ stays.
    if (child_.get() != &child) return nullptr;
    return std::move(child_);
  }

 private:
  RenderLayoutBuilder& box() const { return static_cast<RenderLayoutBuilder&>(*renderObject()); }
  void layoutCallback(const BoxConstraints& c) {
    // Layout can run again with nothing new to build. A second pass with equal constraints returns
    // here, while different constraints, or a flag set by update() or performRebuild(), go on to
    // the builder.
    if (!needsBuild_ && hasConstraints_ && c == constraints_) return;
    needsBuild_ = false;
    hasConstraints_ = true;
    constraints_ = c;
    auto build = [this, c] {
      const WidgetPtr built = static_cast<const LayoutBuilder&>(widget()).builder()(*this, c);
      updateChild(child_, built);
    };
    // Layout runs outside the usual rebuild pass, so the child is updated in a build scope of the
    // owner when there is one.
    if (owner() != nullptr) {
      owner()->buildScope(*this, build);
    } else {
      build();
    }
  }
  std::unique_ptr<Element> child_;
  BoxConstraints constraints_;
  bool hasConstraints_ = false;
  bool needsBuild_ = true;
};

}  // namespace

std::unique_ptr<Element> LayoutBuilder::createElement() const { return std::make_unique<LayoutBuilderElement>(); }

std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLayoutBuilder>();
}

}  // namespace tk
