// Where a window context's top-level SDL window stands on X11 and in what
// state, asked of the window manager (EWMH and ICCCM): the content's
// placement and its measured origin, the maximized, minimized and full
// screen states, windows kept above their owner, and the rounded corners of
// a window that may turn translucent. Platform thread only.
//
// An owned window stands above its owner through WM_TRANSIENT_FOR, set only
// while both windows are mapped. A transient does not follow its owner on
// X11, so an owner that moves moves its attached windows by as much itself.
// The rounded corners are an X Shape bounding mask, renewed on each resize.
//
//   WindowPlacement placement([this] { return window_.get(); });
//   placement.setBounds(100, 50, 800, 600);   // content's top-left at (100, 50)
//   placement.windowEvent(event.window);      // SDL's window events
//   if (auto full = placement.takeFullScreenChange()) tellRenderer(*full);
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/quillon_surface.h"

struct SDL_Window;

namespace quillon {

// The radius of a translucent-capable window's own corners: Linux has no
// system value to read.
double windowCornerRadius();

class WindowPlacement {
 public:
  // `window` answers the SDL window, null once it is gone.
  explicit WindowPlacement(std::function<SDL_Window*()> window);
  ~WindowPlacement();
  WindowPlacement(const WindowPlacement&) = delete;
  WindowPlacement& operator=(const WindowPlacement&) = delete;

  // The content's size when both are above 0, and its top-left at (x, y)
  // of the root window whatever the size.
  void setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  // The content's top-left, kept until a move, a resize or a change of
  // display or of the screens.
  std::optional<Origin> origin();
  // The window, or a window inside it, has the keyboard focus.
  bool focused() const;
  // 1 maximized, 2 minimized, 3 full screen, anything else normal.
  void setState(std::int32_t state);
  void setVisible(bool visible);
  // The owner's view (an X window), 0 for none: the window stays above the
  // top-level window that holds it.
  void setOwner(unsigned long ownerView);
  // Cuts the corners with `radius` from now on (0 stops).
  void roundCorners(double radius);

  // SDL's window events of this window: moves, resizes, display and state changes.
  void windowEvent(const SDL_WindowEvent& event);
  // Whether the window is in full screen, once that changed since the last take.
  std::optional<bool> takeFullScreenChange();
  // The next origin measures again (the screens changed).
  void forgetOrigin() { keptOrigin_.reset(); }

 private:
  SDL_Window* window() const { return window_(); }
  unsigned long xWindow() const;
  WindowPlacement* ownerPlacement() const;
  std::vector<WindowPlacement*> owned() const;
  void attachToOwner();
  void detachFromOwner();
  void attachOwned();
  void moveContentTo(int x, int y);
  void moveBy(int dx, int dy);
  // Moves the attached windows along when the content moved.
  void followTo(Origin position);
  void applyCorners();

  std::function<SDL_Window*()> window_;
  std::optional<Origin> keptOrigin_;
  unsigned long ownerWindow_ = 0;
  bool attached_ = false;
  // The content's top-left as last seen, to tell how far it moved.
  std::optional<Origin> lastPosition_;
  bool following_ = false;
  bool fullScreen_ = false;
  double cornerRadius_ = 0;
  bool shaped_ = false;
};

}  // namespace quillon
