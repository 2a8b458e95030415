/*
 * Carries out the window calls the renderer encodes: reply decodes the message, offers the call to
 * the embedder's methods, then to handle, and encodes what comes back. handle goes through SDL to
 * minimize, maximize and restore, and through the platform's own X connection for the state query,
 * translucency and moves. That connection is opened by Platform::startUp; without it, or without
 * an X window, the X helpers do nothing, answer false or fall back to SDL's flags.
 */
#include "platform_window/window_channel.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "platform_window/platform.h"
#include "platform_window/window_frames.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform_window {

namespace {

// The window manager's move direction and a request's source (an application).
constexpr long kMoveDirection = 8;
constexpr long kSourceApplication = 1;

// A name listed here without a branch in handle falls to its end and answers null as if done,
// which beginResize relies on.
constexpr const char* kMethods[] = {"setTranslucent", "minimize",  "maximize",   "restore",
                                    "close",          "beginMove", "beginResize"};

}  // namespace

bool WindowChannel::knows(const std::string& method) {
  return std::any_of(std::begin(kMethods), std::end(kMethods), [&](const char* known) { return method == known; });
}

std::optional<tk::StandardValue> WindowChannel::handle(SDL_Window* window, const tk::MethodCall& call) {
  const std::string& method = call.method;
  if (!knows(method)) return std::nullopt;
  if (window == nullptr) return tk::StandardValue();
  if (method == "setTranslucent") {
    if (!translucentCapable_ || !canBeTranslucent(window)) return tk::StandardValue(false);
    // Anything but a map holding the bool true turns the blur off, and the answer is still true:
    // it reports that the request could be applied, not the new state.
    const bool on = call.arguments.is<tk::StandardMap>() && call.arguments["translucent"].is<bool>() &&
                    call.arguments["translucent"].as<bool>();
    setBlurBehind(window, on);
    return tk::StandardValue(true);
  }
  if (method == "minimize") {
    SDL_MinimizeWindow(window);
  } else if (method == "maximize") {
    if (!maximized(window)) SDL_MaximizeWindow(window);
  } else if (method == "restore") {
    // Does nothing unless the server reports the window as maximized, so it does not bring back a
    // merely minimized one.
    if (maximized(window)) SDL_RestoreWindow(window);
  } else if (method == "close") {
    closeRequested_ = true;
  } else if (method == "beginMove") {
    beginMove(window);
  }
  // "beginResize": the window manager's own edges resize the window.
  return tk::StandardValue();
}

std::optional<tk::ByteBuffer> WindowChannel::reply(SDL_Window* window, const tk::ByteBuffer& message,
                                                   const OwnMethods& own) {
  tk::MethodCall call;
  try {
    call = tk::decodeMethodCall(message);
  } catch (const std::exception& error) {
    return tk::encodeErrorEnvelope("error", std::string(error.what()), {});
  }
  // An own method can take over a channel name, since any value it returns, even a null one, stops
  // handle from running.
  std::optional<tk::StandardValue> answer = own ? own(call) : std::nullopt;
  if (!answer) answer = handle(window, call);
  if (!answer) return std::nullopt;
  return tk::encodeSuccessEnvelope(*answer);
}

// Reading clears the flag, so two closes before a take count as one.
bool WindowChannel::takeCloseRequest() { return std::exchange(closeRequested_, false); }

bool maximized(SDL_Window* sdlWindow) {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindowOf(sdlWindow);
  if (x == nullptr || window == 0) return (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &raw) != Success) {
    return false;
  }
  bool vertical = false, horizontal = false;
  if (raw != nullptr && type == XA_ATOM && format == 32) {
    const Atom vert = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    // Xlib hands format 32 items over as longs, the size of an Atom, even where a long has 64
    // bits.
    const auto* atoms = reinterpret_cast<const Atom*>(raw);
    for (unsigned long i = 0; i < count; ++i) {
      vertical = vertical || atoms[i] == vert;
      horizontal = horizontal || atoms[i] == horz;
    }
  }
  if (raw != nullptr) XFree(raw);
  // A window maximized in one direction only does not count.
  return vertical && horizontal;
}

bool canBeTranslucent(SDL_Window* sdlWindow) {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindowOf(sdlWindow);
  if (x == nullptr || window == 0) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes) || attributes.depth != 32) return false;
  // A compositor owns the selection named after its screen, _NET_WM_CM_S0 for screen 0; no owner
  // means nothing would blend the alpha channel.
  const std::string manager = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, manager.c_str(), False)) != 0;
}

void setBlurBehind(SDL_Window* sdlWindow, bool on) {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindowOf(sdlWindow);
  if (x == nullptr || window == 0) return;
  const Atom blur = XInternAtom(x, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
  if (on) {
    // No rectangles: the whole window.
    XChangeProperty(x, window, blur, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  } else {
    XDeleteProperty(x, window, blur);
  }
  // No reply is awaited, so without the flush the request could sit in Xlib's buffer.
  XFlush(x);
}

void beginMove(SDL_Window* sdlWindow) {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindowOf(sdlWindow);
  if (x == nullptr || window == 0) return;
  const ::Window root = DefaultRootWindow(x);
  ::Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(x, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return;
  // Only a press that is down now can be handed to the window manager.
  if ((mask & Button1Mask) == 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // The press gave SDL's connection an implicit pointer grab, which would keep the window manager
  // from taking the pointer. Only that connection can release it, and the sync makes the server do
  // so before the message below arrives on the other connection.
  if (SDL_GetWindowWMInfo(sdlWindow, &info)) {
    XUngrabPointer(info.info.x11.display, CurrentTime);
    XSync(info.info.x11.display, False);
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = rootX;
  event.xclient.data.l[1] = rootY;
  event.xclient.data.l[2] = kMoveDirection;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = kSourceApplication;
  XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x);
}

}  // namespace platform_window
