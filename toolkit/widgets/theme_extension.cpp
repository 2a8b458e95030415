#include "toolkit/widgets/theme_extension.h"

#include <algorithm>
#include <cmath>

namespace tk {
namespace {

bool typeBefore(const ThemeExtensionPtr& a, std::type_index b) { return a->type() < b; }

}  // namespace

ThemeExtensions::ThemeExtensions(std::vector<ThemeExtensionPtr> records) {
  for (ThemeExtensionPtr& record : records) put(std::move(record));
}

void ThemeExtensions::put(ThemeExtensionPtr record) {
  if (!record) return;
  const auto at = std::lower_bound(records_.begin(), records_.end(), record->type(), typeBefore);
  if (at != records_.end() && (*at)->type() == record->type()) {
    const auto place = std::find(ordered_.begin(), ordered_.end(), *at);
    *place = record;
    *at = std::move(record);
  } else {
    ordered_.push_back(record);
    records_.insert(at, std::move(record));
  }
}

std::size_t ThemeExtensions::index(std::type_index type) const {
  return static_cast<std::size_t>(std::lower_bound(records_.begin(), records_.end(), type, typeBefore) -
                                  records_.begin());
}

const ThemeExtension* ThemeExtensions::find(std::type_index type) const {
  const auto at = std::lower_bound(records_.begin(), records_.end(), type, typeBefore);
  return at != records_.end() && (*at)->type() == type ? at->get() : nullptr;
}

ThemeExtensions ThemeExtensions::lerp(const ThemeExtensions& other, double t) const {
  ThemeExtensions out;
  out.records_.reserve(std::max(records_.size(), other.records_.size()));
  out.ordered_.reserve(out.records_.capacity());
  // records_ is sorted, so the results stay sorted; the order follows this set.
  for (const ThemeExtensionPtr& record : records_) {
    out.records_.push_back(record->lerpExtension(other.find(record->type()), t));
  }
  for (const ThemeExtensionPtr& record : ordered_) out.ordered_.push_back(out.records_[index(record->type())]);
  if (!(t < 0.5) || std::isnan(t)) {
    for (const ThemeExtensionPtr& record : other.ordered_) {
      if (find(record->type()) == nullptr) out.put(record);
    }
  }
  return out;
}

bool ThemeExtensions::operator==(const ThemeExtensions& other) const {
  if (records_.size() != other.records_.size()) return false;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i] == other.records_[i]) continue;
    if (!records_[i]->equalsExtension(*other.records_[i])) return false;
  }
  return true;
}

std::size_t ThemeExtensions::hash() const {
  std::size_t h = records_.size();
  for (const ThemeExtensionPtr& record : records_) h = h * 31 + record->hashExtension();
  return h;
}

}  // namespace tk
