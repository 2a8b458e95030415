// At rest, an editable control (Text, CCombo) shows a cheap picture of its
// content; it becomes the live editor while hovered, while its own
// conditions hold (focus, an open list) and during a hand-over, when a
// press or a host focus request must reach the live editor. The control
// owns one AtRestHandover and tests live() together with its own flags.
//
//   handover_.handOver([this] { applyPressToEditor(); handover_.handedOver(); });
#pragma once

#include <functional>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class AtRestHandover {
 public:
  explicit AtRestHandover(tk::State& control) : control_(control) {}
  AtRestHandover(const AtRestHandover&) = delete;
  AtRestHandover& operator=(const AtRestHandover&) = delete;

  bool hovered() const { return hovered_; }
  bool handingOver() const { return handingOver_; }
  // The mixin's share of the control's liveness test.
  bool live() const { return hovered_ || handingOver_; }

  // From the control's pointer enter (true) and exit (false).
  void setHovered(bool flag) {
    if (flag == hovered_) return;
    control_.setState([&] { hovered_ = flag; });
  }
  // Makes the control live in the next frame, then runs the callback there
  // if the control is still mounted.
  void handOver(std::function<void()> callback) {
    control_.setState([&] { handingOver_ = true; });
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard([this, callback = std::move(callback)](tk::Micros) {
      if (control_.mounted()) callback();
    }));
    binding.scheduleFrame();
  }
  // The live editor took over; focus (or hover) keeps it live from now on.
  void handedOver() { handingOver_ = false; }

 private:
  tk::State& control_;
  bool hovered_ = false;
  bool handingOver_ = false;
  tk::Lifetime life_;
};

}  // namespace kestrel
