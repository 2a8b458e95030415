#include "toolkit/foundation/lifetime.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/foundation/errors.h"

namespace tk::lifetime_slots {

namespace {

using Generation = std::atomic<std::uint32_t>;

constexpr unsigned chunkBits = 14;
constexpr std::uint32_t chunkSize = 1u << chunkBits;
constexpr std::uint32_t maxChunks = 1u << 14;  // 2^28 slots

// The slots in chunks that never move, so that a watch reads its slot
// without a lock while other threads add chunks. The table is never
// destroyed: a watch may still be read while the process exits.
class Table {
 public:
  Generation& at(std::uint32_t slot) {
    return chunks_[slot >> chunkBits].load(std::memory_order_acquire)[slot & (chunkSize - 1)];
  }

  // A slot never handed out before.
  std::uint32_t fresh() {
    const std::uint32_t slot = next_.fetch_add(1, std::memory_order_relaxed);
    const std::uint32_t chunk = slot >> chunkBits;
    if (chunk >= maxChunks) throw StateError("Too many lifetimes alive at once");
    if (chunks_[chunk].load(std::memory_order_acquire) == nullptr) {
      const std::lock_guard lock(mutex_);
      if (chunks_[chunk].load(std::memory_order_relaxed) == nullptr) {
        owned_[chunk] = std::make_unique<Generation[]>(chunkSize);
        chunks_[chunk].store(owned_[chunk].get(), std::memory_order_release);
      }
    }
    return slot;
  }

  // Slots freed by threads that have ended, for any thread to reuse.
  void give(std::vector<std::uint32_t>& slots) {
    if (slots.empty()) return;
    const std::lock_guard lock(mutex_);
    pool_.insert(pool_.end(), slots.begin(), slots.end());
    pooled_.store(true, std::memory_order_relaxed);
  }
  bool take(std::vector<std::uint32_t>& into) {
    if (!pooled_.load(std::memory_order_relaxed)) return false;
    const std::lock_guard lock(mutex_);
    into.swap(pool_);
    pooled_.store(false, std::memory_order_relaxed);
    return !into.empty();
  }

 private:
  std::array<std::atomic<Generation*>, maxChunks> chunks_{};
  std::array<std::unique_ptr<Generation[]>, maxChunks> owned_;
  std::atomic<std::uint32_t> next_{0};
  std::mutex mutex_;
  std::vector<std::uint32_t> pool_;
  std::atomic<bool> pooled_{false};
};

// Holds the table without ever running its destructor.
union Immortal {
  Immortal() : table() {}
  ~Immortal() {}
  Table table;
};

Table& table() {
  static Immortal holder;
  return holder.table;
}

// Each thread reuses the slots it freed without taking a lock; what is left
// when the thread ends goes to the shared pool, and so does a slot freed
// by a thread-local object destroyed after this list.
thread_local bool listGone = false;

struct FreeSlots {
  std::vector<std::uint32_t> slots;
  ~FreeSlots() {
    listGone = true;
    table().give(slots);
  }
};

std::vector<std::uint32_t>& freeSlots() {
  thread_local FreeSlots free;
  return free.slots;
}

}  // namespace

Generation& generation(std::uint32_t slot) { return table().at(slot); }

std::pair<std::uint32_t, std::uint32_t> acquire() {
  if (!listGone) {
    std::vector<std::uint32_t>& free = freeSlots();
    if (!free.empty() || table().take(free)) {
      const std::uint32_t slot = free.back();
      free.pop_back();
      return {slot, table().at(slot).load(std::memory_order_relaxed)};
    }
  }
  const std::uint32_t slot = table().fresh();
  table().at(slot).store(1, std::memory_order_release);
  return {slot, 1};
}

void release(std::uint32_t slot, std::uint32_t generation) {
  // 0 is the generation no watch is alive at.
  const std::uint32_t next = generation + 1 == 0 ? 1 : generation + 1;
  table().at(slot).store(next, std::memory_order_release);
  if (listGone) {
    std::vector<std::uint32_t> one{slot};
    table().give(one);
    return;
  }
  freeSlots().push_back(slot);
}

}  // namespace tk::lifetime_slots
