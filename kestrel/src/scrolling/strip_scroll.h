// Horizontal tab strips that scroll: the wheel and bringing a tab into view.
//
// stripWheelTarget answers where a wheel event would move a strip (a
// vertical wheel scrolls it sideways), or none when it would not move it;
// wheelStrip claims the event through the pointer-signal resolver only
// then, so a strip at its end lets the wheel reach the next claimant.
//
// StripReveal brings a strip's target box (its selected tab) into view
// after the frame: when scheduled (at most once a frame), and when the
// strip's viewport or extent changed since the last attempt.
//
//   reveal = std::make_shared<StripReveal>(controller, [this] { return selectedTabBox(); },
//                                          [this] { return mounted(); });
//   reveal->schedule();  // after a selection change
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scroll_controller.h"

namespace kestrel {

std::optional<double> stripWheelTarget(const tk::ScrollPosition& position, const tk::PointerEvent& event);
void wheelStrip(const std::shared_ptr<tk::ScrollController>& controller, const tk::PointerEvent& event);
// Ends the box at the viewport's end when it ends past it, then starts it
// at the viewport's start when it starts before it; no animation. The box
// lies in the horizontal scroll view that shows the position.
void revealInStrip(tk::ScrollPosition& position, const tk::RenderBox& box);

class StripReveal {
 public:
  StripReveal(std::shared_ptr<tk::ScrollController> controller, std::function<tk::RenderBox*()> target,
              std::function<bool()> canReveal);
  ~StripReveal();
  StripReveal(const StripReveal&) = delete;
  StripReveal& operator=(const StripReveal&) = delete;
  // A reveal after the current frame (a frame is asked for).
  void schedule();
  // The strip's overflow check saw its metrics: reveals once per change.
  void metricsChanged();
  // True while a reveal scrolls the strip: the strip's scroll listeners
  // tell such scrolls from the user's.
  bool revealing() const { return revealing_; }

 private:
  void reveal();

  std::shared_ptr<tk::ScrollController> controller_;
  std::function<tk::RenderBox*()> target_;
  std::function<bool()> canReveal_;
  bool scheduled_ = false;
  std::optional<double> lastViewport_, lastMaxExtent_;
  bool revealing_ = false;
  tk::Lifetime life_;
};

}  // namespace kestrel
