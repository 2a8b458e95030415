// Process start to first presented frame: kestrel (the runner: its main
// thread presents the frames the engine posts) against kestrel_launch with
// no arguments in a window (the engine's thread presents its own window).
// Each iteration starts both programs in turn and times each from its
// spawn to the first damage of a window it created; neither paints its
// window before its first frame, so that damage is the frame. The "ratio"
// counter (runner over launcher) meets the same machine moments.
// Needs an X server without a window manager (top-level windows stay
// children of the root): xvfb-run -a -s "-screen 0 1920x1080x24" runner_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_main.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameTimeout = std::chrono::seconds(30);

// The programs' windows may go while the watcher still names them.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

class Watcher {
 public:
  Watcher() : x_(XOpenDisplay(nullptr)) {
    if (x_ == nullptr) throw std::runtime_error("no X display");
    int error = 0;
    if (!XDamageQueryExtension(x_, &damageEvent_, &error)) throw std::runtime_error("no XDamage");
    XSetErrorHandler(ignoreXError);
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }
  ~Watcher() { XCloseDisplay(x_); }

  // Seconds from starting `program` to its first frame on screen; none when
  // no frame came. The program is ended before this returns.
  std::optional<double> firstFrame(const std::string& program) {
    drain();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const auto start = Clock::now();
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return std::nullopt;
    std::optional<double> seconds;
    if (awaitDamage(start + kFrameTimeout)) seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XSync(x_, False);
    return seconds;
  }

 private:
  // Damage reports on every top-level window created from now on, until one comes.
  bool awaitDamage(Clock::time_point deadline) {
    std::set<::Window> watched;
    for (;;) {
      while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(x_)) {
          XDamageCreate(x_, event.xcreatewindow.window, XDamageReportNonEmpty);
          watched.insert(event.xcreatewindow.window);
          XFlush(x_);
        } else if (event.type == damageEvent_ + XDamageNotify &&
                   watched.count(reinterpret_cast<XDamageNotifyEvent&>(event).drawable) != 0) {
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }
  // What earlier programs left in the queue.
  void drain() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
    }
  }

  ::Display* x_;
  int damageEvent_ = 0;
};

void StartToFirstFrame(benchmark::State& state) {
  std::optional<Watcher> watcher;
  try {
    watcher.emplace();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  double runner = 0, launch = 0;
  for (auto _ : state) {
    const auto r = watcher->firstFrame(RUNNER_BENCH_RUNNER);
    const auto l = watcher->firstFrame(RUNNER_BENCH_LAUNCH);
    if (!r || !l) {
      state.SkipWithError(!r ? "kestrel showed no frame" : "kestrel_launch showed no frame");
      return;
    }
    runner += *r;
    launch += *l;
    state.SetIterationTime(*r);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["runner_ms"] = runner / n * 1e3;
  state.counters["launch_ms"] = launch / n * 1e3;
  state.counters["ratio"] = launch > 0 ? runner / launch : 0;
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {}); }
