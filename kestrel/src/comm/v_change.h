// VChange: which field numbers one applied record touched, as told to a node's
// listeners; WireKeys: the reusable collector the reader fills while a change
// record is read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace kestrel {

class WireKeys {
 public:
  WireKeys() : keys_(8) {}
  void add(int64_t tag) {
    if (count_ == keys_.size()) keys_.resize(keys_.size() * 2);
    keys_[count_++] = tag;
  }
  // True when one of the field numbers read is a reference field.
  bool any() const;
  void clear() { count_ = 0; }
  size_t count() const { return count_; }
  int64_t at(size_t i) const { return keys_[i]; }

 private:
  std::vector<int64_t> keys_;
  size_t count_ = 0;
};

// True for the field numbers whose value is a model or a list of models.
bool isReferenceTag(int64_t tag);

struct VChange {
  bool fromReference = false;
  int64_t count = -1;  // -1: every field may have changed
  int64_t key0 = 0, key1 = 0, key2 = 0, key3 = 0;
  std::optional<std::vector<int64_t>> allKeys;  // only from five keys on

  static const VChange& everyField();
  static const VChange& everyFieldByReference();
  static VChange ofKeys(const WireKeys& keys);

  bool touches(int64_t tag) const;
  bool isOnly(const std::set<int64_t>& tags) const;
  std::optional<std::vector<int64_t>> keys() const;
  bool touchesBounds() const { return touches(1154) || touches(705); }
};

}  // namespace kestrel
