// VChange: which field numbers one applied record touched, as told to a node's
// listeners; WireKeys: the reusable collector the reader fills while a change
// record is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kestrel {

class WireKeys {
 public:
  WireKeys() { keys_.reserve(8); }
  void add(int64_t tag) { keys_.push_back(tag); }
  // True when one of the field numbers read is a reference field.
  bool any() const;
  // Emptied, its room kept.
  void clear() { keys_.clear(); }
  size_t count() const { return keys_.size(); }
  int64_t at(size_t i) const { return keys_[i]; }
  std::vector<int64_t>& raw() { return keys_; }

 private:
  std::vector<int64_t> keys_;
};

// True for the field numbers whose value is a model or a list of models.
bool isReferenceTag(int64_t tag);

struct VChange {
  bool fromReference = false;
  int64_t count = -1;  // -1: every field may have changed
  int64_t key0 = 0, key1 = 0, key2 = 0, key3 = 0;
  std::optional<std::vector<int64_t>> allKeys;  // only from five keys on
  // By reference: the key of the model whose own record changed, 0 when
  // not known; from a second one on, moreOrigins holds them all.
  int64_t origin = 0;
  std::shared_ptr<const std::vector<int64_t>> moreOrigins;

  static const VChange& everyField();
  static const VChange& everyFieldByReference();
  static VChange ofKeys(const WireKeys& keys);
  // The notice a referring model hears when the model under `originKey`
  // changed and nobody heard it there.
  static VChange byReference(int64_t originKey);

  // The keys of the models the notice started at, each once, in the order
  // they reached this model; empty for a direct change. Valid while this
  // change is.
  std::span<const int64_t> origins() const;

  bool touches(int64_t tag) const;
  bool isOnly(const std::set<int64_t>& tags) const;
  std::optional<std::vector<int64_t>> keys() const;
  bool touchesBounds() const { return touches(1154) || touches(705); }
};

}  // namespace kestrel
