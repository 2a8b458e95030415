#include "bridge/display_window_controller.h"

#include <SDL2/SDL.h>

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
  channel_ = platform_window::WindowChannel(start.translucentCapable);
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
  const std::optional<tk::StandardValue> handled = channel_.handle(closed_ ? nullptr : window_.get(), call);
  if (!handled) {
    reply(token, nullptr);  // not implemented
    return;
  }
  if (channel_.takeCloseRequest()) closeRequested_ = true;
  answer(*handled);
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
      if (!platform_window::maximized(window)) SDL_MaximizeWindow(window);
      break;
    case 2: SDL_MinimizeWindow(window); break;
    case 3:
      if ((flags & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
      if ((flags & SDL_WINDOW_FULLSCREEN) == 0) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    default:
      if ((flags & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window, 0);
      } else if ((flags & SDL_WINDOW_MINIMIZED) != 0 || platform_window::maximized(window)) {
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
