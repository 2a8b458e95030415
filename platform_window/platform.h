// The platform thread's side of an embedder: SDL's video and the X windows
// belong to one thread (the bridge's host UI thread, the runner's main
// thread). Engines post tasks here (frames to present, channel calls to
// answer), which run when that thread dispatches, waits or runs tasks;
// wake posts the wake event from any thread.
//
// A second X connection of our own watches the windows for what SDL does
// not report: a window destroyed by another client. An X error handler
// keeps errors about such windows from ending the process.
#pragma once

#include <SDL2/SDL_events.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct _XDisplay;

namespace platform_window {

// What the platform hands a window of its thread.
class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual void handleSdlEvent(const SDL_Event& event) = 0;
  // After a batch of events: the input gathered goes to the engine.
  virtual void flushInput() = 0;
  // Another client destroyed the X window.
  virtual void destroyed() = 0;
};

class Platform {
 public:
  // The wake event: the platform's user event type, this code, window 0.
  static constexpr Sint32 kWakeCode = 22337;

  static Platform& instance();

  // Platform thread: starts SDL's video once. Throws when there is no display.
  void startUp();
  bool up() const;
  std::uint32_t eventType() const { return eventType_; }
  _XDisplay* x() const { return x_; }

  // Any thread.
  void wake();
  void post(std::function<void()> task);

  // Platform thread.
  void addWindow(std::uint32_t sdlId, unsigned long xWindow, std::weak_ptr<PlatformWindow> window);
  void removeWindow(std::uint32_t sdlId);
  // Tests: sees every event that dispatchPending passes on.
  void observeDispatch(std::function<void(const SDL_Event&)> observer) { dispatchObserver_ = std::move(observer); }
  // Takes every pending event and dispatches it (the wake event dropped).
  void dispatchPending();
  void runTasks();
  // Sleeps until an event is pending or `millis` pass, leaving the event
  // queued; tasks that come meanwhile run without ending the wait.
  void waitEvents(int millis);
  // Runs tasks as they come for `duration`.
  void runTasksFor(std::chrono::microseconds duration);

 private:
  Platform() = default;
  bool takeTasks(std::vector<std::function<void()>>& out);
  void signalTasks();
  void watchX();

  struct Entry {
    unsigned long xWindow = 0;
    std::weak_ptr<PlatformWindow> window;
  };

  std::uint32_t eventType_ = 0;  // the wake type; the next one signals tasks
  _XDisplay* x_ = nullptr;
  std::map<std::uint32_t, Entry> windows_;
  std::function<void(const SDL_Event&)> dispatchObserver_;
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  bool signalled_ = false;
  bool up_ = false;
  std::condition_variable posted_;
};

}  // namespace platform_window
