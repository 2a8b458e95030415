/*
 * Runs a top-level SDL window together with the engine that draws it, either its own or one shared
 * through OneEngine. Start-up brings up the engine, then a hidden window, then the channel name,
 * and shows the window last. When the host pumps, window events either set flags that pump turns
 * into its answer or join the input queue for the engine, while the renderer's own calls come in
 * at answerCall. Notices to the renderer need both windowChannel_ and engine_, so emptying either
 * one silences them.
 */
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

// The type names of our embedder that stand in the type-named boot steps.
constexpr const char* kProjectStep = "RendererProject";
constexpr const char* kSharedEngineStep = "RendererEngine (one engine)";
constexpr const char* kPrimaryViewStep = "RendererViewController";
constexpr const char* kEngineStartStep = "RendererViewController (engine start)";

// The first window context shows the application; later ones only their window.
bool deskAppConsideredRunning = false;

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

DisplayWindowController::DisplayWindowController() = default;

DisplayWindowController::~DisplayWindowController() { dispose(); }

void DisplayWindowController::initialize(const Start& start) {
  std::printf("QuillonDisplayWindowController.initialize port:%d id:%lld name:%s %dx%d\n", start.port,
              static_cast<long long>(start.displayId), start.widgetName.c_str(), start.width, start.height);
  std::fflush(stdout);
  BootTrace::step("SDL_Init", [] { Platform::instance().startUp(); });
  // Read once here, because the flag is set further down, and the choice between the traced and
  // the plain way of showing the window depends on its earlier value.
  const bool alreadyRunning = deskAppConsideredRunning;
  startEngine(start);
  const std::int64_t windowStart = BootTrace::nowUs();
  openWindow(start);
  BootTrace::record("SDL_CreateWindow", windowStart, BootTrace::nowUs());
  // Only a further view of the shared engine has a record, and its channel carries the view's id:
  // view 3 uses "dev.vintra.swt/window/3". Until windowChannel_ is set here, activeChanged holds
  // its news back.
  if (record_) {
    windowChannel_ = record_->channel;
  } else {
    // Nothing to register: the web view comes with the renderer itself.
    BootTrace::step("RegisterGeneratedPlugins", [] {});
    windowChannel_ = kWindowChannel;
  }
  if (alreadyRunning) {
    SDL_ShowWindow(window_.get());
    SDL_RaiseWindow(window_.get());
  } else {
    deskAppConsideredRunning = true;
    BootTrace::step("makeKeyAndOrderFront", [this] { SDL_ShowWindow(window_.get()); });
    BootTrace::step("activate", [this] { SDL_RaiseWindow(window_.get()); });
  }
  // Steps of later windows still run through BootTrace::step but leave no record, so the trace
  // keeps describing the first start-up.
  BootTrace::stopRecording();
  // SDL may show the window under another X id than the hidden one had.
  Platform::instance().addWindow(sdlId_, xWindow(), weak_from_this());
}

// Chooses among three engines. A "Shell" window joins the shared engine if that is running, a
// "Display" window starts the shared engine if none is, and other windows get an engine of their
// own. When joining or starting the shared engine fails, control falls through to an engine of its
// own as well.
void DisplayWindowController::startEngine(const Start& start) {
  const kestrel_view_config view{start.width, start.height, 1.0,
                                 static_cast<std::uint32_t>(start.backgroundColor) | 0xFF000000u};
  // A shared_ptr, because OneEngine::start is given the link too and can hold it beyond this
  // window's dispose.
  link_ = std::make_shared<platform_window::EngineLink<DisplayWindowController>>(weak_from_this());
  OneEngine& one = OneEngine::instance();
  if (start.widgetName == "Shell" && one.running()) {
    // A view of the shared engine: no project, no steps.
    sharedViewId_ = one.addView(view, link_->embedder(), weak_from_this());
    if (sharedViewId_) {
      bundle_ = one.bundle();
      engine_ = one.engine();
      // Told now, so that the renderer builds the window's content while the
      // window opens; what it sends back waits for the next pump, when the
      // window is there.
      record_ = WindowRecord{*sharedViewId_, start.widgetName, start.displayId,
                             std::string(kWindowChannel) + "/" + decimal(*sharedViewId_)};
      one.announce(*record_);
      return;
    }
  }
  // The same six positions as for an embedded engine. The sixth is the parent's background; a
  // top-level window has no parent view, so its own colour stands there again.
  const std::vector<std::string> arguments{
      decimal(start.port), decimal(start.displayId),       start.widgetName,
      start.theme,         decimal(start.backgroundColor), decimal(start.backgroundColor)};
  BootTrace::step(kProjectStep, [this] { bundle_ = loadBundle(bundlePath()); });
  // A bundle that did not load leaves the window empty.
  if (bundle_ != nullptr && start.widgetName == "Display" && !one.running()) {
    BootTrace::step(kSharedEngineStep, [&] {
      engine_ = one.start(*bundle_, arguments, view, link_->embedder(), weak_from_this(), link_);
    });
    if (engine_ != nullptr) {
      // The primary view came with the engine.
      BootTrace::step(kPrimaryViewStep, [this] { sharedPrimary_ = true; });
      return;
    }
  }
  // The step runs, and is recorded, even without a bundle; it then does nothing and engine_ stays
  // null.
  BootTrace::step(kEngineStartStep, [this, &arguments, &view] {
    if (bundle_ == nullptr) return;
    std::vector<const char*> texts;
    for (const std::string& text : arguments) texts.push_back(text.c_str());
    const kestrel_embedder embedder = link_->embedder();
    engine_ = bundle_->create(texts.data(), static_cast<int>(texts.size()), &view, &embedder);
    if (engine_ == nullptr) return;
    // Listening starts before run, so that the channel is already served when the renderer makes
    // its first call.
    bundle_->listen(engine_, kWindowChannel);
    bundle_->run(engine_);
  });
}

void DisplayWindowController::openWindow(const Start& start) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (start.csdEnabled) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window = SDL_CreateWindow(start.widgetName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        start.width, start.height, flags);
  // The engine may already be running at this point; the destructor's dispose stops it. sdlId_ is
  // still 0 then, so no window is unregistered.
  if (window == nullptr) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  window_.reset(window);
  sdlId_ = SDL_GetWindowID(window);
  drawsOwnControls_ = start.csdEnabled;
  channel_ = platform_window::WindowChannel(start.translucentCapable);
  backing_.setBackground(static_cast<std::uint32_t>(start.backgroundColor) | 0xFF000000u);
  windowTheme_ = start.theme;
  // Set while the window is still hidden, so that a window manager finds the property when the
  // window is first mapped.
  applyWindowAppearance(Platform::instance().x(), xWindow(), isDark(windowTheme_));
  if (followsSystem(windowTheme_)) {
    // The callback can outlive this window. It therefore holds the controller weakly and, once the
    // controller or its window is gone, answers false, which ends the calls.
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
  ++framesPresented_;
}

// A close request and an expose end here. Everything else, focus and state changes included, also
// goes into the queue for the engine, after this class has drawn its own conclusions from it.
void DisplayWindowController::handleSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // The host decides what a close request does.
        closeRequested_ = true;
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST: {
        const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        // Focus that went to an engine embedded in this window leaves the
        // window active, as the host sees it.
        active_ = gained || placement_.focused();
        activeChanged(active_);
        break;  // the engine's carets follow the focus too
      }
      case SDL_WINDOWEVENT_EXPOSED:
        if (!closed_) backing_.redraw(window_.get());
        return;
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MOVED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
        // The engine hears of them too.
        windowStateEvent(event.window);
        break;
      default: break;
    }
  }
  input_.push_back(event);
}

// A further view of the shared engine must name itself with its id; the primary view and an engine
// of its own use the plain events call. Without an engine the queue is simply emptied.
void DisplayWindowController::flushInput() {
  if (input_.empty()) return;
  if (engine_ != nullptr) {
    if (sharedViewId_) {
      bundle_->viewEvents(engine_, *sharedViewId_, input_.data(), static_cast<int>(input_.size()));
    } else {
      bundle_->events(engine_, input_.data(), static_cast<int>(input_.size()));
    }
  }
  input_.clear();
}

void DisplayWindowController::destroyed() { closed_ = true; }

// Answers -1 once the window is gone, -2 for a close request and 0 otherwise. Events and tasks run
// first, so what they change already counts in this answer.
std::int32_t DisplayWindowController::pump() {
  if (closed_) return -1;
  Platform& platform = Platform::instance();
  platform.dispatchPending();
  platform.runTasks();
  // Set only after the dispatch: focus changes during the first pump are still held in
  // pendingActive_, each replacing the one before, and just the last is delivered below.
  hasPumped_ = true;
  if (pendingActive_ && windowChannel_) {
    const bool active = *std::exchange(pendingActive_, std::nullopt);
    deliverActive(active);
  }
  // Tested again because the events or tasks above may have ended the window; -1 then wins over a
  // waiting close request.
  if (closed_) return -1;
  // Reading the flag clears it, so two close requests between two pumps give a single -2.
  if (std::exchange(closeRequested_, false)) return -2;
  return 0;
}

void DisplayWindowController::waitForEvent(std::int32_t millis) {
  // A window that is gone returns at once, so that the host reaches the -1 of its next pump
  // without waiting.
  if (closed_) return;
  Platform::instance().waitEvents(millis);
}

void DisplayWindowController::activeChanged(bool active) {
  if (windowChannel_ && hasPumped_) {
    // A held value is older than this one and must not be delivered after it by the next pump.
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
  // Only windows on the shared engine report this; an engine of its own has no other window to
  // tell.
  if (sharedViewId_ || sharedPrimary_) OneEngine::instance().keyWindowChanged();
}

bool DisplayWindowController::invokeAsRenderer(const std::vector<std::uint8_t>& message, kestrel_answer answer,
                                               void* user, const char* channel) {
  // The bundle may come without an invoke entry. bundle_ needs no test of its own, since
  // startEngine sets it before engine_ can become non-null.
  if (engine_ == nullptr || bundle_->invoke == nullptr || !windowChannel_) return false;
  bundle_->invoke(engine_, channel != nullptr ? channel : windowChannel_->c_str(), message.data(), message.size(),
                  answer, user);
  return true;
}

void DisplayWindowController::answerCall(const std::vector<std::uint8_t>& message, std::uint64_t token) {
  // Answers "bootTrace" alone; nullopt tells reply that the method is not one of these. The steps
  // form a flat list, hence the fixed depth of 1.
  const auto bootTrace = [](const tk::MethodCall& call) -> std::optional<tk::StandardValue> {
    if (call.method != "bootTrace") return std::nullopt;
    tk::StandardList steps;
    for (const BootRecord& record : BootTrace::steps()) {
      steps.emplace_back(
          tk::StandardMap{{"name", record.name}, {"depth", 1}, {"startUs", record.startUs}, {"endUs", record.endUs}});
    }
    return steps;
  };
  const std::optional<tk::ByteBuffer> envelope = channel_.reply(closed_ ? nullptr : window_.get(), message, bootTrace);
  // The channel's "close" ends in the same flag as the window manager's button, so the host gets
  // -2 for both. It is taken before the engine test, so that the request counts even if the engine
  // has stopped meanwhile.
  if (channel_.takeCloseRequest()) closeRequested_ = true;
  if (engine_ == nullptr) return;
  // No envelope: not implemented.
  bundle_->reply(engine_, token, envelope ? envelope->data() : nullptr, envelope ? envelope->size() : 0);
}

std::optional<std::uint64_t> DisplayWindowController::getView() {
  const unsigned long window = xWindow();
  // 0 is X's None and never names a window.
  if (window == 0) return std::nullopt;
  return window;
}

// The last four values are ignored: they place an engine window within a container, and this
// window has none.
void DisplayWindowController::setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t) {
  placement_.setBounds(x, y, w, h);
}

void DisplayWindowController::setTitle(const std::string& title) {
  // SDL sets the UTF-8 _NET_WM_NAME and the plain WM_NAME.
  if (window_ && !closed_) SDL_SetWindowTitle(window_.get(), title.c_str());
}

void DisplayWindowController::setState(std::int32_t state) { placement_.setState(state); }

void DisplayWindowController::setVisible(bool visible) { placement_.setVisible(visible); }

void DisplayWindowController::setOwner(QuillonSurface* owner) {
  // No owner and an owner without a view both come out as 0.
  placement_.setOwner(owner != nullptr ? owner->getView().value_or(0) : 0);
}

std::optional<Origin> DisplayWindowController::origin() { return placement_.origin(); }

// Asks for the focus as it is now, not for active_, which changes only when a focus event is
// handled.
bool DisplayWindowController::isActive() { return placement_.focused(); }

void DisplayWindowController::windowStateEvent(const SDL_WindowEvent& event) {
  if (event.event == SDL_WINDOWEVENT_SHOWN && channel_.translucentCapable()) {
    placement_.roundCorners(windowCornerRadius());
  }
  // The placement must see the event first; the full-screen change asked for next may follow from
  // it.
  placement_.windowEvent(event);
  if (const std::optional<bool> fullScreen = placement_.takeFullScreenChange()) deliverFullScreen(*fullScreen);
}

// Unlike "active", a change that comes before the channel is set or without an engine is dropped,
// not held for a later pump.
void DisplayWindowController::deliverFullScreen(bool fullScreen) {
  if (!windowChannel_ || engine_ == nullptr) return;
  if (fullScreenObserver_) fullScreenObserver_(fullScreen);
  const tk::ByteBuffer call = tk::encodeMethodCall(tk::MethodCall{"fullScreen", tk::StandardValue(fullScreen)});
  bundle_->send(engine_, windowChannel_->c_str(), call.data(), call.size());
}

void DisplayWindowController::stopEngine() {
  if (engine_ == nullptr) return;
  // Emptied first, so that calls arriving while the engine closes find none. Only an engine of its
  // own is shut down directly; for a shared one OneEngine is told that this view or the primary
  // window has gone.
  kestrel_engine* engine = std::exchange(engine_, nullptr);
  if (sharedViewId_) {
    OneEngine::instance().closed(*sharedViewId_);
  } else if (sharedPrimary_) {
    // The engine goes with the last window that shows one of its views.
    OneEngine::instance().stopped();
  } else {
    bundle_->shutdown(engine);
  }
}

void DisplayWindowController::dispose() {
  // The channel goes first, so that focus or full-screen news during the teardown no longer
  // reaches the renderer. The engine is stopped next, while its link and the window still exist.
  windowChannel_.reset();
  pendingActive_.reset();
  if (sdlId_ != 0) Platform::instance().removeWindow(sdlId_);
  stopEngine();
  link_.reset();
  input_.clear();
  window_.reset();
}

}  // namespace quillon
