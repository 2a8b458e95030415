// Opening a Shell window to its first presented frame, through the bridge
// in a JVM: as a view of the shared engine that the Display window started,
// against the same window with an engine of its own (a widget name that
// the shared engine does not take, so the bridge starts an engine for it).
// The two take turns in every iteration, and each window is disposed
// before the next, so the "ratio" counter (view over own engine) meets the
// same machine moments. No host serves the renderers (port 1 refuses
// them), so each engine shows its ground and the Display window's engine
// is idle: what is measured is the cost of an engine against a view.
// Needs an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bridge_views_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/child_process.h"
#include "bench/ratio_main.h"

namespace {

using bench::Child;
using Clock = std::chrono::steady_clock;

constexpr auto kReplyTimeout = std::chrono::seconds(60);

// The JVM with the bridge's harness and a Display window open.
class Host {
 public:
  Host()
      : java_({BRIDGE_VIEWS_JAVA, "-Djava.library.path=" BRIDGE_VIEWS_LIBRARY_DIR, "-cp", BRIDGE_VIEWS_CLASSES,
               "BridgeHarness"},
              true, true) {
    if (ask("init 1 Display 800 600 0 light").rfind("0 ", 0) != 0) {
      throw std::runtime_error("no Display window");
    }
    if (ask("firstframe 0") != "frame") throw std::runtime_error("the Display window showed no frame");
    ask("pumpfor 0 1000");
  }
  ~Host() {
    try {
      java_.write("quit");
    } catch (const std::exception&) {
    }
  }

  // Seconds from asking for the window to its first presented frame; none
  // when it showed none.
  std::optional<double> open(const std::string& name) {
    const auto start = Clock::now();
    const std::string reply = ask("init 1 " + name + " 400 300 0 light");
    const std::string context = reply.substr(0, reply.find(' '));
    const bool shown = ask("firstframe " + context) == "frame";
    const auto end = Clock::now();
    ask("dispose " + context);
    ask("pumpfor 0 100");
    if (!shown) return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
  }

 private:
  std::string ask(const std::string& command) {
    java_.write(command);
    const auto line = java_.lineWith("= ", kReplyTimeout);
    if (!line) throw std::runtime_error("no reply to " + command);
    return line->substr(line->find("= ") + 2);
  }

  Child java_;
};
std::unique_ptr<Host> host;

void OpenShellWindow(benchmark::State& state) {
  try {
    if (!host) host = std::make_unique<Host>();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  double view = 0, own = 0;
  for (auto _ : state) {
    const auto v = host->open("Shell");
    const auto o = host->open("Window");
    if (!v || !o) {
      state.SkipWithError(!v ? "the shared engine's view showed no frame" : "the own engine showed no frame");
      return;
    }
    view += *v;
    own += *o;
    state.SetIterationTime(*v);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["view_ms"] = view / n * 1e3;
  state.counters["own_engine_ms"] = own / n * 1e3;
  state.counters["ratio"] = own > 0 ? view / own : 0;
}
BENCHMARK(OpenShellWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::runWithRatios(argc, argv, {});
  host.reset();
  return status;
}
