#include "runner/main_window.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>
#include <utility>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrel::runner {

using platform_window::FrameCopy;
using platform_window::Platform;

namespace {

// Where nothing is painted, as in the renderer's own windows.
constexpr std::uint32_t kBackground = 0xFFFFFFFFu;

// The requested position is the content's, not the window manager's frame's:
// the content stays centred whatever decorations the manager adds.
void placeContentItself(::Display* x, unsigned long window) {
  if (x == nullptr || window == 0) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  XGetWMNormalHints(x, window, hints, &supplied);
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(x, window, hints);
  XFree(hints);
  XFlush(x);
}

}  // namespace

MainWindow::MainWindow() : backing_(kBackground) {}

MainWindow::~MainWindow() {
  stopEngine();
  link_.reset();
  window_.reset();
}

std::shared_ptr<MainWindow> MainWindow::open() {
  std::shared_ptr<MainWindow> window(new MainWindow());
  window->openWindow();
  window->startEngine();
  // No plug-in to register: the Browser draws in the renderer's own surface.
  SDL_ShowWindow(window->window_.get());
  SDL_RaiseWindow(window->window_.get());
  // SDL may show the window under another X id than the hidden one had.
  Platform::instance().addWindow(SDL_GetWindowID(window->window_.get()),
                                 platform_window::xWindowOf(window->window_.get()), window);
  return window;
}

void MainWindow::openWindow() {
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  window_.reset(window);
  placeContentItself(Platform::instance().x(), platform_window::xWindowOf(window));
}

void MainWindow::startEngine() {
  // The view takes the window's size, never the other way round.
  int width = 0, height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  link_ = std::make_unique<platform_window::EngineLink<MainWindow>>(weak_from_this());
  const kestrel_view_config view{width, height, 1.0, kBackground};
  const kestrel_embedder embedder = link_->embedder();
  // No entry arguments: no host port, widget id or widget name.
  engine_ = kestrel_engine_create(nullptr, 0, &view, &embedder);
  if (engine_ == nullptr) throw std::runtime_error("the renderer's engine could not be made");
  kestrel_engine_run(engine_);
}

void MainWindow::present(const FrameCopy& frame) { backing_.present(closed_ ? nullptr : window_.get(), frame); }

void MainWindow::handleSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE: closed_ = true; return;
      case SDL_WINDOWEVENT_EXPOSED:
        if (!closed_) backing_.redraw(window_.get());
        return;
      default: break;
    }
  }
  input_.push_back(event);
}

void MainWindow::flushInput() {
  if (input_.empty()) return;
  if (engine_ != nullptr) kestrel_engine_events(engine_, input_.data(), static_cast<int>(input_.size()));
  input_.clear();
}

void MainWindow::stopEngine() {
  if (engine_ == nullptr) return;
  kestrel_engine_shutdown(std::exchange(engine_, nullptr));
}

}  // namespace kestrel::runner
