/*
 * Runs a loop's work through a single io_context: posted tasks go in as batches, timers sit in a
 * map ordered by due time with one Asio timer armed for the earliest, and microtasks wait in a
 * queue drained after each handler. Timer::cancel reaches back into the map through the timer's
 * key. In fake mode no Asio timer is armed; runUntilIdle and advance fire the map's entries
 * themselves. The queues have no lock, so other threads must enter through the two FromAnyThread
 * calls.
 */
#include "toolkit/foundation/loop.h"

#include <boost/asio/post.hpp>

#include <exception>
#include <string>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"

namespace tk {
namespace {

thread_local Loop* currentLoop = nullptr;

void reportUncaught(const char* what) { logLine(std::string("[loop] Uncaught error: ") + what); }

}  // namespace

void Timer::cancel() {
  if (!active_) return;
  active_ = false;
  // The key is rebuilt from due_ and seq_, which must still be as they were at insertion. A
  // periodic timer cancelled from its own task is already back in the map, so this removes its
  // next tick.
  if (loop_ != nullptr) loop_->unschedule(*this);
  task_ = nullptr;  // breaks cycles through the task's captures
}

Loop::Loop(ClockMode mode) : mode_(mode), realTimer_(io_), origin_(std::chrono::steady_clock::now()) {}

Loop::~Loop() {
  // What is still queued is dropped, not run. Dropping a task can end a
  // coroutine whose frame queues or cancels more, so drop until none is left.
  while (!timers_.empty() || !posted_.empty() || !microtasks_.empty()) {
    std::map<TimerKey, TimerHandle> timers;
    std::deque<Task> posted;
    std::deque<Task> microtasks;
    timers.swap(timers_);
    posted.swap(posted_);
    microtasks.swap(microtasks_);
    // All timers are detached before their tasks are dropped, because dropping one task can cancel
    // another timer, and that cancel must return early.
    for (auto& [key, timer] : timers) {
      timer->active_ = false;
      timer->loop_ = nullptr;
    }
    for (auto& [key, timer] : timers) timer->task_ = nullptr;
  }
}

Loop* Loop::currentOrNull() { return currentLoop; }

Loop& Loop::current() {
  if (currentLoop == nullptr) throw StateError("No event loop is bound to this thread");
  return *currentLoop;
}

Loop::Scope::Scope(Loop& loop) : previous_(currentLoop) { currentLoop = &loop; }
Loop::Scope::~Scope() { currentLoop = previous_; }

void Loop::post(Task task) {
  posted_.push_back(std::move(task));
  ensureBatchPosted();
}

void Loop::ensureBatchPosted() {
  if (batchPosted_) return;
  batchPosted_ = true;
  boost::asio::post(io_, [this] { runPostedBatch(); });
}

// Runs the tasks posted before this batch started; later ones wait for the
// next batch so that I/O completions and timers get their turn in between.
void Loop::runPostedBatch() {
  // Cleared first, so that a task which posts gets a new batch handler. With three tasks queued
  // and the first posting a fourth, n stays 3 and the fourth waits.
  batchPosted_ = false;
  for (std::size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
    Task task = std::move(posted_.front());
    posted_.pop_front();
    runTask(task);
  }
  if (!posted_.empty()) ensureBatchPosted();
}

void Loop::scheduleMicrotask(Task task) { microtasks_.push_back(std::move(task)); }

void Loop::runTask(const Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    reportUncaught(e.what());
  } catch (...) {
    reportUncaught("unknown exception");
  }
  drainMicrotasks();
}

void Loop::drainMicrotasks() {
  while (!microtasks_.empty()) {
    Task task = std::move(microtasks_.front());
    microtasks_.pop_front();
    try {
      task();
    } catch (const std::exception& e) {
      reportUncaught(e.what());
    } catch (...) {
      reportUncaught("unknown exception");
    }
  }
}

TimerHandle Loop::startTimer(Micros delay, Task task) { return addTimer(delay, 0, std::move(task)); }

TimerHandle Loop::startPeriodic(Micros period, Task task) {
  // Period 0 marks a one-shot in fireDueTimers, so it cannot be accepted here.
  if (period <= 0) throw ArgumentError("A periodic timer needs a positive period");
  return addTimer(period, period, std::move(task));
}

TimerHandle Loop::addTimer(Micros delay, Micros period, Task task) {
  auto timer = std::make_shared<Timer>();
  timer->loop_ = this;
  timer->task_ = std::move(task);
  timer->period_ = period;
  timer->due_ = nowMicros() + (delay > 0 ? delay : 0);
  schedule(timer);
  return timer;
}

void Loop::schedule(const TimerHandle& timer) {
  timer->seq_ = nextSeq_++;
  timers_.emplace(TimerKey{timer->due_, timer->seq_}, timer);
  armRealTimer();
}

void Loop::unschedule(Timer& timer) {
  timers_.erase(TimerKey{timer.due_, timer.seq_});
  armRealTimer();
}

void Loop::fireDueTimers(Micros upTo) {
  while (!timers_.empty() && timers_.begin()->first.first <= upTo) {
    TimerHandle timer = timers_.begin()->second;
    timers_.erase(timers_.begin());
    // The fake clock steps to each due time, so a task that reads nowMicros() sees the moment it
    // was due.
    if (mode_ == ClockMode::fake && timer->due_ > fakeNow_) fakeNow_ = timer->due_;
    ++timer->tick_;
    if (timer->period_ > 0) {
      timer->due_ += timer->period_;
      // With period 100, due 200 and now 450, the next due time becomes 300, which is already
      // past, and so moves to 550: one late call instead of three.
      if (timer->due_ <= nowMicros()) timer->due_ = nowMicros() + timer->period_;  // skip missed ticks
      timer->seq_ = nextSeq_++;
      timers_.emplace(TimerKey{timer->due_, timer->seq_}, timer);
    }
    // Run a copy: the timer may cancel itself, which drops its task.
    Task task = timer->task_;
    if (timer->period_ == 0) {
      timer->active_ = false;
      timer->task_ = nullptr;
    }
    runTask(task);
  }
  armRealTimer();
}

// Keeps at most one current wait, for the earliest timer. armedFor_ is the due time waited for, or
// -1 for none; an unchanged due time leaves the wait alone.
void Loop::armRealTimer() {
  if (mode_ != ClockMode::real) return;
  if (timers_.empty()) {
    if (armedFor_ >= 0) realTimer_.cancel();
    armedFor_ = -1;
    return;
  }
  const Micros due = timers_.begin()->first.first;
  if (due == armedFor_) return;
  armedFor_ = due;
  realTimer_.expires_at(origin_ + std::chrono::microseconds(due));
  realTimer_.async_wait([this, due](const boost::system::error_code& ec) {
    // Moving the expiry cancels the old wait, but a handler already queued can still arrive
    // without an error; the due time it captured tells it apart.
    if (ec || armedFor_ != due) return;
    armedFor_ = -1;
    fireDueTimers(nowMicros());
  });
}

void Loop::postFromAnyThread(Task task) {
  boost::asio::post(io_, [this, task = std::move(task)] { runTask(task); });
}

void Loop::stopFromAnyThread() {
  boost::asio::post(io_, [this] { stop(); });
}

Micros Loop::nowMicros() const {
  if (mode_ == ClockMode::fake) return fakeNow_;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count();
}

Micros Loop::wallClockMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Loop::run() {
  Scope scope(*this);
  drainMicrotasks();
  // Keeps run_one waiting while nothing is pending, instead of returning 0 and ending the run.
  auto work = boost::asio::make_work_guard(io_);
  while (!stopped_) {
    if (io_.run_one() == 0) break;
    drainMicrotasks();
  }
  stopped_ = false;
  io_.restart();
}

void Loop::stop() {
  stopped_ = true;
  io_.stop();
}

void Loop::runUntilIdle() {
  Scope scope(*this);
  drainMicrotasks();
  for (;;) {
    if (mode_ == ClockMode::fake) fireDueTimers(fakeNow_);
    const std::size_t ran = io_.poll_one();
    if (ran == 0) {
      // An io_context that runs out of work counts as stopped and would run nothing more until
      // restarted.
      if (io_.stopped()) io_.restart();
      if (mode_ == ClockMode::fake && !timers_.empty() && timers_.begin()->first.first <= fakeNow_) continue;
      break;
    }
    drainMicrotasks();
  }
}

bool Loop::pollOne() {
  Scope scope(*this);
  drainMicrotasks();
  const bool ran = io_.poll_one() != 0;
  if (!ran && io_.stopped()) io_.restart();
  drainMicrotasks();
  return ran;
}

bool Loop::runUntil(const std::function<bool()>& done, Micros timeout) {
  Scope scope(*this);
  drainMicrotasks();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (mode_ == ClockMode::fake) {
      runUntilIdle();
      if (!done()) return false;  // nothing else can happen without advance()
      break;
    }
    io_.run_one_until(deadline);
    if (io_.stopped()) io_.restart();
    drainMicrotasks();
  }
  return true;
}

void Loop::advance(Micros delta) {
  if (mode_ != ClockMode::fake) throw StateError("advance() needs the fake clock");
  Scope scope(*this);
  const Micros target = fakeNow_ + (delta > 0 ? delta : 0);
  runUntilIdle();
  // Goes one due time at a time, so that work posted by a timer runs before the clock moves on.
  // From 0, advance(250) with a period of 100 fires at 100 and 200; a 50 delay started at 100
  // fires at 150, in between.
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    fireDueTimers(timers_.begin()->first.first);
    runUntilIdle();
  }
  fakeNow_ = target;
  runUntilIdle();
}

}  // namespace tk
