// The one hovered control of an engine. The toolkit tells every nested
// region under the pointer of enter and exit; SWT wants MouseEnter and
// MouseExit for the innermost control alone. Controls report whether the
// pointer is inside them (setActive, with their nesting depth); one
// microtask later the deepest of them (the first entered on a tie) becomes
// the hovered control: the old one gets its crossing callback with false,
// the new one with true. While a pointer is held down anywhere, or a settle
// hold is open, the hovered control stays and only its hover timer stops.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/foundation/loop.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

class HoverExclusivityArbiter {
 public:
  using Crossing = std::function<void(bool entered)>;
  using Cancel = std::function<void()>;
  using Control = const void*;

  static HoverExclusivityArbiter& instance();

  void registerControl(Control control, Crossing crossing, Cancel cancel);
  void unregister(Control control);
  void setActive(Control control, int depth, bool isActive, tk::Offset globalPosition);
  void flushPending();
  // Freezes the hovered control until the answered callback runs (2 s at most).
  std::function<void()> holdSettle();
  void settleAfterFrame();
  void settle();

  // The pointer-down flag of the drag tracker.
  void setPointerDown(bool down) { pointerDown_ = down; }
  bool pointerDown() const { return pointerDown_; }
  // Global position of the crossings being resolved (none after the resolve).
  const std::optional<tk::Offset>& position() const { return position_; }
  Control hovered() const { return hovered_; }

 private:
  struct Entry {
    Crossing crossing;
    Cancel cancel;
  };
  Entry* find(Control control);
  void resolve();

  std::optional<tk::Offset> position_;
  std::vector<std::pair<Control, int>> active_;  // in order of entering
  std::unordered_map<Control, Entry> entries_;   // a shell may hold thousands
  Control hovered_ = nullptr;
  bool resolvePending_ = false;
  int holds_ = 0;
  bool pointerDown_ = false;
};

}  // namespace kestrel
