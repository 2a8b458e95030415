/*
 * Turns calls on a placement into SDL calls and X11 requests, and reads state back from SDL and
 * from X properties. A registry of live placements links owners to owned windows by X window id,
 * so no placement holds a pointer to another. Moves made here and moves reported by SDL both end
 * in followTo, which passes the distance on to attached windows, and through them to theirs. The
 * owner's id outlives an attachment: hiding detaches, and showing or restoring attaches again.
 * State requests go to the window manager, so what the code reads just after a request may still
 * be the old state.
 */
#include "bridge/window_placement.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform_window/platform.h"
#include "platform_window/window_channel.h"
#include "platform_window/window_frames.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace quillon {

using platform_window::Platform;
using platform_window::xWindowOf;

namespace {

constexpr double kCornerRadius = 10;
// _NET_WM_STATE's actions and a request's source (an application).
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

// Every placement of the process, in the order made: where an owner finds
// the windows it owns.
std::vector<WindowPlacement*>& placements() {
  // Built at the first call, which a placement's constructor makes, so the list outlives even a
  // placement of static storage.
  static std::vector<WindowPlacement*> all;
  return all;
}

Atom atom(::Display* x, const char* name) { return XInternAtom(x, name, False); }

// A missing property, another type or another format all count as the state not being set. The
// read covers at most 64 atoms.
bool hasNetState(::Display* x, unsigned long window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(x, window, atom(x, "_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &raw) != Success) {
    return false;
  }
  bool found = false;
  if (raw != nullptr && type == XA_ATOM && format == 32) {
    const Atom wanted = atom(x, name);
    // Xlib hands items of format 32 over as C longs, also where a long has 64 bits, so they can be
    // read as Atom directly.
    const auto* atoms = reinterpret_cast<const Atom*>(raw);
    found = std::find(atoms, atoms + count, wanted) != atoms + count;
  }
  if (raw != nullptr) XFree(raw);
  return found;
}

// Asks the window manager to add or remove up to two states of the window.
void requestNetState(::Display* x, unsigned long window, long action, const char* first, const char* second = nullptr) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(x, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(atom(x, first));
  event.xclient.data.l[2] = second != nullptr ? static_cast<long>(atom(x, second)) : 0;
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Without the flush the request could wait in Xlib's output buffer until some later call sends
  // it.
  XFlush(x);
}

// Iconic in the ICCCM's WM_STATE, or hidden in the window manager's state.
bool minimized(::Display* x, unsigned long window) {
  const Atom wmState = atom(x, "WM_STATE");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  bool iconic = false;
  if (XGetWindowProperty(x, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &raw) == Success &&
      raw != nullptr) {
    // WM_STATE has its own atom as its type, and its first long is the state. The count is tested
    // before that long is read.
    iconic = type == wmState && format == 32 && count > 0 && reinterpret_cast<const long*>(raw)[0] == IconicState;
  }
  if (raw != nullptr) XFree(raw);
  return iconic || hasNetState(x, window, "_NET_WM_STATE_HIDDEN");
}

bool isMapped(::Display* x, unsigned long window) {
  XWindowAttributes attributes;
  // A window that is mapped under an unmapped ancestor (IsUnviewable) counts as mapped here.
  return window != 0 && XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

// The top-level window that holds `view`: the first one up the tree that
// the window manager manages (it has WM_STATE), else the last below the root.
unsigned long topLevelOf(::Display* x, unsigned long view) {
  const Atom wmState = atom(x, "WM_STATE");
  for (unsigned long current = view; current != 0;) {
    int count = 0;
    Atom* properties = XListProperties(x, current, &count);
    const bool managed =
        properties != nullptr && std::find(properties, properties + count, wmState) != properties + count;
    if (properties != nullptr) XFree(properties);
    // The client window is met before any frame the window manager put around it, so the result is
    // the client's id, the one that ownerPlacement and owned compare with.
    if (managed) return current;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned childCount = 0;
    // A failed query gives 0, which setOwner takes as no owner.
    if (XQueryTree(x, current, &root, &parent, &children, &childCount) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) return current;
    current = parent;
  }
  return 0;
}

bool hasShape(::Display* x) {
  int event = 0, error = 0;
  return XShapeQueryExtension(x, &event, &error) != 0;
}

// A w x h rounded rectangle of radius r in rows: a pixel is inside when its
// centre is.
std::vector<XRectangle> roundedRows(int w, int h, int r) {
  const auto row = [w](int y, int inset) {
    return XRectangle{static_cast<short>(inset), static_cast<short>(y), static_cast<unsigned short>(w - 2 * inset), 1};
  };
  std::vector<int> insets;
  for (int y = 0; y < r; ++y) {
    const double dy = r - (y + 0.5);
    // The inset is the first pixel whose centre lies in the circle. For r = 10 and y = 0, dy is
    // 9.5, the root of 9.75 is about 3.12, and 10 - 3.12 - 0.5 = 6.38 rounds up to 7. At y = 9 the
    // value is about -0.49, which rounds up to 0.
    insets.push_back(static_cast<int>(std::ceil(r - std::sqrt(r * r - dy * dy) - 0.5)));
  }
  std::vector<XRectangle> rows;
  for (int y = 0; y < r; ++y) rows.push_back(row(y, insets[y]));
  // One rectangle covers all the full-width rows between the corners. At h = 2r there are none,
  // and an empty rectangle is left out.
  if (h > 2 * r) {
    rows.push_back(
        XRectangle{0, static_cast<short>(r), static_cast<unsigned short>(w), static_cast<unsigned short>(h - 2 * r)});
  }
  // The bottom corners mirror the top ones: the insets are taken backwards so that y still grows.
  for (int y = r - 1; y >= 0; --y) rows.push_back(row(h - 1 - y, insets[y]));
  return rows;
}

// Screens come and go: every kept origin goes. SDL calls this on the
// thread that queues an event; display events come from the platform
// thread's pumping only.
int forgetOriginsOnDisplayEvent(void*, SDL_Event* event) {
  if (event->type == SDL_DISPLAYEVENT) {
    for (WindowPlacement* placement : placements()) placement->forgetOrigin();
  }
  // SDL ignores what an event watch returns; the event is queued either way.
  return 0;
}

// Adds the watch once per process, however many placements call; it serves them all through the
// registry.
void watchDisplays() {
  static bool watching = false;
  if (std::exchange(watching, true)) return;
  SDL_AddEventWatch(forgetOriginsOnDisplayEvent, nullptr);
}

}  // namespace

double windowCornerRadius() { return kCornerRadius; }

WindowPlacement::WindowPlacement(std::function<SDL_Window*()> window) : window_(std::move(window)) {
  // The registry holds the bare address, which stays valid because a placement can't be copied and
  // its destructor takes it out.
  placements().push_back(this);
}

WindowPlacement::~WindowPlacement() { std::erase(placements(), this); }

unsigned long WindowPlacement::xWindow() const { return xWindowOf(window()); }

void WindowPlacement::setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  SDL_Window* window = this->window();
  if (window == nullptr) return;
  // A width or height of 0 or less leaves the size as it is, and the call only moves the window.
  if (w > 0 && h > 0) {
    SDL_SetWindowSize(window, w, h);
    // The mask is cut for one size, so a new size needs a new one.
    applyCorners();
  }
  // SDL's position is the content's: it allows for the window manager's frame.
  moveContentTo(x, y);
}

void WindowPlacement::moveContentTo(int x, int y) {
  SDL_Window* window = this->window();
  if (window == nullptr) return;
  SDL_SetWindowPosition(window, x, y);
  // SDL reports no move that it made itself.
  forgetOrigin();
  // The position is read back instead of taking x and y, so that lastPosition_ holds what SDL
  // reports and a later event with the same position moves nothing.
  Origin now;
  SDL_GetWindowPosition(window, &now.x, &now.y);
  followTo(now);
}

void WindowPlacement::moveBy(int dx, int dy) {
  SDL_Window* window = this->window();
  if (window == nullptr) return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  moveContentTo(x + dx, y + dy);
}

void WindowPlacement::followTo(Origin position) {
  // The new position is stored before any child moves. The first one seen only sets the starting
  // point. Later, going from (100, 50) to (130, 40) moves each attached window by (30, -10).
  const std::optional<Origin> last = std::exchange(lastPosition_, position);
  if (!last || (last->x == position.x && last->y == position.y)) return;
  // Owners may own each other: a window being moved along moves nothing back.
  following_ = true;
  for (WindowPlacement* child : owned()) {
    // moveBy ends in the child's own followTo, so windows owned by the child follow too. If two
    // windows own each other, the one that started is marked as following and is skipped.
    if (child->attached_ && !child->following_) child->moveBy(position.x - last->x, position.y - last->y);
  }
  following_ = false;
}

std::optional<Origin> WindowPlacement::origin() {
  if (keptOrigin_) return keptOrigin_;
  SDL_Window* window = this->window();
  if (window == nullptr) return std::nullopt;
  Origin measured;
  SDL_GetWindowPosition(window, &measured.x, &measured.y);
  keptOrigin_ = measured;
  return keptOrigin_;
}

bool WindowPlacement::focused() const {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  // A window of ours inside it (an embedded engine's) counts as the window.
  for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 64; ++depth) {
    if (focus == window) return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, focus, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

void WindowPlacement::setState(std::int32_t state) {
  ::Display* x = Platform::instance().x();
  SDL_Window* sdlWindow = this->window();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return;
  // Mapping an iconic window asks the window manager to restore it (ICCCM).
  const auto deminiaturize = [&] {
    XMapRaised(x, window);
    XFlush(x);
  };
  const bool fullScreen = hasNetState(x, window, "_NET_WM_STATE_FULLSCREEN");
  switch (state) {
    case 1:
      if (minimized(x, window)) deminiaturize();
      if (!platform_window::maximized(sdlWindow)) {
        requestNetState(x, window, kStateAdd, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      }
      break;
    case 2:
      XIconifyWindow(x, window, DefaultScreen(x));
      XFlush(x);
      break;
    case 3:
      if (minimized(x, window)) deminiaturize();
      if (!fullScreen) requestNetState(x, window, kStateAdd, "_NET_WM_STATE_FULLSCREEN");
      break;
    // Undoes one state per call, full screen first. A window that is both full screen and
    // maximized loses only full screen here and keeps its maximized state.
    default:
      if (fullScreen) {
        requestNetState(x, window, kStateRemove, "_NET_WM_STATE_FULLSCREEN");
      } else if (minimized(x, window)) {
        deminiaturize();
      } else if (platform_window::maximized(sdlWindow)) {
        requestNetState(x, window, kStateRemove, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      }
      break;
  }
}

void WindowPlacement::setVisible(bool visible) {
  SDL_Window* window = this->window();
  if (window == nullptr) return;
  if (visible) {
    // Showing comes first because attachToOwner does nothing while either window is unmapped. A
    // pair that can't be attached yet is tried again at the shown or restored event.
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    attachToOwner();
    attachOwned();
    return;
  }
  // The owned windows stay on screen, detached first.
  for (WindowPlacement* child : owned()) child->detachFromOwner();
  detachFromOwner();
  SDL_HideWindow(window);
}

void WindowPlacement::setOwner(unsigned long ownerView) {
  ::Display* x = Platform::instance().x();
  if (window() == nullptr || x == nullptr) return;
  const unsigned long ownerWindow = ownerView != 0 ? topLevelOf(x, ownerView) : 0;
  // The same owner again changes nothing, so the window isn't restacked.
  if (ownerWindow == ownerWindow_) return;
  // Detaching clears attached_; while that is set, attachToOwner would return early and the old
  // owner's hint would stay.
  detachFromOwner();
  ownerWindow_ = ownerWindow;
  attachToOwner();
}

void WindowPlacement::attachToOwner() {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (attached_ || x == nullptr || ownerWindow_ == 0 || !isMapped(x, window) || !isMapped(x, ownerWindow_)) return;
  XSetTransientForHint(x, window, ownerWindow_);
  // A reparented window restacks through the window manager.
  XWindowChanges changes{};
  changes.sibling = ownerWindow_;
  changes.stack_mode = Above;
  // Once framed, the two windows may no longer be siblings, and a plain configure request would
  // then fail. This call sends the request to the root window instead in that case.
  XReconfigureWMWindow(x, window, DefaultScreen(x), CWSibling | CWStackMode, &changes);
  XFlush(x);
  attached_ = true;
  // How far the owner moves from here on is what this window follows.
  if (WindowPlacement* owner = ownerPlacement(); owner != nullptr && !owner->lastPosition_) {
    if (SDL_Window* ownerSdl = owner->window()) {
      Origin position;
      SDL_GetWindowPosition(ownerSdl, &position.x, &position.y);
      owner->lastPosition_ = position;
    }
  }
}

void WindowPlacement::detachFromOwner() {
  // The flag is cleared even when the window is already gone. ownerWindow_ stays, so a later
  // attachToOwner can restore the relation.
  if (!std::exchange(attached_, false)) return;
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return;
  XDeleteProperty(x, window, XA_WM_TRANSIENT_FOR);
  XFlush(x);
}

void WindowPlacement::attachOwned() {
  for (WindowPlacement* child : owned()) child->attachToOwner();
}

// Null when the owner has no placement in this process. The window still stands above such an
// owner, but nothing here moves it along.
WindowPlacement* WindowPlacement::ownerPlacement() const {
  if (ownerWindow_ == 0) return nullptr;
  for (WindowPlacement* placement : placements()) {
    if (placement != this && placement->xWindow() == ownerWindow_) return placement;
  }
  return nullptr;
}

// Returns a copy, so callers can move or detach the windows while they go through it.
std::vector<WindowPlacement*> WindowPlacement::owned() const {
  std::vector<WindowPlacement*> out;
  const unsigned long window = xWindow();
  if (window == 0) return out;
  for (WindowPlacement* placement : placements()) {
    if (placement != this && placement->ownerWindow_ == window) out.push_back(placement);
  }
  return out;
}

void WindowPlacement::windowEvent(const SDL_WindowEvent& event) {
  watchDisplays();
  switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
      // The kept origin goes here too, since the window manager or the user may have made the
      // move.
      forgetOrigin();
      followTo(Origin{event.data1, event.data2});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      forgetOrigin();
      applyCorners();
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: forgetOrigin(); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      // Back from hidden or minimized: the relations that need both mapped.
      attachToOwner();
      attachOwned();
      break;
    default: break;
  }
}

std::optional<bool> WindowPlacement::takeFullScreenChange() {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return std::nullopt;
  const bool now = hasNetState(x, window, "_NET_WM_STATE_FULLSCREEN");
  // Compares with the last state taken, which starts as not full screen. Entering and leaving
  // between two calls therefore reports nothing.
  if (now == fullScreen_) return std::nullopt;
  fullScreen_ = now;
  return now;
}

void WindowPlacement::roundCorners(double radius) {
  cornerRadius_ = radius;
  applyCorners();
}

void WindowPlacement::applyCorners() {
  ::Display* x = Platform::instance().x();
  SDL_Window* sdlWindow = window();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0 || !hasShape(x)) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow, &w, &h);
  // The radius is held to half the shorter side so that opposite corners can't overlap: a radius
  // of 10 on a 300 x 12 window becomes 6.
  const int radius = std::min(static_cast<int>(std::lround(cornerRadius_)), std::min(w, h) / 2);
  if (radius <= 0) {
    // A window that never had corners cut needs no request.
    if (!std::exchange(shaped_, false)) return;
    // A mask of 0 (None) removes the bounding shape, and the window is a plain rectangle again.
    XShapeCombineMask(x, window, ShapeBounding, 0, 0, 0, ShapeSet);
  } else {
    shaped_ = true;
    std::vector<XRectangle> rows = roundedRows(w, h, radius);
    XShapeCombineRectangles(x, window, ShapeBounding, 0, 0, rows.data(), static_cast<int>(rows.size()), ShapeSet,
                            YXBanded);
  }
  XFlush(x);
}

}  // namespace quillon
