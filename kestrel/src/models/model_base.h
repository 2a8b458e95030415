// The common base of the mirrored models: WireReadable (anything the model
// reader can fill), VWidget (every widget model), the value a field shows to
// visitWire, and the adopt/reference helpers the generated classes use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/models/models_fwd.h"
#include "kestrel/src/models/optional_list.h"

namespace kestrel {

class VWidget;

// What visitWire reports for one field; monostate is "absent".
using WireValue =
    std::variant<std::monostate, bool, int64_t, double, std::u16string, std::vector<std::optional<std::u16string>>,
                 std::vector<int64_t>, std::vector<double>, std::vector<uint8_t>, std::shared_ptr<const WireReadable>,
                 std::vector<std::shared_ptr<const WireReadable>>>;
using WireVisitor = std::function<void(int64_t tag, const WireValue& value)>;

// A model that reports its fields (resource models; VWidget has its own).
class WireVisitable {
 public:
  virtual ~WireVisitable() = default;
  virtual void visitWire(const WireVisitor& visit) const = 0;
};

using Adopt = std::function<std::shared_ptr<VWidget>(const std::shared_ptr<VWidget>&)>;
using ReferenceVisitor = std::function<void(const std::shared_ptr<VWidget>&)>;

class VWidget : public WireReadable {
 public:
  VWidget() = default;
  VWidget(const VWidget&) = delete;
  VWidget& operator=(const VWidget&) = delete;

  // What a model's key is made of (id and type number) comes first, next to
  // its class, so that finding and keying a model reads one cache line.
  int64_t id = 1;
  int64_t version = 0;
  int64_t style = 0;  // 6208

 private:
  mutable std::optional<int64_t> wireType_;

 public:
  std::string widgetName = "Widget";

  // The widget type number of widgetName, computed once.
  int64_t wireType() const;
  // Fills that cache ahead, for a model made for a known type number; it
  // must be the number of widgetName.
  void setWireType(int64_t type) { wireType_ = type; }

  std::string wireClassName() const override { return "VWidget"; }
  bool readWire(int64_t tag, WidgetWireReader& r) override;
  virtual void visitWire(const WireVisitor& visit) const;
  virtual void copyFrom(const VWidget& other);
  virtual void adoptChildren(const Adopt& adopt);
  // Every model this one references, adopted or not: what keeps them alive.
  virtual void visitReferences(const ReferenceVisitor& visit) const;
  // The models that the field of this tag references, visited as
  // visitReferences visits them; false when the tag is no reference field.
  virtual bool visitReferencesAt(int64_t tag, const ReferenceVisitor& visit) const;
  // Lets go of every model this one references (its node left the registry).
  virtual void dropReferences();
  virtual bool isItem() const { return false; }

 protected:
  // For the generated classes, which name their models as they make them.
  explicit VWidget(const char* name) : widgetName(name) {}
};

// --- visitWire values ---
inline WireValue wireValue(const std::optional<bool>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(const std::optional<int64_t>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(int64_t v) { return WireValue(v); }
inline WireValue wireValue(const std::optional<double>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(const std::optional<std::u16string>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(const std::u16string& v) { return WireValue(v); }
inline WireValue wireValue(const OptionalList<std::optional<std::u16string>>& v) {
  return v ? WireValue(*v) : WireValue();
}
WireValue wireValue(const OptionalList<std::u16string>& v);
inline WireValue wireValue(const OptionalList<int64_t>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(const OptionalList<double>& v) { return v ? WireValue(*v) : WireValue(); }
inline WireValue wireValue(const OptionalList<uint8_t>& v) { return v ? WireValue(*v) : WireValue(); }
WireValue wireValue(const OptionalList<char16_t>& v);
template <class T>
WireValue wireValue(const std::shared_ptr<T>& v) {
  return v ? WireValue(std::shared_ptr<const WireReadable>(v)) : WireValue();
}
template <class T>
WireValue wireValue(const OptionalList<std::shared_ptr<T>>& v) {
  if (!v) return WireValue();
  std::vector<std::shared_ptr<const WireReadable>> out(v->begin(), v->end());
  return WireValue(std::move(out));
}

// --- adoption ---
// The adopted model must be of the field's class; anything else fails the adoption.
std::shared_ptr<VWidget> checkedAdopt(const Adopt& adopt, const std::shared_ptr<VWidget>& model);
[[noreturn]] void throwWrongAdoptedClass(const VWidget& got, const char* wanted);

template <class T>
void adoptOne(std::shared_ptr<T>& field, const Adopt& adopt) {
  if (!field) return;
  auto adopted = checkedAdopt(adopt, field);
  auto typed = std::dynamic_pointer_cast<T>(adopted);
  if (!typed) throwWrongAdoptedClass(*adopted, typeid(T).name());
  field = std::move(typed);
}
template <class T>
void adoptEach(OptionalList<std::shared_ptr<T>>& list, const Adopt& adopt) {
  if (!list) return;
  for (auto& element : *list) adoptOne(element, adopt);
}
template <class T>
void visitRefs(const std::shared_ptr<T>& field, const ReferenceVisitor& visit) {
  if (field) visit(field);
}
template <class T>
void visitRefs(const OptionalList<std::shared_ptr<T>>& list, const ReferenceVisitor& visit) {
  if (!list) return;
  // A long list's models lie apart: each is loaded a few visits ahead.
  constexpr std::size_t kAhead = 8;
  const auto& elements = *list;
  const std::size_t n = elements.size();
  for (std::size_t i = 0; i < n; ++i) {
    const T* ahead = elements[i + kAhead < n ? i + kAhead : i].get();
    __builtin_prefetch(ahead != nullptr ? static_cast<const void*>(ahead) : &elements);
    if (elements[i]) visit(elements[i]);
  }
}

}  // namespace kestrel
