// Entries of a model's per-column lists, read without bounds surprises: a
// list the host left out, or one shorter than the column, has no entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kestrel/src/models/optional_list.h"

namespace kestrel {

// The entry at k, or null when the list is absent or k lies outside it.
template <class T>
const T* entryAt(const OptionalList<T>& list, std::int64_t k) {
  if (!list || k < 0 || k >= static_cast<std::int64_t>(list->size())) return nullptr;
  return &(*list)[static_cast<std::size_t>(k)];
}

// The model at k of a list of models, or null.
template <class T>
std::shared_ptr<T> sharedEntryAt(const OptionalList<std::shared_ptr<T>>& list, std::int64_t k) {
  const auto* entry = entryAt(list, k);
  return entry == nullptr ? nullptr : *entry;
}

}  // namespace kestrel
