// recurringCapacity: the capacity to give a large buffer whose size creeps
// from one use to the next (a long text that grows a unit a keystroke, its
// Modify, its echo). Rounded up to a coarse step, the next buffer asks for
// the same size as the one just freed, and the allocator hands that memory
// back instead of mapping fresh pages that fault on every first touch.
//
//   std::u16string text;
//   text.reserve(recurringCapacity(n));   // units; small sizes are exact
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel {

// Sizes from here on are rounded (in elements; one to two bytes each here).
inline constexpr std::size_t kRecurringFrom = std::size_t{1} << 19;
inline constexpr std::size_t kRecurringStep = std::size_t{1} << 15;

constexpr std::size_t recurringCapacity(std::size_t elements) {
  if (elements < kRecurringFrom) return elements;
  return (elements + kRecurringStep - 1) / kRecurringStep * kRecurringStep;
}

// `to` gets room for `units`: its own buffer when that is large enough, else
// a fresh one of the recurring capacity (its old contents are dropped).
inline void roomRecurring(std::u16string& to, std::size_t units) {
  if (to.capacity() < units) {
    std::u16string grown;
    grown.reserve(recurringCapacity(units));
    to = std::move(grown);
  }
}

// `to` becomes `from`, in a buffer given room as roomRecurring does.
inline void assignRecurring(std::u16string& to, std::u16string_view from) {
  roomRecurring(to, from.size());
  to.assign(from);
}

}  // namespace kestrel
