#include "toolkit/views/native_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <array>
#include <cmath>
#include <utility>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/views/window_view.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tk {

namespace {

struct DisplayCloser {
  void operator()(::Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<::Display, DisplayCloser>;

struct XFreer {
  void operator()(unsigned char* p) const { XFree(p); }
};
using XData = std::unique_ptr<unsigned char, XFreer>;

// Bits of the window manager's state of a window that we report.
constexpr std::uint32_t kMaximizedVert = 1u << 0;
constexpr std::uint32_t kMaximizedHorz = 1u << 1;
constexpr std::uint32_t kFullScreen = 1u << 2;
constexpr std::uint32_t kMaximized = kMaximizedVert | kMaximizedHorz;

// The window manager's move and resize directions, and ours for them.
constexpr long kMoveDirection = 8;
constexpr std::array<std::pair<const char*, long>, 8> kEdges{{
    {"TOP_LEFT", 0},
    {"TOP", 1},
    {"TOP_RIGHT", 2},
    {"RIGHT", 3},
    {"BOTTOM_RIGHT", 4},
    {"BOTTOM", 5},
    {"BOTTOM_LEFT", 6},
    {"LEFT", 7},
}};

// A request's source: an ordinary application.
constexpr long kSourceApplication = 1;

PlatformException badArguments(const std::string& method, const std::string& what) {
  return PlatformException("bad-arguments", "\"" + method + "\" needs " + what);
}

bool boolArgument(const MethodCall& call, const std::string& key) {
  const StandardValue& value = call.arguments[key];
  if (!call.arguments.is<StandardMap>() || !value.is<bool>()) {
    throw badArguments(call.method, "{\"" + key + "\": true or false}");
  }
  return value.as<bool>();
}

}  // namespace

struct NativeWindow::X {
  ::Display* sdl = nullptr;  // SDL's own connection, for the pointer grab it holds
  DisplayPtr own;            // ours: requests, and the window's changes
  ::Window window = 0;
  ::Window root = 0;
  int screen = 0;
  Atom wmState = 0, maximizedVert = 0, maximizedHorz = 0, fullScreen = 0, frameExtents = 0, moveResize = 0;
};

NativeWindow::NativeWindow(WindowView& view, std::string channelName)
    : view_(view), loop_(Loop::current()), channel_(std::move(channelName), EngineMessengers::instance().embedder) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(view_.window(), &info) || info.subsystem != SDL_SYSWM_X11) {
    throw StateError("A native window needs X11");
  }
  // A connection of our own, used only on the platform thread from now on;
  // it asks about the window from the first pump on.
  auto x = std::make_unique<X>();
  x->sdl = info.info.x11.display;
  x->own.reset(XOpenDisplay(DisplayString(x->sdl)));
  if (!x->own) throw StateError("A second connection to the X server could not be opened");
  ::Display* d = x->own.get();
  x->screen = DefaultScreen(d);
  x->root = RootWindow(d, x->screen);
  x->wmState = XInternAtom(d, "_NET_WM_STATE", False);
  x->maximizedVert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  x->maximizedHorz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  x->fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  x->frameExtents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  x->moveResize = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  x_ = std::move(x);
  channel_.setMethodCallHandler([this](const MethodCall& call) { return handle(call); });
  view_.setFocusListener([this](bool active) { tellRenderer("active", active); });
  view_.setPumpListener(life_.guard([this] { pump(); }));
}

NativeWindow::~NativeWindow() {
  life_.end();
  // An engine that is ending may have let its messengers go already.
  if (auto* context = EngineContext::currentOrNull();
      context != nullptr && context->find<EngineMessengers>() != nullptr)
    channel_.setMethodCallHandler(nullptr);
  view_.setFocusListener(nullptr);
  view_.setPumpListener(nullptr);
}

Future<StandardValue> NativeWindow::handle(const MethodCall& call) {
  const std::string& method = call.method;
  if (method == "minimize") {
    return onPlatform([this] {
      XIconifyWindow(x_->own.get(), x_->window, x_->screen);
      XFlush(x_->own.get());
      return StandardValue();
    });
  }
  if (method == "maximize" || method == "restore") {
    const bool maximize = method == "maximize";
    return onPlatform([this, maximize] {
      // Only a change: the window manager might take a second request as a toggle.
      if (((queryState() & kMaximized) == kMaximized) != maximize) {
        changeState(maximize, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      }
      return StandardValue();
    });
  }
  if (method == "close") {
    view_.requestClose();
    return Future<StandardValue>::value(StandardValue());
  }
  if (method == "beginMove") {
    return onPlatform([this] {
      beginMoveResize(kMoveDirection);
      return StandardValue();
    });
  }
  if (method == "beginResize") {
    const StandardValue& edge = call.arguments["edge"];
    long direction = -1;
    if (edge.is<std::string>()) {
      for (const auto& [name, value] : kEdges) {
        if (edge.as<std::string>() == name) direction = value;
      }
    }
    if (direction < 0) {
      return Future<StandardValue>::failed(std::make_exception_ptr(badArguments(
          method, "{\"edge\": TOP, BOTTOM, LEFT, RIGHT, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT or BOTTOM_RIGHT}")));
    }
    return onPlatform([this, direction] {
      beginMoveResize(direction);
      return StandardValue();
    });
  }
  if (method == "setTranslucent") {
    boolArgument(call, "translucent");
    // Nothing to switch: the window's pixels are all we draw. What counts is
    // whether the desktop could show through.
    return onPlatform([this] { return StandardValue(canBeTranslucent()); });
  }
  if (method == "setDecorated") {
    const bool decorated = boolArgument(call, "decorated");
    return onPlatform([this, decorated] {
      SDL_SetWindowBordered(view_.window(), decorated ? SDL_TRUE : SDL_FALSE);
      return StandardValue();
    });
  }
  throw MissingPluginException("The window channel has no method \"" + method + "\"");
}

Future<StandardValue> NativeWindow::onPlatform(std::function<StandardValue()> job) {
  Completer<StandardValue> answer;
  view_.runOnPlatform(life_.guard([this, job = std::move(job), answer] {
    pump();  // the state the request starts from
    StandardValue value = job();
    loop_.postFromAnyThread([answer, value = std::move(value)]() mutable { answer.complete(std::move(value)); });
  }));
  return answer.future();
}

void NativeWindow::tellRenderer(std::string method, StandardValue argument) {
  channel_.notify(std::move(method), std::move(argument));
}

void NativeWindow::setFullScreen(bool fullScreen) {
  view_.runOnPlatform(life_.guard([this, fullScreen] {
    pump();
    changeState(fullScreen, "_NET_WM_STATE_FULLSCREEN", nullptr);
  }));
}

void NativeWindow::pump() {
  ::Display* d = x_->own.get();
  const bool first = !reported_;
  if (first) {
    // A window of fixed size can be neither maximized nor resized.
    SDL_SetWindowResizable(view_.window(), SDL_TRUE);
    // SDL drops a press that comes just after the window got the focus,
    // and a window manager may focus the window on every press: the press
    // on the renderer's title bar that should move the window would go.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  }
  bool changed = follow() || first;
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    switch (event.type) {
      case PropertyNotify:
        changed = changed || event.xproperty.atom == x_->wmState || event.xproperty.atom == x_->frameExtents;
        break;
      case ConfigureNotify:
      case ReparentNotify:
      case MapNotify:
      case UnmapNotify: changed = true; break;
      default: break;
    }
  }
  if (changed) readState();
}

void NativeWindow::readState() {
  const bool first = !reported_;
  const std::uint32_t state = queryState();
  const Reported now{(state & kMaximized) == kMaximized, (state & kFullScreen) != 0, queryFrame()};
  const Reported before = reported_.value_or(Reported{});
  reported_ = now;
  std::vector<std::pair<std::string, StandardValue>> calls;
  if (now.fullScreen != before.fullScreen) calls.emplace_back("fullScreen", now.fullScreen);
  if (first || now.maximized != before.maximized) calls.emplace_back("maximized", now.maximized);
  if (first || !(now.frame == before.frame)) {
    calls.emplace_back(
        "frame",
        StandardMap{{"x", now.frame.x}, {"y", now.frame.y}, {"width", now.frame.width}, {"height", now.frame.height}});
  }
  if (calls.empty()) return;
  loop_.postFromAnyThread(life_.guard([this, calls = std::move(calls)] {
    for (const auto& [method, argument] : calls) tellRenderer(method, argument);
  }));
}

std::uint32_t NativeWindow::queryState() const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(x_->own.get(), x_->window, x_->wmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &raw) != Success) {
    return 0;
  }
  const XData data(raw);
  if (type != XA_ATOM || format != 32 || data == nullptr) return 0;
  std::uint32_t state = 0;
  const auto* atoms = reinterpret_cast<const Atom*>(data.get());
  for (unsigned long i = 0; i < count; ++i) {
    if (atoms[i] == x_->maximizedVert) state |= kMaximizedVert;
    if (atoms[i] == x_->maximizedHorz) state |= kMaximizedHorz;
    if (atoms[i] == x_->fullScreen) state |= kFullScreen;
  }
  return state;
}

bool NativeWindow::follow() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(view_.window(), &info) || info.info.x11.window == x_->window) return false;
  // SDL makes its X window anew when it first gives it a surface, and may
  // not have sent the request yet: our connection knows the window only
  // once the server has made it.
  XSync(x_->sdl, False);
  x_->window = info.info.x11.window;
  XSelectInput(x_->own.get(), x_->window, PropertyChangeMask | StructureNotifyMask);
  XSync(x_->own.get(), False);
  return true;
}

NativeWindow::Frame NativeWindow::queryFrame() const {
  ::Display* d = x_->own.get();
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, x_->window, &root, &x, &y, &width, &height, &border, &depth)) return {};
  if (!XTranslateCoordinates(d, x_->window, x_->root, 0, 0, &x, &y, &child)) return {};
  // What the window manager's decorations add on each side: left, right, top, bottom.
  std::array<long, 4> extents{};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, x_->window, x_->frameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &raw) == Success) {
    const XData data(raw);
    if (type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
      const auto* values = reinterpret_cast<const long*>(data.get());
      for (std::size_t i = 0; i < extents.size(); ++i) extents[i] = values[i];
    }
  }
  const double ratio = view_.devicePixelRatio();
  const auto logical = [ratio](double device) { return static_cast<std::int64_t>(std::lround(device / ratio)); };
  return Frame{logical(x - extents[0]), logical(y - extents[2]), logical(width + extents[0] + extents[1]),
               logical(height + extents[2] + extents[3])};
}

void NativeWindow::changeState(bool add, const char* first, const char* second) {
  ::Display* d = x_->own.get();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_->window;
  event.xclient.message_type = x_->wmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;  // add or remove, never toggle
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(d, first, False));
  event.xclient.data.l[2] = second != nullptr ? static_cast<long>(XInternAtom(d, second, False)) : 0;
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(d, x_->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(d);
}

void NativeWindow::beginMoveResize(long direction) {
  ::Display* d = x_->own.get();
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, x_->root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return;
  // Only the press that is down now can be handed on.
  if ((mask & Button1Mask) == 0) return;
  // The press's grab is SDL's; the window manager can take the pointer only
  // once it is released, so that goes first.
  XUngrabPointer(x_->sdl, CurrentTime);
  XSync(x_->sdl, False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_->window;
  event.xclient.message_type = x_->moveResize;
  event.xclient.format = 32;
  event.xclient.data.l[0] = rootX;
  event.xclient.data.l[1] = rootY;
  event.xclient.data.l[2] = direction;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = kSourceApplication;
  XSendEvent(d, x_->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // The window manager keeps the release; SDL, which would drop the next
  // press as a repeat of this one, gets one of its own.
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.window = x_->window;
  release.xbutton.root = x_->root;
  release.xbutton.time = CurrentTime;
  XTranslateCoordinates(d, x_->root, x_->window, rootX, rootY, &release.xbutton.x, &release.xbutton.y, &child);
  release.xbutton.x_root = rootX;
  release.xbutton.y_root = rootY;
  release.xbutton.state = mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(d, x_->window, False, ButtonReleaseMask, &release);
  XFlush(d);
  view_.handOffPress();
}

bool NativeWindow::canBeTranslucent() const {
  ::Display* d = x_->own.get();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, x_->window, &attributes) || attributes.depth != 32) return false;
  const std::string manager = "_NET_WM_CM_S" + std::to_string(x_->screen);
  return XGetSelectionOwner(d, XInternAtom(d, manager.c_str(), False)) != 0;
}

NativeWindow::Frame NativeWindow::frame() const {
  follow();
  return queryFrame();
}

bool NativeWindow::maximized() const {
  follow();
  return (queryState() & kMaximized) == kMaximized;
}

bool NativeWindow::fullScreen() const {
  follow();
  return (queryState() & kFullScreen) != 0;
}

}  // namespace tk
