// The event loop of one engine's UI thread.
//
// Offers posted tasks (FIFO), microtasks (drained completely after every task
// and every I/O completion, and may add more), zero-delay "next turn" tasks,
// one-shot and periodic timers, a monotonic microsecond clock and wall-clock
// microseconds. In fake clock mode time moves only through advance(), so
// timers fire deterministically in due order (ties in creation order).
// Sockets and other Asio objects run on io(); their completions count as tasks.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tk {

using Micros = std::int64_t;
using Task = std::function<void()>;

enum class ClockMode { real, fake };

class Loop;

// A running timer. Dropping the handle does not cancel it.
class Timer {
 public:
  void cancel();
  bool isActive() const { return active_; }
  // Number of times a periodic timer has fired (1 for a fired one-shot).
  std::int64_t tick() const { return tick_; }

 private:
  friend class Loop;
  Loop* loop_ = nullptr;
  Task task_;
  Micros due_ = 0;
  Micros period_ = 0;  // 0 for one-shot
  std::uint64_t seq_ = 0;
  std::int64_t tick_ = 0;
  bool active_ = true;
};
using TimerHandle = std::shared_ptr<Timer>;

class Loop {
 public:
  explicit Loop(ClockMode mode = ClockMode::real);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The loop bound to this thread (set while it runs, or by a Scope).
  static Loop* currentOrNull();
  static Loop& current();  // throws StateError when no loop is bound

  // Binds a loop to the calling thread for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(Loop& loop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Loop* previous_;
  };

  // Same-thread API.
  void post(Task task);
  void nextTurn(Task task) { post(std::move(task)); }
  void scheduleMicrotask(Task task);
  TimerHandle startTimer(Micros delay, Task task);
  TimerHandle startPeriodic(Micros period, Task task);

  // Thread-safe: runs the task in a later turn of this loop.
  void postFromAnyThread(Task task);
  void stopFromAnyThread();

  ClockMode mode() const { return mode_; }
  Micros nowMicros() const;  // monotonic, from the loop's own clock
  static Micros wallClockMicros();

  // Runs until stop(). Returns at once if stop() was already called.
  void run();
  void stop();
  // Runs everything ready now (tasks, microtasks, due timers) without waiting.
  void runUntilIdle();
  // Runs at most one ready handler (or batch of posted tasks) and the
  // microtasks it leaves, without waiting; returns whether one ran. Due
  // real-clock timers count as handlers; fake-clock ones wait for advance().
  bool pollOne();
  // Real mode: runs until done() is true or the real timeout passes.
  bool runUntil(const std::function<bool()>& done, Micros timeout);
  // Fake mode: moves the clock forward, firing due timers in order.
  void advance(Micros delta);

  boost::asio::io_context& io() { return io_; }

 private:
  friend class Timer;
  using TimerKey = std::pair<Micros, std::uint64_t>;

  void runTask(const Task& task);
  void drainMicrotasks();
  void runPostedBatch();
  void ensureBatchPosted();
  TimerHandle addTimer(Micros delay, Micros period, Task task);
  void schedule(const TimerHandle& timer);
  void unschedule(Timer& timer);
  void fireDueTimers(Micros upTo);
  void armRealTimer();

  ClockMode mode_;
  boost::asio::io_context io_;
  boost::asio::steady_timer realTimer_;
  std::chrono::steady_clock::time_point origin_;
  Micros fakeNow_ = 0;
  Micros armedFor_ = -1;
  bool stopped_ = false;
  bool batchPosted_ = false;
  std::deque<Task> posted_;
  std::deque<Task> microtasks_;
  std::map<TimerKey, TimerHandle> timers_;
  std::uint64_t nextSeq_ = 0;
};

}  // namespace tk
