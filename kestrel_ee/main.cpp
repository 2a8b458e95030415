// kestrel_ee_launch [--headless] ARGS...: one engine of the build with the
// second package: the engine registers the package, then runs the
// renderer's main with ARGS, until SIGINT or SIGTERM. Every view is
// headless for now, so --headless is accepted and changes nothing.
#include <csignal>
#include <string>
#include <vector>

#include "kestrel/main.h"
#include "kestrel_ee/enterprise.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::erase(arguments, "--headless");

  // Only the sigwait below sees the stop signals, whatever thread gets them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  tk::Engine engine(arguments);
  engine.start([](const std::vector<std::string>& args) {
    kestrel::registerEnterprise();
    kestrel::main(args);
  });
  int signal = 0;
  sigwait(&stop, &signal);
  tk::logLine("[launch] stopping");
  engine.shutdown();
  return 0;
}
