/*
 * The signal handler writes the signal's number as one byte into a pipe, and waitFor polls the
 * pipe's read end, so the response runs on an ordinary thread. The handler finds the write end
 * through a file-wide atomic, which is why there can be only one instance at a time.
 */
#include "launch/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <stdexcept>

namespace kestrel::launch {

namespace {

// Written by the handler: async-signal-safe.
std::atomic<int> wakeFd{-1};
// How often a watcher looks at whether its StopSignals ends.
constexpr std::chrono::milliseconds kWatchPeriod{200};

void onStop(int signal) {
  const int fd = wakeFd.load();
  if (fd < 0) return;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler and waitFor's read cannot stall after
  // poll.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the stop signals");
  read_ = fds[0];
  wakeFd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
  // The watcher polls read_, so it must be gone before the pipe closes; it notices ending_ within
  // about one kWatchPeriod, or once its callback returns.
  ending_.store(true);
  if (watcher_.joinable()) watcher_.join();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  close(wakeFd.exchange(-1));
  close(read_);
}

std::optional<int> StopSignals::waitFor(std::optional<std::chrono::milliseconds> timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  for (;;) {
    int waitMs = -1;
    if (timeout) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd p{read_, POLLIN, 0};
    const int ready = poll(&p, 1, waitMs);
    // A poll interrupted by a signal returns -1 and falls through to another round, with the wait
    // recomputed from the fixed deadline.
    if (ready > 0) {
      unsigned char byte = 0;
      if (read(read_, &byte, 1) == 1) return static_cast<int>(byte);
    }
    if (ready == 0) return std::nullopt;
  }
}

void StopSignals::watch(std::function<void(int)> onStop) {
  watcher_ = std::thread([this, onStop = std::move(onStop)] {
    while (!ending_.load()) {
      if (const std::optional<int> signal = waitFor(kWatchPeriod)) {
        onStop(*signal);
        return;
      }
    }
  });
}

}  // namespace kestrel::launch
