/*
 * Runs the event loop of one thread and lets other threads hand it work. post queues a task under
 * the mutex and pushes at most one SDL event to end a wait; waitEvents and runTasksFor then run
 * the queue. dispatchPending routes SDL events to the registered windows by id and afterwards has
 * each flush its input. The mutex guards the task queue and the up and signalled flags; the window
 * map has no lock and belongs to the platform thread.
 */
#include "platform_window/platform.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace platform_window {

namespace {

// Requests on a window that another client destroyed fail with BadWindow
// or BadDrawable; Xlib's default handler would end the process.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// Only for events that reach no window: SDL allocates these strings and leaves freeing them to
// whoever takes the event off the queue.
void freeEventData(const SDL_Event& event) {
  if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

// The window an event names, 0 for none.
std::uint32_t windowOf(const SDL_Event& event, std::uint32_t userType) {
  // Extended text editing and drop events are not listed, so they yield 0 and dispatchPending
  // frees them.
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
    default: break;
  }
  if (event.type >= SDL_USEREVENT && event.type == userType) return event.user.windowID;
  return 0;
}

}  // namespace

Platform& Platform::instance() {
  static Platform platform;
  return platform;
}

bool Platform::up() const {
  std::lock_guard lock(mutex_);
  return up_;
}

void Platform::startUp() {
  if (up()) return;
  // Plain X11 framebuffers: a GL one would make SDL remake the window.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The embedding program handles its own signals; SDL must not take SIGINT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
  }
  const Uint32 types = SDL_RegisterEvents(2);
  if (types == static_cast<Uint32>(-1)) throw std::runtime_error("SDL_RegisterEvents: none left");
  x_ = XOpenDisplay(nullptr);
  XSetErrorHandler(ignoreXError);
  std::lock_guard lock(mutex_);
  eventType_ = types;
  up_ = true;
  // Tasks posted before SDL was up signal now.
  if (!tasks_.empty() && !signalled_) {
    signalled_ = true;
    SDL_Event signal{};
    signal.type = eventType_ + 1;
    SDL_PushEvent(&signal);
  }
}

void Platform::wake() {
  std::uint32_t type = 0;
  {
    std::lock_guard lock(mutex_);
    // A wake before startUp is dropped, whereas a task posted that early stays queued.
    if (!up_) return;
    type = eventType_;
  }
  SDL_Event event{};
  event.type = type;
  event.user.code = kWakeCode;
  event.user.windowID = 0;
  event.user.timestamp = SDL_GetTicks();
  SDL_PushEvent(&event);
}

void Platform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
  signalTasks();
}

void Platform::signalTasks() {
  std::uint32_t type = 0;
  {
    std::lock_guard lock(mutex_);
    // Three posts before the queue is next taken push one event: the first sets signalled_, the
    // other two return here.
    if (!up_ || signalled_) return;
    signalled_ = true;
    type = eventType_ + 1;
  }
  // Only to end SDL's wait; one is enough until the tasks are taken.
  SDL_Event signal{};
  signal.type = type;
  SDL_PushEvent(&signal);
}

bool Platform::takeTasks(std::vector<std::function<void()>>& out) {
  std::lock_guard lock(mutex_);
  // The flag falls under the same lock as the swap, so a task posted afterwards pushes a fresh
  // signal. `out` must come in empty, or its content would become the new queue.
  out.swap(tasks_);
  signalled_ = false;
  return !out.empty();
}

void Platform::runTasks() {
  std::vector<std::function<void()>> tasks;
  // Tasks may post tasks; those wait for the next round.
  takeTasks(tasks);
  for (auto& task : tasks) task();
}

void Platform::addWindow(std::uint32_t sdlId, unsigned long xWindow, std::weak_ptr<PlatformWindow> window) {
  windows_[sdlId] = Entry{xWindow, std::move(window)};
  if (x_ != nullptr && xWindow != 0) {
    // X keeps an event mask per client, so this selection leaves SDL's own untouched; the sync
    // makes the server take it before the call returns.
    XSelectInput(x_, xWindow, StructureNotifyMask);
    XSync(x_, False);
  }
}

void Platform::removeWindow(std::uint32_t sdlId) { windows_.erase(sdlId); }

void Platform::watchX() {
  if (x_ == nullptr) return;
  while (XPending(x_) > 0) {
    XEvent event;
    XNextEvent(x_, &event);
    if (event.type != DestroyNotify) continue;
    for (auto& [id, entry] : windows_) {
      if (entry.xWindow != event.xdestroywindow.window) continue;
      entry.xWindow = 0;
      if (auto window = entry.window.lock()) window->destroyed();
    }
  }
}

void Platform::dispatchPending() {
  SDL_PumpEvents();
  watchX();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (event.type == eventType_ + 1) continue;  // tasks run below
    if (event.type == eventType_ && event.user.code == kWakeCode && event.user.windowID == 0) continue;
    if (dispatchObserver_) dispatchObserver_(event);
    const std::uint32_t id = windowOf(event, eventType_);
    const auto found = windows_.find(id);
    if (id == 0 || found == windows_.end()) {
      freeEventData(event);
      continue;
    }
    // The locked pointer keeps the window alive through its handler, even if the handler calls
    // removeWindow.
    if (auto window = found->second.window.lock()) window->handleSdlEvent(event);
  }
  // Collected first, because a flushInput that adds or removes windows would otherwise change the
  // map under the loop.
  std::vector<std::shared_ptr<PlatformWindow>> windows;
  for (auto& [id, entry] : windows_) {
    if (auto window = entry.window.lock()) windows.push_back(window);
  }
  for (auto& window : windows) window->flushInput();
}

void Platform::waitEvents(int millis) {
  if (millis <= 0) return;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  for (;;) {
    // Recomputed on each round: with 100 ms asked and a task done at 30 ms, SDL is given the
    // remaining 70.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(left));
    watchX();
    // Task signals end SDL's wait but not ours.
    SDL_Event signals[16];
    while (SDL_PeepEvents(signals, 16, SDL_GETEVENT, eventType_ + 1, eventType_ + 1) > 0) {
    }
    // Signals are drained before the tasks run: a task posted in between is still taken here,
    // while draining afterwards could discard the signal of a newer task and leave it waiting.
    runTasks();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  }
}

void Platform::runTasksFor(std::chrono::microseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    runTasks();
    std::unique_lock lock(mutex_);
    // False only when the deadline has passed with the queue empty, so tasks already queued at the
    // deadline still run and a zero duration runs the queue at least once.
    if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return;
  }
}

}  // namespace platform_window
