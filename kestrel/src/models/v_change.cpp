/*
 * Condenses the field numbers read from a record into a change notice and answers questions about
 * it. ofKeys copies the collector's keys, the first four inline and, from five on, all of them in
 * a list too. The queries therefore check for a negative count first, then for the list, then the
 * inline keys.
 */
#include "kestrel/src/models/v_change.h"

#include <algorithm>
#include <array>

#include "kestrel/src/models/models_fwd.h"

namespace kestrel {

namespace {
const std::array<bool, kReferenceTagLimit>& referenceTable() {
  static const auto table = [] {
    std::array<bool, kReferenceTagLimit> t{};
    for (int64_t tag : kReferenceTags) t[static_cast<size_t>(tag)] = true;
    return t;
  }();
  return table;
}
}  // namespace

bool isReferenceTag(int64_t tag) {
  // The range test comes first because a negative tag cast to size_t would index far past the
  // table.
  return tag >= 0 && tag < kReferenceTagLimit && referenceTable()[static_cast<size_t>(tag)];
}

bool WireKeys::any() const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (isReferenceTag(keys_[i])) return true;
  return false;
}

const VChange& VChange::everyField() {
  static const VChange change{};
  return change;
}

const VChange& VChange::everyFieldByReference() {
  // A count of -1 makes touches() true for every tag, as in everyField(); the origin stays 0, so
  // origins() is empty.
  static const VChange change{true, -1, 0, 0, 0, 0, std::nullopt};
  return change;
}

VChange VChange::byReference(int64_t originKey) {
  VChange c;
  c.fromReference = true;
  c.origin = originKey;
  return c;
}

std::span<const int64_t> VChange::origins() const {
  if (moreOrigins) return {moreOrigins->data(), moreOrigins->size()};
  // The span points into this object, so it must not outlive it.
  if (origin != 0) return {&origin, 1};
  return {};
}

VChange VChange::ofKeys(const WireKeys& keys) {
  VChange c;
  c.count = static_cast<int64_t>(keys.count());
  int64_t* inline_keys[] = {&c.key0, &c.key1, &c.key2, &c.key3};
  for (size_t i = 0; i < 4 && i < keys.count(); ++i) *inline_keys[i] = keys.at(i);
  // With five keys, key0 to key3 hold only the first four; a search of those alone would miss the
  // fifth.
  if (keys.count() >= 5) {
    c.allKeys.emplace();
    for (size_t i = 0; i < keys.count(); ++i) c.allKeys->push_back(keys.at(i));
  }
  return c;
}

bool VChange::touches(int64_t tag) const {
  if (count < 0) return true;
  if (allKeys) return std::find(allKeys->begin(), allKeys->end(), tag) != allKeys->end();
  const int64_t inline_keys[] = {key0, key1, key2, key3};
  for (int64_t i = 0; i < count && i < 4; ++i)
    if (inline_keys[i] == tag) return true;
  return false;
}

// No keys at all gives true, while an unknown set (count -1) gives false.
bool VChange::isOnly(const std::set<int64_t>& tags) const {
  if (count < 0) return false;
  if (allKeys) return std::all_of(allKeys->begin(), allKeys->end(), [&](int64_t k) { return tags.count(k) > 0; });
  const int64_t inline_keys[] = {key0, key1, key2, key3};
  for (int64_t i = 0; i < count && i < 4; ++i)
    if (tags.count(inline_keys[i]) == 0) return false;
  return true;
}

std::optional<std::vector<int64_t>> VChange::keys() const {
  if (count < 0) return std::nullopt;
  if (allKeys) return allKeys;
  const int64_t inline_keys[] = {key0, key1, key2, key3};
  return std::vector<int64_t>(inline_keys, inline_keys + std::min<int64_t>(count, 4));
}

}  // namespace kestrel
