// kestrel_launch [--headless] PORT ID NAME THEME BG PARENTBG [flags...]:
// starts one engine with those entry arguments (any may be left off) and
// runs it until SIGINT or SIGTERM. The engine draws into a window when a
// display is there, else headless.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "kestrel/main.h"
#include "launch/engine_view.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

int main(int argc, char** argv) {
  bool headless = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else {
      arguments.emplace_back(argv[i]);
    }
  }

  // Block the stop signals before any thread starts, so that only sigwait
  // below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  tk::Engine engine(arguments);
  engine.start([headless](const std::vector<std::string>& args) {
    kestrel::launch::openEngineView(headless, "Kestrel");
    kestrel::runMain(args);
  });
  tk::logLine("[launch] engine started");

  int signal = 0;
  sigwait(&stopSignals, &signal);
  tk::logLine(std::string("[launch] ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ", shutting down");
  engine.shutdown();
  return 0;
}
