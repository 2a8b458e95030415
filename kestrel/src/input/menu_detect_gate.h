// MenuDetectGate: the host's say on a context menu. A menu-detect press
// proposes on the control's menu gate (verdict "menu/verdict", 400 ms,
// open when the host does not answer) right before the control sends
// MenuDetect; a verdict doit true, or a time-out while the control still
// names a menu, opens the menu once. A late true still opens it when the
// time-out did not.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrel {

class MenuDetectGate {
 public:
  static void withhold(std::int64_t type, std::int64_t id, std::function<void()> open,
                       std::function<bool()> stillWanted);
  // Drops the control's gate and what is pending on it.
  static void forget(std::int64_t id);
};

}  // namespace kestrel
