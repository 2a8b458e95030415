/*
 * Turns the settings held by widgets into render objects. A createRenderObject builds a new object
 * from the widget's fields and hands ownership to the caller; the matching updateRenderObject
 * writes the same fields into an object that already exists, so a changed setting needs no new
 * object. Positioned, Flexible and LayoutId create nothing here: their applyParentData writes into
 * the parent data attached to a render object and reports whether it changed. The methods are
 * const and keep no reference to the objects they make or receive.
 */
#include "toolkit/widgets/basic.h"

namespace tk {

namespace {

// Unchecked downcast: the static_cast compiles for any render class and tests nothing at run time.
// Each updateRenderObject must therefore name the class its own createRenderObject makes, and must
// be called only with such an object; any other is undefined behavior. Change the class in one
// method and the other has to follow.
template <class R>
R& as(RenderObject& r) {
  return static_cast<R&>(r);
}

}  // namespace

// Both create and update take their constraints from here, so a new box and an updated one get the
// same limits for the same width and height.
BoxConstraints SizedBox::constraints() const { return BoxConstraints::tightFor(width_, height_); }
std::unique_ptr<RenderObject> SizedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(constraints());
}
void SizedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedBox>(r).setAdditionalConstraints(constraints());
}

std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(constraints_);
}
// Works on the same render class as SizedBox, but passes the stored constraints on as they are
// instead of deriving them from a width and height.
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedBox>(r).setAdditionalConstraints(constraints_);
}

std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderPadding>(padding_);
}
void Padding::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderPadding>(r).setPadding(padding_); }

std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderPositionedBox>(alignment_, widthFactor_, heightFactor_);
}
// The constructor takes all three values at once, while an update needs two setters; without the
// second call the object would keep its old factors.
void Align::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderPositionedBox>(r).setAlignment(alignment_);
  as<RenderPositionedBox>(r).setFactors(widthFactor_, heightFactor_);
}

std::unique_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedOverflowBox>(alignment_, limits_);
}
void OverflowBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedOverflowBox>(r).set(alignment_, limits_);
}

std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOffstage>(offstage_);
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderOffstage>(r).setOffstage(offstage_);
}

std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderIgnorePointer>(ignoring_);
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderIgnorePointer>(r).setIgnoring(ignoring_);
}

// The render object takes no settings, so there is nothing to carry over and no update is defined
// here.
std::unique_ptr<RenderObject> RepaintBoundary::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderRepaintBoundary>();
}

std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderTransform>(transform_, origin_, alignment_, transformHitTests_);
}
// The four values match the constructor's arguments in createRenderObject. A setting added to only
// one of the two methods would either be missing from new objects or stay stale in existing ones.
void Transform::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderTransform>(r).set(transform_, origin_, alignment_, transformHitTests_);
}

std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOpacity>(opacity_);
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderOpacity>(r).setOpacity(opacity_); }

std::unique_ptr<RenderObject> ClipRect::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderClipRect>(behavior_);
}
void ClipRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClipRect>(r).setClipBehavior(behavior_);
}

std::unique_ptr<RenderObject> ClipRRect::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderClipRRect>(radius_, behavior_);
}
void ClipRRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClipRRect>(r).set(radius_, behavior_);
}

std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderDecoratedBox>(decoration_, position_);
}
void DecoratedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderDecoratedBox>(r).set(decoration_, position_);
}

std::unique_ptr<RenderObject> ColoredBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderColoredBox>(color_);
}
void ColoredBox::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderColoredBox>(r).setColor(color_); }

std::unique_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderColorFiltered>(filter_);
}
void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderColorFiltered>(r).setFilter(filter_);
}

std::unique_ptr<RenderObject> ShaderMask::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderShaderMask>(shader_, mode_);
}
void ShaderMask::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderShaderMask>(r).set(shader_, mode_);
}

std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomPaint>(painter_, foreground_, size_);
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderCustomPaint>(r).set(painter_, foreground_, size_);
}

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderStack>(alignment_, fit_, clip_);
}
void Stack::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderStack>(r).set(alignment_, fit_, clip_);
}

// Returns true only if a stored value was changed, so applying the same widget twice gives true at
// most once. With left stored as 10, an edges_ that differs only by left 20 writes all six fields
// and returns true; the next call finds them equal and returns false.
bool Positioned::applyParentData(RenderObject& r) const {
  // The type is final: comparing it costs less than a dynamic_cast, paid
  // per positioned child on every build.
  ParentData* data = r.parentData();
  // The null test has to come first, since typeid on a dereferenced null pointer throws
  // std::bad_typeid. The exact type match is also what makes the static_cast below valid.
  if (data == nullptr || typeid(*data) != typeid(StackParentData)) return false;
  auto* d = static_cast<StackParentData*>(data);
  // Gathers the stored values so that one comparison covers all six. The initializers are
  // positional and must keep to the member order of Edges, or values would be compared with the
  // wrong side.
  const Edges now{d->left, d->top, d->right, d->bottom, d->width, d->height};
  if (now == edges_) return false;
  d->left = edges_.left;
  d->top = edges_.top;
  d->right = edges_.right;
  d->bottom = edges_.bottom;
  d->width = edges_.width;
  d->height = edges_.height;
  return true;
}

std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderFlex>(config_);
}
// The settings travel as one config_ value, so a member added to it reaches both creation and
// update without a change here.
void Flex::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderFlex>(r).set(config_); }

// Flex and fit are compared together and written together: going from flex 1 to 2 with the same
// fit returns true, and a repeat returns false.
bool Flexible::applyParentData(RenderObject& r) const {
  // dynamic_cast yields null for a null pointer as well as for parent data of another type, so the
  // single null test below covers both cases, and nothing is written.
  auto* d = dynamic_cast<FlexParentData*>(r.parentData());
  if (d == nullptr || (d->flex == flex_ && d->fit == fit_)) return false;
  d->flex = flex_;
  d->fit = fit_;
  return true;
}

std::unique_ptr<RenderObject> CustomMultiChildLayout::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomMultiChildLayoutBox>(delegate_);
}
void CustomMultiChildLayout::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderCustomMultiChildLayoutBox>(r).setDelegate(delegate_);
}

// Follows the same contract as Flexible: false for missing or foreign parent data and for an id
// that is already stored, true once a different id has been written.
bool LayoutId::applyParentData(RenderObject& r) const {
  auto* d = dynamic_cast<MultiChildLayoutParentData*>(r.parentData());
  if (d == nullptr || d->id == id_) return false;
  d->id = id_;
  return true;
}

std::unique_ptr<RenderObject> Text::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderParagraph>(span_, options_);
}
void Text::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderParagraph>(r).set(span_, options_); }

}  // namespace tk
