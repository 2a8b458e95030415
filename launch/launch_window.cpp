#include "launch/launch_window.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <utility>

#include "kestrel/src/images/font_utils.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

namespace kestrel::launch {

using platform_window::FrameCopy;
using platform_window::Platform;

namespace {

constexpr const char* kWindowChannel = "dev.vintra.swt/window";
// Where nothing is painted, as in the renderer's own windows.
constexpr std::uint32_t kBackground = 0xFFFFFFFFu;
constexpr tk::Micros kFontWatchPeriod = 2'000'000;
// One wait of the platform loop; events, tasks and wakes end it sooner.
constexpr int kWaitMs = 1000;

// A task for kestrel_engine_post, which takes it over.
void runTask(void* user) {
  const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(user));
  (*task)();
}

}  // namespace

LaunchWindow::LaunchWindow() : backing_(kBackground) {}

LaunchWindow::~LaunchWindow() {
  if (window_) Platform::instance().removeWindow(SDL_GetWindowID(window_.get()));
  stopEngine();
  link_.reset();
  window_.reset();
}

std::shared_ptr<LaunchWindow> LaunchWindow::open(const std::string& title, const std::vector<std::string>& arguments,
                                                 std::function<void()> beforeMain) {
  std::shared_ptr<LaunchWindow> window(new LaunchWindow());
  window->openWindow(title);
  window->startEngine(arguments, std::move(beforeMain));
  SDL_ShowWindow(window->window_.get());
  SDL_RaiseWindow(window->window_.get());
  // SDL may show the window under another X id than the hidden one had.
  Platform::instance().addWindow(SDL_GetWindowID(window->window_.get()),
                                 platform_window::xWindowOf(window->window_.get()), window);
  return window;
}

void LaunchWindow::openWindow(const std::string& title) {
  // SDL drops a press that comes just after the window got the focus, and a
  // window manager may focus the window on every press: the press on the
  // renderer's title bar that should move the window would go.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                        kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  window_.reset(window);
  backing_.clear(window);
}

void LaunchWindow::startEngine(const std::vector<std::string>& arguments, std::function<void()> beforeMain) {
  std::vector<const char*> texts;
  for (const std::string& text : arguments) texts.push_back(text.c_str());
  // The view takes the window's size, never the other way round.
  int width = 0, height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  link_ = std::make_unique<platform_window::EngineLink<LaunchWindow>>(weak_from_this());
  const kestrel_view_config view{width, height, 1.0, kBackground};
  const kestrel_embedder embedder = link_->embedder();
  engine_ = kestrel_engine_create(texts.data(), static_cast<int>(texts.size()), &view, &embedder);
  if (engine_ == nullptr) throw std::runtime_error("the renderer's engine could not be made");
  kestrel_engine_listen(engine_, kWindowChannel);
  // Before the view and the renderer's main, as posted before the run.
  postToEngine([beforeMain = std::move(beforeMain)] {
    // A window's user may install or remove fonts while it is open.
    FontUtils::watchSystemFonts(kFontWatchPeriod);
    if (beforeMain) beforeMain();
  });
  kestrel_engine_run(engine_);
}

void LaunchWindow::postToEngine(std::function<void()> task) {
  if (engine_ == nullptr) return;
  kestrel_engine_post(engine_, runTask, new std::function<void()>(std::move(task)));
}

void LaunchWindow::present(const FrameCopy& frame) { backing_.present(closed_ ? nullptr : window_.get(), frame); }

void LaunchWindow::setFullScreen(bool fullScreen) {
  if (closed_) return;
  SDL_SetWindowFullscreen(window_.get(), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void LaunchWindow::handleSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE: tk::logLine("[launch] the window was asked to close"); return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        tellActive(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        break;  // the engine's carets follow the focus too
      case SDL_WINDOWEVENT_EXPOSED:
        if (!closed_) backing_.redraw(window_.get());
        return;
      default: break;
    }
  }
  input_.push_back(event);
}

void LaunchWindow::flushInput() {
  if (input_.empty()) return;
  if (engine_ != nullptr) kestrel_engine_events(engine_, input_.data(), static_cast<int>(input_.size()));
  input_.clear();
}

void LaunchWindow::tellActive(bool active) {
  if (engine_ == nullptr) return;
  const tk::ByteBuffer call = tk::encodeMethodCall(tk::MethodCall{"active", tk::StandardValue(active)});
  kestrel_engine_send(engine_, kWindowChannel, call.data(), call.size());
}

void LaunchWindow::answerCall(const std::vector<std::uint8_t>& message, std::uint64_t token) {
  const std::optional<tk::ByteBuffer> envelope = channel_.reply(closed_ ? nullptr : window_.get(), message);
  if (channel_.takeCloseRequest()) tk::logLine("[launch] the window was asked to close");
  if (engine_ == nullptr) return;
  // No envelope: not implemented.
  kestrel_engine_reply(engine_, token, envelope ? envelope->data() : nullptr, envelope ? envelope->size() : 0);
}

void LaunchWindow::stopEngine() {
  if (engine_ == nullptr) return;
  kestrel_engine_shutdown(std::exchange(engine_, nullptr));
}

void runPlatformLoop(const std::function<bool()>& stopped) {
  Platform& platform = Platform::instance();
  while (!stopped()) {
    platform.waitEvents(kWaitMs);
    platform.dispatchPending();
    platform.runTasks();
  }
}

}  // namespace kestrel::launch
