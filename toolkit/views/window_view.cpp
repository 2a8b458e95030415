/*
 * Shows a view in an SDL window and splits the work between two threads. On the platform thread,
 * pumpEvents drains SDL's queue, posts this window's events to the engine's loop, then runs the
 * jobs queued by runOnPlatform and last the pump listener. On the engine's loop, handleSdlEvent
 * turns those events into key, text, size, focus and pointer changes. Frames go the other way:
 * present copies the damaged part of the view's surface to the window. The job list and the pump
 * listener are shared between threads under jobsMutex_.
 */
#include "toolkit/views/window_view.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <optional>
#include <utility>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/sdl_keyboard.h"
#include "toolkit/widgets/caret.h"

namespace tk {

namespace {

// Frees only SDL's wrapper: present makes it around pixels that belong to the view's surface, and
// SDL leaves such pixels alone.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

}  // namespace

// SDL's video subsystem stays up once started: quitting it unloads the
// display libraries it loaded, and starting it again per window is slow.
void WindowView::WindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }

WindowView::WindowView(const std::string& title, Size logicalSize, double devicePixelRatio)
    : View(logicalSize, devicePixelRatio), loop_(Loop::current()) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw StateError(std::string("No display: ") + SDL_GetError());
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, pixelWidth(),
                                   pixelHeight(), SDL_WINDOW_SHOWN);
  if (w == nullptr) {
    throw StateError(std::string("Could not open a window: ") + SDL_GetError());
  }
  // Owned from here on, so the window is destroyed even if a later step of the constructor throws.
  window_.reset(w);
  setBackground(colors::white);
  // The monitor the window opened on; X11 reports its mode in device pixels.
  SDL_DisplayMode mode;
  const int displayIndex = SDL_GetWindowDisplayIndex(w);
  // When SDL can't tell the monitor or its mode, the view's display is left as it was.
  if (displayIndex >= 0 && SDL_GetDesktopDisplayMode(displayIndex, &mode) == 0) {
    setDisplay(ViewDisplay{Size{static_cast<double>(mode.w), static_cast<double>(mode.h)}, devicePixelRatio});
  }
  // Each window counts its own presses and keeps its own mouse state, so
  // its pointer ids start in a range of their own.
  pointerInput_ =
      std::make_unique<SdlPointerInput>(viewId(), /*device=*/viewId(), (viewId() << 32) + 1, devicePixelRatio);
  textInput_ = std::make_unique<SdlTextInputControl>(TextInput::instance());
  TextInput::instance().setControl(textInput_.get());
  keyText_ = std::make_unique<SdlKeyText>(loop_, *textInput_);
  // Cursor changes and clipboard work are queued for the next pumpEvents instead of running where
  // they are asked for. Both callbacks hold this view, so the destructor must remove them.
  PointerDispatcher::instance().mouseTracker().setCursorSetter(
      [this](std::int64_t, SystemMouseCursor cursor) { runOnPlatform([this, cursor] { cursors_.activate(cursor); }); });
  Clipboard::instance().setPlatformRunner([this](std::function<void()> job) { runOnPlatform(std::move(job)); });
  SDL_PumpEvents();
}

WindowView::~WindowView() {
  // An engine that has ended has nothing left to unhook. The text input control is cleared only if
  // it is still this view's, as another view may have set its own since.
  if (auto* context = EngineContext::currentOrNull()) {
    if (auto* input = context->find<TextInput>(); input != nullptr && input->control() == textInput_.get()) {
      input->setControl(nullptr);
    }
    if (auto* dispatcher = context->find<PointerDispatcher>()) dispatcher->mouseTracker().setCursorSetter(nullptr);
    if (auto* clipboard = context->find<Clipboard>()) clipboard->setPlatformRunner(nullptr);
  }
}

namespace {

// The window an input event belongs to; absent for the events views do not take.
std::optional<std::uint32_t> windowOf(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_WINDOWEVENT: return event.window.windowID;
    default: return std::nullopt;
  }
}

// The text SDL reports right after a key-down, which is what the key typed.
std::optional<std::u16string> typedAfter(const SDL_Event& keyDown) {
  SDL_Event next;
  // Peeks without removing, so pumpEvents still polls the text event next and posts it as an event
  // of its own.
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return std::nullopt;
  if (next.type != SDL_TEXTINPUT || next.text.windowID != keyDown.key.windowID) return std::nullopt;
  const char* text = next.text.text;
  return utf8ToUtf16(std::string(text, strnlen(text, sizeof next.text.text)));
}

}  // namespace

bool WindowView::rightAltIsAltGraph() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_.get(), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // Layouts with AltGr put the third-level shift where Alt_R was.
  Display* display = info.info.x11.display;
  // A keycode of 0 means that no key of the layout gives that symbol. Both tests are needed: a
  // layout may have a third-level shift on another key and still keep Alt_R.
  return XKeysymToKeycode(display, XK_Alt_R) == 0 && XKeysymToKeycode(display, XK_ISO_Level3_Shift) != 0;
}

void WindowView::pumpEvents() {
  SDL_PumpEvents();
  std::vector<SDL_Event> others;
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) {
    const auto window = windowOf(event);
    if (!window) {
      // Nobody else takes them; kept, they would fill SDL's queue.
      if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
      continue;
    }
    if (*window != windowId()) {
      // Set aside until the queue is empty: put back at once, the event would be polled again and
      // the loop would not end.
      others.push_back(event);
      continue;
    }
    SdlKeyContext key;
    if (event.type == SDL_KEYDOWN) key.typed = typedAfter(event);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      key.rightAltIsAltGraph = event.key.keysym.scancode == SDL_SCANCODE_RALT && rightAltIsAltGraph();
    }
    // The key context is worked out before posting, because it depends on what is next in SDL's
    // queue at this moment. The guard covers events still waiting in the loop when the view goes
    // away.
    loop_.postFromAnyThread(life_.guard([this, event, key] { handleSdlEvent(event, key); }));
  }
  // Back for whoever pumps the other windows, in their order.
  if (!others.empty()) SDL_PeepEvents(others.data(), static_cast<int>(others.size()), SDL_ADDEVENT, 0, 0);
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(jobsMutex_);
    // The jobs are taken out under the lock and run without it, so a job may call runOnPlatform
    // itself; what it adds waits for the next pump.
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
  std::function<void()> onPump;
  {
    std::lock_guard lock(jobsMutex_);
    // Copied so that it too runs without the lock and may replace itself through setPumpListener.
    onPump = onPump_;
  }
  if (onPump) onPump();
}

void WindowView::setPumpListener(std::function<void()> listener) {
  std::lock_guard lock(jobsMutex_);
  onPump_ = std::move(listener);
}

void WindowView::requestClose() {
  if (onCloseRequest_) onCloseRequest_();
}

void WindowView::handOffPress() {
  // Ends a press that the window manager has taken over, by sending the cancel events for it. When
  // a platform job calls this, the pump has already posted the press itself, so the cancel is
  // queued behind it.
  loop_.postFromAnyThread(life_.guard([this] {
    for (const PointerEventPtr& cancel : pointerInput_->cancelPress(loop_.nowMicros())) {
      PointerDispatcher::instance().handlePointerEvent(cancel);
    }
  }));
}

void WindowView::runOnPlatform(std::function<void()> job) {
  std::lock_guard lock(jobsMutex_);
  // Nothing here wakes the platform thread: the job waits until the next pumpEvents.
  jobs_.push_back(std::move(job));
}

void WindowView::handleSdlEvent(const SDL_Event& event, const SdlKeyContext& key) {
  const Micros now = loop_.nowMicros();
  // Key and text events end here, whether they were delivered at once or posted for a later turn.
  if (keyText_->handle(event, now, key)) return;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      // The user resized the window: its pixels become the view's size.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && event.window.data1 > 0 && event.window.data2 > 0) {
        const double ratio = devicePixelRatio();
        // Device pixels become logical ones: 1200 by 900 at a ratio of 1.5 gives 800 by 600.
        resize(Size{event.window.data1 / ratio, event.window.data2 / ratio});
        return;
      }
      // Carets stop blinking while another application has the keyboard.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        WindowFocus::windowChanged(event.window.windowID, gained);
        if (onFocus_) onFocus_(gained);
        return;
      }
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Only asks: the window stays open until its owner acts on the request.
        requestClose();
        return;
      }
      // Without a compositor the X server keeps nothing of a covered
      // window: what a window over it left shows until it is drawn again.
      // The surface still holds the last frame.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        present(PixelRect{0, 0, pixelWidth(), pixelHeight()});
        return;
      }
      break;
    default: break;
  }
  // Mouse events arrive here, and so do window events that no case above returned from.
  for (const PointerEventPtr& pointerEvent : pointerInput_->translate(event, now)) {
    PointerDispatcher::instance().handlePointerEvent(pointerEvent);
  }
}

std::uint32_t WindowView::windowId() const { return SDL_GetWindowID(window_.get()); }

void WindowView::present(const PixelRect& damage) {
  // Cleared first, so a present that throws leaves no damage listed as shown.
  presented_.clear();
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  // Makes the window follow a size set on the view. After a resize by the user the sizes already
  // agree, and the window is left alone.
  if (w != pixelWidth() || h != pixelHeight()) SDL_SetWindowSize(window_.get(), pixelWidth(), pixelHeight());
  // Fetched for each frame and after the size change, because SDL's window surface becomes invalid
  // when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(window_.get());
  if (target == nullptr) throw StateError(std::string("No window surface: ") + SDL_GetError());
  const Surface& source = surface();
  std::unique_ptr<SDL_Surface, SurfaceDeleter> wrapped(SDL_CreateRGBSurfaceWithFormatFrom(
      source.data(), source.width(), source.height(), 32, source.stride(), SDL_PIXELFORMAT_ARGB8888));
  if (!wrapped) throw StateError(std::string("SDL surface: ") + SDL_GetError());
  // Copies the pixels as they are, alpha included, instead of blending them over the previous
  // frame.
  SDL_SetSurfaceBlendMode(wrapped.get(), SDL_BLENDMODE_NONE);
  SDL_Rect rect{damage.x, damage.y, damage.width, damage.height};
  // A copy, because SDL_BlitSurface writes the clipped rectangle back into its destination
  // argument, while rect is still needed for the update below.
  SDL_Rect destination = rect;
  SDL_BlitSurface(wrapped.get(), &rect, target, &destination);
  SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
  presented_.push_back(damage);
}

std::vector<std::uint8_t> WindowView::readScreenRgba() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_.get(), &info) || info.subsystem != SDL_SYSWM_X11) {
    throw StateError("Reading back a window needs X11");
  }
  Display* display = info.info.x11.display;
  // Waits until the X server has handled the drawing sent on this connection, so the image shows
  // the last frame presented.
  XSync(display, False);
  const int width = pixelWidth(), height = pixelHeight();
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) throw StateError("The window's pixels could not be read");
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Rows are packed without padding: in an image 100 pixels wide, x 5 and y 2 start at byte
      // (200 + 5) * 4 = 820.
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // The mask's trailing zeros give the shift, so the channel order may vary: with a red mask
      // of 0xff0000 the shift is 16, and pixel 0x123456 gives red 0x12.
      out[0] = static_cast<std::uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      out[1] = static_cast<std::uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      out[2] = static_cast<std::uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      out[3] = 0xff;
    }
  }
  XDestroyImage(image);
  return rgba;
}

}  // namespace tk
