// SIGINT and SIGTERM as something to wait for. Handlers note the signal and
// wake the waiter, so a stop arrives whichever thread the kernel hands it to
// (a library may start threads before main, with no signal blocked).
//
//   StopSignals stops;
//   const int signal = stops.wait();
#pragma once

#include <chrono>
#include <optional>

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

 private:
  int read_ = -1;
};

}  // namespace kestrel::launch
