// Key press to presented frame, through the bridge's Pump against today's
// kestrel_launch. Each side is a renderer process against a sample host of
// its own (kestrel_sample --host-only): the bridge side is a JVM running our
// launcher (tests/bridge/java/BridgeLauncher), whose UI thread pumps and
// presents the engine's frames; the launcher side is kestrel_launch, whose
// engine thread feeds and presents its window itself. A Tab goes in through
// XTest to the focused window (SDL reads it on the thread that owns the
// window); the press is timed to the window's first damage after it, the
// frame that moved the focus. Both sides take turns in every iteration, so
// the "ratio" counter (bridge over launcher) meets the same machine moments.
// A focus move animates for a second or two, which the next press waits out.
// Needs an X server: xvfb-run -a -s "-screen 0 1920x1080x24" bridge_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/ratio_main.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using bench::Child;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(90);
constexpr auto kFrameTimeout = std::chrono::milliseconds(5000);
// No damage for this long: the window shows everything it was asked to.
constexpr auto kQuiet = std::chrono::milliseconds(60);
constexpr auto kSettled = std::chrono::milliseconds(1000);

// One renderer with its host, its window placed in `area` of the screen,
// watched through an X connection of its own.
class Side {
 public:
  Side(std::vector<std::string> renderer, XRectangle area) : x_(XOpenDisplay(nullptr)) {
    if (x_ == nullptr) throw std::runtime_error("no X display");
    int error = 0;
    if (!XDamageQueryExtension(x_, &damageEvent_, &error)) throw std::runtime_error("no XDamage");
    host_ = std::make_unique<Child>(std::vector<std::string>{BRIDGE_BENCH_SAMPLE, "--host-only"}, true);
    const auto announced = host_->lineWith("host only: port ", kStartTimeout);
    if (!announced) throw std::runtime_error("the sample host printed no port");
    const std::string port = announced->substr(announced->rfind(' ') + 1);
    for (std::string& arg : renderer)
      if (arg == "PORT") arg = port;
    renderer_ = std::make_unique<Child>(renderer, false);
    if (!host_->lineWith("scene applied", kStartTimeout)) throw std::runtime_error("the scene did not apply");
    host_->drain();
    window_ = findWindow(renderer_->pid());
    if (window_ == 0) throw std::runtime_error("no window of " + renderer[0]);
    XMoveResizeWindow(x_, window_, area.x, area.y, area.width, area.height);
    damage_ = XDamageCreate(x_, window_, XDamageReportNonEmpty);
    XSync(x_, False);
    tab_ = XKeysymToKeycode(x_, XK_Tab);
    focus();
    quiet(kSettled);
  }
  ~Side() {
    // Before the window goes, which takes its damage object along.
    if (damage_ != 0) XDamageDestroy(x_, damage_);
    XSync(x_, False);
    renderer_.reset();
    host_.reset();
    XCloseDisplay(x_);
  }

  void focus() {
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XSync(x_, False);
    quiet(kQuiet);
  }

  // Seconds from a Tab press to the window's next damage; none if no frame came.
  std::optional<double> press() {
    quiet(kQuiet);
    const auto start = Clock::now();
    XTestFakeKeyEvent(x_, tab_, True, CurrentTime);
    XFlush(x_);
    const bool shown = damaged(kFrameTimeout);
    const auto end = Clock::now();
    XTestFakeKeyEvent(x_, tab_, False, CurrentTime);
    XFlush(x_);
    quiet(kQuiet);
    if (!shown) return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
  }

 private:
  // Whether the window was damaged within `timeout`; re-arms the report.
  bool damaged(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type != damageEvent_ + XDamageNotify) continue;
        XDamageSubtract(x_, damage_, 0, 0);
        XFlush(x_);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }
  void quiet(Clock::duration span) {
    const auto cap = Clock::now() + std::chrono::seconds(20);
    while (damaged(span) && Clock::now() < cap) {
    }
  }

  // The largest mapped top-level window of the process.
  ::Window findWindow(pid_t pid) {
    const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      ::Window best = 0;
      long bestArea = 0;
      if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
          Atom type = 0;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(x_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                 &data) != Success ||
              data == nullptr) {
            continue;
          }
          const long owner = *reinterpret_cast<long*>(data);
          XFree(data);
          XWindowAttributes attributes;
          if (owner != pid || !XGetWindowAttributes(x_, children[i], &attributes) ||
              attributes.map_state != IsViewable) {
            continue;
          }
          const long area = static_cast<long>(attributes.width) * attributes.height;
          if (area > bestArea) {
            best = children[i];
            bestArea = area;
          }
        }
        if (children != nullptr) XFree(children);
      }
      if (best != 0) return best;
      usleep(100'000);
    }
    return 0;
  }

  ::Display* x_;
  int damageEvent_ = 0;
  std::unique_ptr<Child> host_;
  std::unique_ptr<Child> renderer_;
  ::Window window_ = 0;
  Damage damage_ = 0;
  KeyCode tab_ = 0;
};

struct Sides {
  Side bridge{{BRIDGE_BENCH_JAVA, "-Djava.library.path=" BRIDGE_BENCH_LIBRARY_DIR, "-cp", BRIDGE_BENCH_CLASSES,
               "BridgeLauncher", "PORT"},
              XRectangle{0, 0, 940, 760}};
  Side launch{{BRIDGE_BENCH_LAUNCH, "PORT", "1", "Display", "light"}, XRectangle{960, 0, 940, 760}};
};
std::unique_ptr<Sides> sides;

void KeyToFrame(benchmark::State& state) {
  try {
    if (!sides) sides = std::make_unique<Sides>();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  double bridge = 0, launch = 0;
  for (auto _ : state) {
    sides->bridge.focus();
    const auto b = sides->bridge.press();
    sides->launch.focus();
    const auto l = sides->launch.press();
    if (!b || !l) {
      state.SkipWithError(!b ? "the bridge's window showed no frame" : "kestrel_launch's window showed no frame");
      return;
    }
    bridge += *b;
    launch += *l;
    state.SetIterationTime(*b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bridge_ms"] = bridge / n * 1e3;
  state.counters["launch_ms"] = launch / n * 1e3;
  state.counters["ratio"] = launch > 0 ? bridge / launch : 0;
}
BENCHMARK(KeyToFrame)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::runWithRatios(argc, argv, {});
  sides.reset();
  return status;
}
