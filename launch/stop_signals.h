// SIGINT and SIGTERM as something to wait for. Handlers note the signal and
// wake the waiter, so a stop arrives whichever thread the kernel hands it to
// (a library may start threads before main, with no signal blocked). A
// loop that waits on something else (the platform thread's SDL queue) has a
// watcher thread hand it the signal instead.
//
//   StopSignals stops;
//   const int signal = stops.wait();
//   stops.watch([](int signal) { note it; Platform::instance().wake(); });
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace kestrel::launch {

class StopSignals {
 public:
  // Installs the handlers; one instance at a time.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came, once one came.
  int wait() { return *waitFor(std::nullopt); }
  // The signal, or none when `timeout` passed first.
  std::optional<int> waitFor(std::optional<std::chrono::milliseconds> timeout);

  // Calls `onStop` with the first signal that comes, on a thread of its own
  // that ends with this object; wait and waitFor are not for use meanwhile.
  void watch(std::function<void(int)> onStop);

 private:
  int read_ = -1;
  std::atomic<bool> ending_{false};
  std::thread watcher_;
};

}  // namespace kestrel::launch
