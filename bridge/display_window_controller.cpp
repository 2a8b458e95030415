#include "bridge/display_window_controller.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/appearance.h"
#include "bridge/boot_trace.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillon {

using platform_window::FrameCopy;
using platform_window::Platform;
using platform_window::xWindowOf;

namespace {

constexpr const char* kWindowChannel = "dev.vintra.swt/window";
// The type names of our embedder that stand in the type-named boot steps.
constexpr const char* kProjectStep = "RendererProject";
constexpr const char* kEngineStartStep = "RendererViewController (engine start)";

// The first window context shows the application; later ones only their window.
bool deskAppConsideredRunning = false;

// The window manager's move direction and a request's source (an application).
constexpr long kMoveDirection = 8;
constexpr long kSourceApplication = 1;

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// What the engine's callbacks reach, on the engine's thread: they only post
// to the platform thread, where the controller may be gone.
struct DisplayWindowController::Link {
  std::weak_ptr<DisplayWindowController> controller;
};

void DisplayWindowController::WindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

DisplayWindowController::DisplayWindowController() = default;

DisplayWindowController::~DisplayWindowController() { dispose(); }

void DisplayWindowController::initialize(const Start& start) {
  std::printf("QuillonDisplayWindowController.initialize port:%d id:%lld name:%s %dx%d\n", start.port,
              static_cast<long long>(start.displayId), start.widgetName.c_str(), start.width, start.height);
  std::fflush(stdout);
  BootTrace::step("SDL_Init", [] { Platform::instance().startUp(); });
  const bool alreadyRunning = deskAppConsideredRunning;
  startEngine(start);
  const std::int64_t windowStart = BootTrace::nowUs();
  openWindow(start);
  BootTrace::record("SDL_CreateWindow", windowStart, BootTrace::nowUs());
  // Nothing to register: the web view comes with the renderer itself.
  BootTrace::step("RegisterGeneratedPlugins", [] {});
  windowChannel_ = kWindowChannel;
  if (alreadyRunning) {
    SDL_ShowWindow(window_.get());
    SDL_RaiseWindow(window_.get());
  } else {
    deskAppConsideredRunning = true;
    BootTrace::step("makeKeyAndOrderFront", [this] { SDL_ShowWindow(window_.get()); });
    BootTrace::step("activate", [this] { SDL_RaiseWindow(window_.get()); });
  }
  BootTrace::stopRecording();
  // SDL may show the window under another X id than the hidden one had.
  Platform::instance().addWindow(sdlId_, xWindow(), weak_from_this());
}

void DisplayWindowController::startEngine(const Start& start) {
  const std::vector<std::string> arguments{
      decimal(start.port), decimal(start.displayId),       start.widgetName,
      start.theme,         decimal(start.backgroundColor), decimal(start.backgroundColor)};
  BootTrace::step(kProjectStep, [this] { bundle_ = loadBundle(bundlePath()); });
  BootTrace::step(kEngineStartStep, [this, &arguments, &start] {
    // A bundle that did not load leaves the window empty.
    if (bundle_ == nullptr) return;
    std::vector<const char*> texts;
    for (const std::string& text : arguments) texts.push_back(text.c_str());
    link_ = std::make_unique<Link>(Link{weak_from_this()});
    const kestrel_view_config view{start.width, start.height, 1.0,
                                   static_cast<std::uint32_t>(start.backgroundColor) | 0xFF000000u};
    kestrel_embedder embedder{};
    embedder.user = link_.get();
    embedder.frame = [](void* user, const uint8_t* pixels, int width, int height, int stride, int x, int y, int w,
                        int h) {
      Platform::instance().post([weak = static_cast<Link*>(user)->controller,
                                 frame = FrameCopy::of(pixels, width, height, stride, x, y, w, h)] {
        if (auto controller = weak.lock()) controller->present(frame);
      });
    };
    embedder.message = [](void* user, const char* /*channel*/, const uint8_t* bytes, size_t size, uint64_t token) {
      std::vector<std::uint8_t> message(bytes, bytes + size);
      Platform::instance().post([weak = static_cast<Link*>(user)->controller, message = std::move(message), token] {
        if (auto controller = weak.lock()) controller->handleWindowCall(message, token);
      });
    };
    engine_ = bundle_->create(texts.data(), static_cast<int>(texts.size()), &view, &embedder);
    if (engine_ == nullptr) return;
    bundle_->listen(engine_, kWindowChannel);
    bundle_->run(engine_);
  });
}

void DisplayWindowController::openWindow(const Start& start) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (start.csdEnabled) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window = SDL_CreateWindow(start.widgetName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        start.width, start.height, flags);
  if (window == nullptr) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  window_.reset(window);
  sdlId_ = SDL_GetWindowID(window);
  drawsOwnControls_ = start.csdEnabled;
  translucentCapable_ = start.translucentCapable;
  backing_.setBackground(static_cast<std::uint32_t>(start.backgroundColor) | 0xFF000000u);
  windowTheme_ = start.theme;
  applyWindowAppearance(Platform::instance().x(), xWindow(), isDark(windowTheme_));
  if (followsSystem(windowTheme_)) {
    followSystemAppearance([weak = weak_from_this()](bool dark) {
      const auto controller = weak.lock();
      if (!controller || !controller->window_) return false;
      applyWindowAppearance(Platform::instance().x(), controller->xWindow(), dark);
      return true;
    });
  }
  backing_.clear(window);
}

unsigned long DisplayWindowController::xWindow() const { return xWindowOf(window_.get()); }

void DisplayWindowController::present(const FrameCopy& frame) {
  backing_.present(closed_ ? nullptr : window_.get(), frame);
}

void DisplayWindowController::handleSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // The host decides what a close request does.
        closeRequested_ = true;
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        active_ = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        activeChanged(active_);
        break;  // the engine's carets follow the focus too
      case SDL_WINDOWEVENT_EXPOSED:
        if (!closed_) backing_.redraw(window_.get());
        return;
      default: break;
    }
  }
  input_.push_back(event);
}

void DisplayWindowController::flushInput() {
  if (input_.empty()) return;
  if (engine_ != nullptr) bundle_->events(engine_, input_.data(), static_cast<int>(input_.size()));
  input_.clear();
}

void DisplayWindowController::destroyed() { closed_ = true; }

std::int32_t DisplayWindowController::pump() {
  if (closed_) return -1;
  Platform& platform = Platform::instance();
  platform.dispatchPending();
  platform.runTasks();
  hasPumped_ = true;
  if (pendingActive_ && windowChannel_) {
    const bool active = *std::exchange(pendingActive_, std::nullopt);
    deliverActive(active);
  }
  if (closed_) return -1;
  if (std::exchange(closeRequested_, false)) return -2;
  return 0;
}

void DisplayWindowController::waitForEvent(std::int32_t millis) {
  if (closed_) return;
  Platform::instance().waitEvents(millis);
}

void DisplayWindowController::activeChanged(bool active) {
  if (windowChannel_ && hasPumped_) {
    pendingActive_.reset();
    deliverActive(active);
  } else {
    pendingActive_ = active;
  }
}

void DisplayWindowController::deliverActive(bool active) {
  if (!windowChannel_ || engine_ == nullptr) return;
  if (activeObserver_) activeObserver_(active);
  const tk::ByteBuffer call = tk::encodeMethodCall(tk::MethodCall{"active", tk::StandardValue(active)});
  bundle_->send(engine_, windowChannel_->c_str(), call.data(), call.size());
}

bool DisplayWindowController::invokeAsRenderer(const std::vector<std::uint8_t>& message, kestrel_answer answer,
                                               void* user) {
  if (engine_ == nullptr || bundle_->invoke == nullptr || !windowChannel_) return false;
  bundle_->invoke(engine_, windowChannel_->c_str(), message.data(), message.size(), answer, user);
  return true;
}

void DisplayWindowController::reply(std::uint64_t token, const std::vector<std::uint8_t>* envelope) {
  if (engine_ == nullptr) return;
  if (envelope == nullptr) {
    bundle_->reply(engine_, token, nullptr, 0);
  } else {
    bundle_->reply(engine_, token, envelope->data(), envelope->size());
  }
}

void DisplayWindowController::handleWindowCall(const std::vector<std::uint8_t>& message, std::uint64_t token) {
  tk::MethodCall call;
  try {
    call = tk::decodeMethodCall(message);
  } catch (const std::exception& error) {
    const tk::ByteBuffer failed = tk::encodeErrorEnvelope("error", std::string(error.what()), {});
    reply(token, &failed);
    return;
  }
  const auto answer = [this, token](const tk::StandardValue& value) {
    const tk::ByteBuffer envelope = tk::encodeSuccessEnvelope(value);
    reply(token, &envelope);
  };
  const std::string& method = call.method;
  if (method == "bootTrace") {
    tk::StandardList steps;
    for (const BootRecord& record : BootTrace::steps()) {
      steps.emplace_back(
          tk::StandardMap{{"name", record.name}, {"depth", 1}, {"startUs", record.startUs}, {"endUs", record.endUs}});
    }
    answer(steps);
    return;
  }
  static const char* const kKnown[] = {"setTranslucent", "minimize",  "maximize",   "restore",
                                       "close",          "beginMove", "beginResize"};
  if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* known) { return method == known; })) {
    reply(token, nullptr);  // not implemented
    return;
  }
  if (!window_ || closed_) {
    answer(tk::StandardValue());
    return;
  }
  if (method == "setTranslucent") {
    if (!translucentCapable_ || !canBeTranslucent()) {
      answer(false);
      return;
    }
    const tk::StandardValue& flag =
        call.arguments.is<tk::StandardMap>() ? call.arguments["translucent"] : call.arguments;
    setBlurBehind(call.arguments.is<tk::StandardMap>() && flag.is<bool>() && flag.as<bool>());
    answer(true);
    return;
  }
  if (method == "minimize") {
    SDL_MinimizeWindow(window_.get());
  } else if (method == "maximize") {
    if (!maximized()) SDL_MaximizeWindow(window_.get());
  } else if (method == "restore") {
    if (maximized()) SDL_RestoreWindow(window_.get());
  } else if (method == "close") {
    closeRequested_ = true;
  } else if (method == "beginMove") {
    beginMove();
  }
  // "beginResize": the window manager's own edges resize the window.
  answer(tk::StandardValue());
}

bool DisplayWindowController::maximized() const {
  // The window manager's state as the server has it now, not SDL's last report.
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MAXIMIZED) != 0;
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
    const auto* atoms = reinterpret_cast<const Atom*>(raw);
    for (unsigned long i = 0; i < count; ++i) {
      vertical = vertical || atoms[i] == vert;
      horizontal = horizontal || atoms[i] == horz;
    }
  }
  if (raw != nullptr) XFree(raw);
  return vertical && horizontal;
}

bool DisplayWindowController::canBeTranslucent() const {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
  if (x == nullptr || window == 0) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes) || attributes.depth != 32) return false;
  const std::string manager = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, manager.c_str(), False)) != 0;
}

void DisplayWindowController::setBlurBehind(bool on) {
  ::Display* x = Platform::instance().x();
  const Atom blur = XInternAtom(x, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
  if (on) {
    // No rectangles: the whole window.
    XChangeProperty(x, xWindow(), blur, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  } else {
    XDeleteProperty(x, xWindow(), blur);
  }
  XFlush(x);
}

void DisplayWindowController::beginMove() {
  ::Display* x = Platform::instance().x();
  const unsigned long window = xWindow();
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
  if (SDL_GetWindowWMInfo(window_.get(), &info)) {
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

std::optional<std::uint64_t> DisplayWindowController::getView() {
  const unsigned long window = xWindow();
  if (window == 0) return std::nullopt;
  return window;
}

void DisplayWindowController::setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t) {
  if (!window_) return;
  if (w > 0 && h > 0) SDL_SetWindowSize(window_.get(), w, h);
  SDL_SetWindowPosition(window_.get(), x, y);
}

void DisplayWindowController::setTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_.get(), title.c_str());
}

void DisplayWindowController::setState(std::int32_t state) {
  if (!window_) return;
  SDL_Window* window = window_.get();
  const Uint32 flags = SDL_GetWindowFlags(window);
  switch (state) {
    case 1:
      if ((flags & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
      if (!maximized()) SDL_MaximizeWindow(window);
      break;
    case 2: SDL_MinimizeWindow(window); break;
    case 3:
      if ((flags & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
      if ((flags & SDL_WINDOW_FULLSCREEN) == 0) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    default:
      if ((flags & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window, 0);
      } else if ((flags & SDL_WINDOW_MINIMIZED) != 0 || maximized()) {
        SDL_RestoreWindow(window);
      }
      break;
  }
}

void DisplayWindowController::setVisible(bool visible) {
  if (!window_) return;
  if (visible) {
    SDL_ShowWindow(window_.get());
    SDL_RaiseWindow(window_.get());
  } else {
    SDL_HideWindow(window_.get());
  }
}

void DisplayWindowController::setOwner(QuillonSurface* owner) {
  if (!window_) return;
  unsigned long ownerWindow = 0;
  if (owner != nullptr) ownerWindow = owner->getView().value_or(0);
  if (ownerWindow == ownerWindow_) return;
  ownerWindow_ = ownerWindow;
  if (::Display* x = Platform::instance().x()) {
    XSetTransientForHint(x, xWindow(), ownerWindow_);
    XFlush(x);
  }
}

std::optional<Origin> DisplayWindowController::origin() {
  if (!window_) return std::nullopt;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_.get(), &x, &y);
  return Origin{x, y};
}

bool DisplayWindowController::isActive() { return window_ != nullptr && active_; }

void DisplayWindowController::stopEngine() {
  if (engine_ == nullptr) return;
  bundle_->shutdown(std::exchange(engine_, nullptr));
}

void DisplayWindowController::dispose() {
  windowChannel_.reset();
  pendingActive_.reset();
  if (sdlId_ != 0) Platform::instance().removeWindow(sdlId_);
  stopEngine();
  link_.reset();
  input_.clear();
  window_.reset();
}

}  // namespace quillon
