// The number each tooltip got when it became visible. A tooltip shown
// again gets a new number and with it a new identity, so its balloon fades
// in again instead of keeping the old one's state.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace kestrel {

class TooltipShowings {
 public:
  void update(const std::vector<int64_t>& visible) {
    std::map<int64_t, int64_t> kept;
    for (const int64_t id : visible) {
      const auto it = showings_.find(id);
      kept[id] = it != showings_.end() ? it->second : next_++;
    }
    showings_ = std::move(kept);
  }
  int64_t of(int64_t id) const {
    const auto it = showings_.find(id);
    return it == showings_.end() ? 0 : it->second;
  }

 private:
  std::map<int64_t, int64_t> showings_;
  int64_t next_ = 1;
};

}  // namespace kestrel
