/*
 * Shows one renderer engine inside a host's X window, or runs it headless when the parent is 0.
 * Start-up reads the parent's size, starts the engine, makes the container and then, if there is
 * an engine, puts the SDL window into it. Afterwards frames come in through present, while SDL
 * events collect in input_ until flushInput hands them over in one batch. A second X connection
 * reports size changes of the container, and setBounds sends its requests on that same connection,
 * so that serial numbers can put the two in order.
 */
#include "bridge/bridge_controller.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace quillon {

using platform_window::FrameCopy;
using platform_window::Platform;
using platform_window::xWindowOf;

namespace {

std::string decimal(std::int64_t value) { return std::to_string(value); }

std::string describeParent(std::uint64_t parent) {
  if (parent == 0) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "X11 window 0x%llx", static_cast<unsigned long long>(parent));
  return text;
}

// Forces the alpha byte to 0xFF: 0x00336699 becomes 0xFF336699.
std::uint32_t opaque(std::int32_t color) { return static_cast<std::uint32_t>(color) | 0xFF000000u; }

// X refuses windows of no width or height.
unsigned int extent(int value) { return static_cast<unsigned int>(std::max(value, 1)); }

}  // namespace

void BridgeController::DisplayCloser::operator()(_XDisplay* display) const { XCloseDisplay(display); }

BridgeController::BridgeController() = default;

BridgeController::~BridgeController() { dispose(); }

void BridgeController::initialize(const Start& start) {
  std::printf("QuillonBridgeController.initialize port:%d parent:%s id:%lld name:%s\n", start.port,
              describeParent(start.parent).c_str(), static_cast<long long>(start.widgetId), start.widgetName.c_str());
  std::fflush(stdout);
  if (start.parent == 0) {
    startEngine(start, kHeadlessWidth, kHeadlessHeight);
    std::printf("QuillonBridgeController.initialize - Headless mode (offscreen window)\n");
    if (engine_ != nullptr) {
      // The engine's one view; nothing else of it is visible from here.
      view_ = reinterpret_cast<std::uintptr_t>(engine_);
      std::printf("Headless mode: Actual frame is (0, 0, %d, %d)\n", kHeadlessWidth, kHeadlessHeight);
    } else {
      std::printf("ERROR: quillonViewController.view is nil!\n");
    }
    std::fflush(stdout);
    return;
  }
  Platform& platform = Platform::instance();
  platform.startUp();
  const auto parent = static_cast<unsigned long>(start.parent);
  XWindowAttributes attributes{};
  // The size is asked for first because both the engine's view and the container take it; a throw
  // here comes before either exists.
  if (XGetWindowAttributes(platform.x(), parent, &attributes) == 0) {
    throw std::runtime_error("no parent window " + describeParent(start.parent));
  }
  startEngine(start, attributes.width, attributes.height);
  // Nothing to register: the web view comes with the renderer itself.
  openContainer(parent, attributes.width, attributes.height);
  // Without an engine the container stays empty.
  if (engine_ != nullptr) openEngineWindow(attributes.width, attributes.height);
}

// Leaves engine_ null when the bundle does not load or create fails; initialize tests for that in
// both modes.
void BridgeController::startEngine(const Start& start, int width, int height) {
  backing_.setBackground(opaque(start.backgroundColor));
  bundle_ = loadBundle(bundlePath());
  if (bundle_ == nullptr) return;
  // The engine takes these by position. Colours travel as signed decimals, so 0xFF000000 arrives
  // as "-16777216", without the alpha that opaque forces into the view's background.
  const std::vector<std::string> arguments{
      decimal(start.port), decimal(start.widgetId),        start.widgetName,
      start.theme,         decimal(start.backgroundColor), decimal(start.parentBackgroundColor)};
  // These pointers reach into `arguments`, which must stay unchanged until create has returned.
  std::vector<const char*> texts;
  for (const std::string& text : arguments) texts.push_back(text.c_str());
  // weak_from_this works only once a shared_ptr owns the controller, so this cannot move into the
  // constructor. Being weak, the link does not keep the controller alive.
  link_ = std::make_unique<platform_window::EngineLink<BridgeController>>(weak_from_this());
  const kestrel_view_config view{width, height, 1.0, opaque(start.backgroundColor)};
  kestrel_embedder embedder = link_->embedder();
  // Headless, no callback: the engine drops its frames.
  if (start.parent == 0) embedder.frame = nullptr;
  engine_ = bundle_->create(texts.data(), static_cast<int>(texts.size()), &view, &embedder);
  if (engine_ != nullptr) bundle_->run(engine_);
}

void BridgeController::openContainer(unsigned long parent, int width, int height) {
  ::Display* x = Platform::instance().x();
  // The value mask passed below is 0, so X reads none of these attributes.
  XSetWindowAttributes attributes{};
  container_ = XCreateWindow(x, parent, 0, 0, extent(width), extent(height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, 0, &attributes);
  // A new window starts on top of its siblings; lowered before it is mapped, it never covers the
  // parent's other children.
  XLowerWindow(x, container_);
  XMapWindow(x, container_);
  // The server must have made the window before the second connection names it: X keeps no order
  // between requests of different connections.
  XSync(x, False);
  containerWidth_ = width;
  containerHeight_ = height;
  view_ = container_;
  // Without this connection the container still works, but the engine window no longer follows
  // resizes made by others, and setBounds uses the platform's connection.
  watch_.reset(XOpenDisplay(DisplayString(x)));
  if (watch_) {
    XSelectInput(watch_.get(), container_, StructureNotifyMask);
    XFlush(watch_.get());
  }
}

void BridgeController::openEngineWindow(int width, int height) {
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (window == nullptr) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  window_.reset(window);
  sdlId_ = SDL_GetWindowID(window);
  // Into the container before it is ever mapped, so that no window manager
  // takes it for a top-level window.
  ::Display* x = Platform::instance().x();
  XReparentWindow(x, engineXWindow(), container_, 0, 0);
  XSync(x, False);
  SDL_ShowWindow(window);
  backing_.clear(window);
  Platform::instance().addWindow(sdlId_, engineXWindow(), weak_from_this());
}

unsigned long BridgeController::engineXWindow() const { return xWindowOf(window_.get()); }

// Once the X window is destroyed, window_ still holds its SDL object until dispose, so the backing
// is given null instead.
void BridgeController::present(const FrameCopy& frame) { backing_.present(closed_ ? nullptr : window_.get(), frame); }

// An expose is answered from the backing and not queued. A left press first moves the focus and is
// then queued like other input, so the engine sees the click too.
void BridgeController::handleSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
    if (!closed_) backing_.redraw(window_.get());
    return;
  }
  if (event.type == SDL_MOUSEBUTTONDOWN) focusOnPress(event);
  input_.push_back(event);
}

void BridgeController::focusOnPress(const SDL_Event& event) {
  if (event.button.button != SDL_BUTTON_LEFT || !window_ || closed_) return;
  ::Display* x = Platform::instance().x();
  const unsigned long engine = engineXWindow();
  // Viewable: the window, its container and all their ancestors are mapped.
  XWindowAttributes attributes{};
  // X answers XSetInputFocus on a window that is not viewable with a BadMatch error.
  if (XGetWindowAttributes(x, engine, &attributes) == 0 || attributes.map_state != IsViewable) return;
  XSetInputFocus(x, engine, RevertToParent, CurrentTime);
  XFlush(x);
}

// The container is followed before the queue is tested, so that a pump without input still resizes
// the engine window. Events queued without an engine are dropped.
void BridgeController::flushInput() {
  followContainer();
  if (input_.empty()) return;
  if (engine_ != nullptr) bundle_->events(engine_, input_.data(), static_cast<int>(input_.size()));
  input_.clear();
}

// The engine window keeps its margins in the container when someone else
// resizes the container; setBounds places both itself.
void BridgeController::followContainer() {
  if (!watch_) return;
  ::Display* watch = watch_.get();
  while (XPending(watch) > 0) {
    XEvent event;
    XNextEvent(watch, &event);
    if (event.type != ConfigureNotify || event.xconfigure.window != container_) continue;
    // Older than the last setBounds, which placed both windows itself.
    if (static_cast<long>(event.xconfigure.serial - boundsSerial_) < 0) continue;
    // Only the difference is applied: if the container grows from 800 to 1000 while the engine
    // window is 780 wide, dw is 200 and the window becomes 980, keeping its margin of 20.
    const int dw = event.xconfigure.width - containerWidth_;
    const int dh = event.xconfigure.height - containerHeight_;
    containerWidth_ = event.xconfigure.width;
    containerHeight_ = event.xconfigure.height;
    // The new size is stored before this test, so that the next difference starts from it even
    // when no window was resized. A mere move gives 0 and 0.
    if ((dw == 0 && dh == 0) || !window_ || closed_) continue;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(watch, engineXWindow(), &attributes) == 0) continue;
    XResizeWindow(watch, engineXWindow(), extent(attributes.width + dw), extent(attributes.height + dh));
    XFlush(watch);
  }
}

void BridgeController::destroyed() { closed_ = true; }

std::optional<std::uint64_t> BridgeController::getView() { return view_; }

void BridgeController::setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t vx,
                                 std::int32_t vy, std::int32_t vw, std::int32_t vh) {
  if (container_ == 0) return;
  // On the watch's connection, so that its serials tell our own changes
  // from the ones that came before.
  ::Display* requests = watch_ ? watch_.get() : Platform::instance().x();
  // This is the serial that the container's move below will carry. With 42 here, followContainer
  // skips a ConfigureNotify of serial 40, as 40 - 42 is negative, and takes one of 42 or later;
  // the signed difference also holds when the counter wraps.
  boundsSerial_ = NextRequest(requests);
  XMoveResizeWindow(requests, container_, x, y, extent(w), extent(h));
  // Stored as clamped, so that the ConfigureNotify of this very change gives a difference of 0: a
  // width of 0 is kept as 1.
  containerWidth_ = static_cast<int>(extent(w));
  containerHeight_ = static_cast<int>(extent(h));
  if (window_ && !closed_) XMoveResizeWindow(requests, engineXWindow(), vx, vy, extent(vw), extent(vh));
  XFlush(requests);
}

void BridgeController::stopEngine() {
  if (engine_ == nullptr) return;
  // engine_ is emptied before the shutdown, so a call that comes back during it finds no engine,
  // and a second stopEngine does nothing.
  bundle_->shutdown(std::exchange(engine_, nullptr));
}

// Runs again from the destructor after an explicit call, so each step must bear repeating. The
// engine ends before the link that its callbacks use.
void BridgeController::dispose() {
  if (sdlId_ != 0) Platform::instance().removeWindow(std::exchange(sdlId_, 0));
  stopEngine();
  link_.reset();
  input_.clear();
  // The engine window goes; the container stays in the host's window.
  window_.reset();
  watch_.reset();
}

}  // namespace quillon
