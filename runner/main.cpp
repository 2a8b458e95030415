// kestrel: the renderer in one window of its own, with no host. The main
// thread is the platform thread: it opens the window, starts the engine and
// then waits for the window's events and the engine's frames until the
// window is closed or SIGINT or SIGTERM comes; each ends the program with
// status 0.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include "launch/stop_signals.h"
#include "platform_window/platform.h"
#include "runner/main_window.h"

namespace {

using platform_window::Platform;

// How long the signal watcher waits between looks at whether the program ends.
constexpr std::chrono::milliseconds kWatchPeriod{200};
// One wait of the main loop; events and posted tasks end it sooner.
constexpr int kWaitMs = 1000;

void log(const char* line) {
  std::printf("[runner] %s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // Before any thread of ours: the handlers serve whichever thread the
  // kernel hands a signal to.
  kestrel::launch::StopSignals stops;
  std::atomic<int> stopSignal{0};
  std::atomic<bool> ending{false};

  Platform& platform = Platform::instance();
  try {
    platform.startUp();
  } catch (const std::exception& error) {
    std::printf("[runner] no display: %s\n", error.what());
    return 1;
  }
  // The signal's note wakes the main loop through the platform's queue.
  std::thread watcher([&] {
    while (!ending.load()) {
      if (const auto signal = stops.waitFor(kWatchPeriod)) {
        stopSignal.store(*signal);
        platform.wake();
        return;
      }
    }
  });

  int status = 0;
  try {
    const auto window = kestrel::runner::MainWindow::open();
    log("window open");
    while (!window->closed() && stopSignal.load() == 0) {
      platform.waitEvents(kWaitMs);
      platform.dispatchPending();
      platform.runTasks();
    }
    log(stopSignal.load() == SIGINT    ? "SIGINT, shutting down"
        : stopSignal.load() == SIGTERM ? "SIGTERM, shutting down"
                                       : "the window closed, shutting down");
    window->stopEngine();
  } catch (const std::exception& error) {
    std::printf("[runner] %s\n", error.what());
    status = 1;
  }
  ending.store(true);
  watcher.join();
  return status;
}
