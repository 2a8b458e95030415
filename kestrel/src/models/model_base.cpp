/*
 * Gives models their base behaviour: one field, the style, and no references to others. The free
 * helpers turn lists into visitor values and check adoption results for the templates in the
 * header.
 */
#include "kestrel/src/models/model_base.h"

#include "kestrel/src/comm/widget_key.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

int64_t VWidget::wireType() const {
  // The number is kept after the first call, so a later change of widgetName does not alter it.
  if (!wireType_) wireType_ = WidgetKey::typeOf(widgetName);
  return *wireType_;
}

bool VWidget::readWire(int64_t tag, WidgetWireReader& r) {
  // Returns before anything is taken from r, so the value is still unread for the caller.
  if (tag != 6208) return false;
  style = r.zigzag();
  return true;
}

void VWidget::visitWire(const WireVisitor& visit) const { visit(6208, WireValue(style)); }

void VWidget::copyFrom(const VWidget& other) { style = other.style; }

void VWidget::adoptChildren(const Adopt&) {}

void VWidget::visitReferences(const ReferenceVisitor&) const {}
bool VWidget::visitReferencesAt(int64_t, const ReferenceVisitor&) const { return false; }

void VWidget::dropReferences() {}

WireValue wireValue(const OptionalList<std::u16string>& v) {
  // An absent list becomes monostate; an empty one stays an empty vector.
  if (!v) return WireValue();
  return WireValue(std::vector<std::optional<std::u16string>>(v->begin(), v->end()));
}

WireValue wireValue(const OptionalList<char16_t>& v) {
  if (!v) return WireValue();
  // Characters widen to numbers: u'A' is shown as 65.
  return WireValue(std::vector<int64_t>(v->begin(), v->end()));
}

std::shared_ptr<VWidget> checkedAdopt(const Adopt& adopt, const std::shared_ptr<VWidget>& model) {
  auto adopted = adopt(model);
  // The message reads model->widgetName, so model must not be null; adoptOne returns early for
  // null fields.
  if (!adopted) throw tk::StateError("adoption gave no model for " + model->widgetName);
  return adopted;
}

void throwWrongAdoptedClass(const VWidget& got, const char* wanted) {
  throw tk::StateError(std::string("adoption gave a ") + got.wireClassName() + " where a " + wanted + " belongs");
}

}  // namespace kestrel
