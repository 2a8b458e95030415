// The SWT Slider, drawn as a plain scroll bar: a rounded thumb, over the host's background if it sets one.
// Dragging the thumb sends Selection (88) with detail DRAG, holding the
// primary button on the track pages towards the pointer (PAGE_UP or
// PAGE_DOWN, at once, after 200 ms, then every 50 ms), and a Shift press
// jumps the thumb to the pointer. An interaction whose last change was a
// drag ends with DefaultSelection (86). The user's value shows until the
// host has been quiet for 250 ms.
#pragma once

#include <optional>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/scrolling/scroll_bar_geometry.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

namespace slider_detail {
inline constexpr int64_t kDrag = 1;
inline constexpr int64_t kPageUp = swt::kPageUp;
inline constexpr int64_t kPageDown = swt::kPageDown;
}  // namespace slider_detail

class SliderImpl : public ControlImplOf<SliderSwt, VSlider> {
 public:
  struct Range {
    double minimum = 0, upper = 100, maximum = 100, value = 0, fraction = 0.1, page = 10;
  };

  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Hover, press and animation repaint this control alone.
  bool drawsInOwnLayer() const override { return true; }
  void setValue(const VWidget& current) override;
  void dispose() override;
  Range range();
  // The value drawn: the user's while shown, else the host's.
  double shownValue();

 private:
  ScrollBarGeometry geometry();
  double along(const tk::PointerEvent& event);
  void onDown(const tk::PointerEvent& down);
  void onMove(const tk::PointerEvent& move);
  void onUp();
  bool page();
  void repeatPage();
  void stopPaging();
  void move(double value, int64_t detail);
  void finish();
  void changeStart();
  void change(double value, int64_t detail);
  void changeEnd(double value);
  void awaitReplay();

  // Interaction of the bar.
  std::optional<double> moved_;
  bool started_ = false, paging_ = false, dragging_ = false, hovered_ = false;
  std::optional<double> dragStartPosition_, dragStartValue_;
  std::optional<double> pressPosition_;
  std::optional<double> pagingPosition_;
  int pagingDirection_ = 0;
  double trackLength_ = 0;
  tk::TimerHandle pagingTimer_;
  // What the styled slider keeps between the bar and the host.
  std::optional<double> shown_;
  bool interacting_ = false;
  tk::TimerHandle replayTimer_;
  std::optional<int64_t> lastSent_;
  int64_t lastDetail_ = 0;
  std::optional<Range> lastRange_;
  tk::Lifetime life_;
};

}  // namespace kestrel
