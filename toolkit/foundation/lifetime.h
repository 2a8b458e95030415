// Whether an object is still alive, for callbacks that may outlive it.
//
// The owner keeps a Lifetime member; a callback that may run after the owner
// is gone is wrapped with guard(fn), or keeps a Watch and asks alive():
//
//   timer = loop.after(ms, life_.guard([this] { fire(); }));
//
// The token ends with its owner or earlier through end() (a dispose that
// comes before the destructor). It is neither copied nor moved, because a
// copy would outlive the owner it speaks for.
//
// A lifetime holds a slot in one table for the whole process; the slot's
// generation moves on when the lifetime ends, and a watch is the slot and
// the generation it saw. A watch is therefore two integers: trivially
// copyable and small enough that guard([this] { ... }) fits in
// std::function's own storage, with no allocation per guarded callback.
// Slots are reused; an old watch of a reused slot still sees an older
// generation. A watch may be read on any thread, like the weak reference it
// replaces; lifetimes may be made and ended on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tk {

namespace lifetime_slots {
// The generation of a slot that a lifetime holds.
std::atomic<std::uint32_t>& generation(std::uint32_t slot);
// A free slot and its current generation (never 0).
std::pair<std::uint32_t, std::uint32_t> acquire();
// Moves the slot's generation on and frees the slot.
void release(std::uint32_t slot, std::uint32_t generation);
}  // namespace lifetime_slots

class Lifetime {
 public:
  // A cheap copyable view of a lifetime.
  class Watch {
   public:
    Watch() = default;
    bool alive() const {
      return generation_ != 0 && lifetime_slots::generation(slot_).load(std::memory_order_acquire) == generation_;
    }

   private:
    friend class Lifetime;
    Watch(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;  // 0: never alive
  };

  Lifetime() {
    const auto [slot, generation] = lifetime_slots::acquire();
    slot_ = slot;
    generation_ = generation;
  }
  ~Lifetime() { end(); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  bool alive() const { return generation_ != 0; }
  void end() {
    if (generation_ == 0) return;
    lifetime_slots::release(slot_, generation_);
    generation_ = 0;
  }
  Watch watch() const { return Watch(slot_, generation_); }

  // fn, doing nothing once this lifetime has ended.
  template <class F>
  auto guard(F fn) const {
    return [watch = watch(), fn = std::move(fn)](auto&&... args) mutable {
      if (watch.alive()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace tk
