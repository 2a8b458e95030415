// FlatIntMap: a hash map from 64-bit integer keys to small values, kept in
// one array of slots (open addressing, linear probing, erase by backward
// shift). The registry's keys arrive by the thousand per message: a slot
// array costs one cache line per lookup and no allocation per entry, where a
// node-based map costs a bucket, a node and a heap block.
//
// Slots move when the map grows and when an entry is erased, so a pointer to
// a value is good only until the next insert or erase. Iteration follows the
// slots, not the order of insertion.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace kestrel {

// kWidgetKeys: the keys are widget keys (type + id x 65536), whose id sits
// above the low 16 bits; otherwise plain integers such as ids.
template <class V, bool kWidgetKeys = false>
class FlatIntMap {
 public:
  FlatIntMap() = default;
  FlatIntMap(FlatIntMap&& other) noexcept { swap(other); }
  FlatIntMap& operator=(FlatIntMap&& other) noexcept {
    FlatIntMap moved(std::move(other));
    swap(moved);
    return *this;
  }
  FlatIntMap(const FlatIntMap& other) { copyFrom(other); }
  FlatIntMap& operator=(const FlatIntMap& other) {
    if (this != &other) {
      FlatIntMap copy(other);
      swap(copy);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* find(std::int64_t key) {
    if (key == kEmpty) return hasEmptyKey_ ? &emptyKeyValue_ : nullptr;
    if (slotsUsed() == 0) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) return &s.value;
      if (s.key == kEmpty) return nullptr;
    }
  }
  const V* find(std::int64_t key) const { return const_cast<FlatIntMap*>(this)->find(key); }
  bool contains(std::int64_t key) const { return find(key) != nullptr; }

  // The key's value, default-made when the key was not there; the flag
  // tells whether it was added.
  std::pair<V*, bool> tryEmplace(std::int64_t key) {
    if (key == kEmpty) {
      const bool added = !hasEmptyKey_;
      if (added) {
        hasEmptyKey_ = true;
        ++size_;
      }
      return {&emptyKeyValue_, added};
    }
    if (needsRoomFor(1)) grow(size_ + 1);
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) return {&s.value, false};
      if (s.key == kEmpty) {
        s.key = key;
        ++size_;
        return {&s.value, true};
      }
    }
  }
  V& operator[](std::int64_t key) { return *tryEmplace(key).first; }

  bool erase(std::int64_t key) {
    if (key == kEmpty) {
      if (!hasEmptyKey_) return false;
      hasEmptyKey_ = false;
      emptyKeyValue_ = V();
      --size_;
      return true;
    }
    if (slotsUsed() == 0) return false;
    std::size_t i = home(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == kEmpty) return false;
      i = (i + 1) & mask_;
    }
    // Pull later entries of the probe run back into the hole, so that no
    // lookup stops early at it.
    for (std::size_t j = (i + 1) & mask_; slots_[j].key != kEmpty; j = (j + 1) & mask_) {
      const std::size_t h = home(slots_[j].key);
      const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (between) continue;
      slots_[i].key = slots_[j].key;
      slots_[i].value = std::move(slots_[j].value);
      i = j;
    }
    slots_[i].key = kEmpty;
    slots_[i].value = V();
    --size_;
    return true;
  }

  // Where a lookup of the key starts (some valid address when the map has
  // no slots), and loading it ahead of a lookup that comes soon.
  const void* homeAddress(std::int64_t key) const {
    return capacity_ != 0 ? static_cast<const void*>(&slots_[home(key)]) : this;
  }
  // Unconditional: GCC drops a prefetch that is all a branch does.
  void prefetch(std::int64_t key) const { __builtin_prefetch(homeAddress(key)); }

  // Room for `more` entries beyond those held, so that a known number of
  // inserts grows the array at most once.
  void reserveMore(std::size_t more) {
    if (needsRoomFor(more)) grow(size_ + more);
  }

  void clear() {
    slots_.reset();
    capacity_ = 0;
    mask_ = 0;
    shift_ = 64;
    size_ = 0;
    hasEmptyKey_ = false;
    emptyKeyValue_ = V();
  }

  // Empties the map but keeps its slots, for a map that fills up again.
  void clearKeepingRoom() {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (slots_[i].key != kEmpty) slots_[i] = Slot();
    size_ = 0;
    hasEmptyKey_ = false;
    emptyKeyValue_ = V();
  }

  // f(key, value) for every entry, in slot order. The map must not change
  // while this runs.
  template <class F>
  void forEach(F&& f) const {
    if (hasEmptyKey_) f(kEmpty, emptyKeyValue_);
    for (std::size_t i = 0; i < capacity_; ++i)
      if (slots_[i].key != kEmpty) f(slots_[i].key, slots_[i].value);
  }

 private:
  // The key that marks a free slot; an entry under it lives beside the array.
  static constexpr std::int64_t kEmpty = std::numeric_limits<std::int64_t>::min();
  struct Slot {
    std::int64_t key = kEmpty;
    [[no_unique_address]] V value{};
  };

  std::size_t home(std::int64_t key) const {
    // Hosts number their widgets in runs, and messages list them in that
    // order: a run of 8 neighbouring ids shares a block of neighbouring
    // slots, so that walking a run touches few cache lines. The blocks are
    // spread by Fibonacci hashing (the high bits of the product).
    std::uint64_t x = static_cast<std::uint64_t>(key);
    if constexpr (kWidgetKeys) x = std::rotr(x, 16);  // the id low, the type high
    const std::uint64_t block = x >> 3;
    return static_cast<std::size_t>(((block * 0x9E3779B97F4A7C15ULL) >> shift_) + (x & 7)) & mask_;
  }
  // At most three quarters of the slots are used.
  bool needsRoomFor(std::size_t more) const { return (slotsUsed() + more) * 4 > capacity_ * 3; }
  std::size_t slotsUsed() const { return size_ - (hasEmptyKey_ ? 1 : 0); }

  void grow(std::size_t wanted) {
    std::size_t capacity = capacity_ < 16 ? 16 : capacity_;
    while (wanted * 4 > capacity * 3) capacity *= 2;
    if (capacity == capacity_) return;
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t oldCapacity = capacity_;
    slots_ = std::make_unique<Slot[]>(capacity);
    capacity_ = capacity;
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].key == kEmpty) continue;
      std::size_t j = home(old[i].key);
      while (slots_[j].key != kEmpty) j = (j + 1) & mask_;
      slots_[j].key = old[i].key;
      slots_[j].value = std::move(old[i].value);
    }
  }

  void copyFrom(const FlatIntMap& other) {
    if (other.capacity_ > 0) {
      slots_ = std::make_unique<Slot[]>(other.capacity_);
      for (std::size_t i = 0; i < other.capacity_; ++i) slots_[i] = other.slots_[i];
    }
    capacity_ = other.capacity_;
    mask_ = other.mask_;
    shift_ = other.shift_;
    size_ = other.size_;
    hasEmptyKey_ = other.hasEmptyKey_;
    emptyKeyValue_ = other.emptyKeyValue_;
  }

  void swap(FlatIntMap& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(size_, other.size_);
    std::swap(hasEmptyKey_, other.hasEmptyKey_);
    std::swap(emptyKeyValue_, other.emptyKeyValue_);
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
  bool hasEmptyKey_ = false;
  V emptyKeyValue_{};
};

}  // namespace kestrel

namespace kestrel {

// A set of 64-bit integers on the same slots.
template <bool kWidgetKeys = false>
class BasicFlatIntSet {
 public:
  // True when the key was added.
  bool insert(std::int64_t key) { return map_.tryEmplace(key).second; }
  bool contains(std::int64_t key) const { return map_.contains(key); }
  bool erase(std::int64_t key) { return map_.erase(key); }
  void prefetch(std::int64_t key) const { map_.prefetch(key); }
  void reserveMore(std::size_t more) { map_.reserveMore(more); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  void clear() { map_.clear(); }

 private:
  struct None {};
  FlatIntMap<None, kWidgetKeys> map_;
};
using FlatIntSet = BasicFlatIntSet<false>;
using WidgetKeySet = BasicFlatIntSet<true>;

}  // namespace kestrel
