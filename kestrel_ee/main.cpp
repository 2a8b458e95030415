// kestrel_ee_launch [--headless] ARGS...: kestrel_launch for the build with
// the second package: the engine registers the package, then runs the
// renderer's main with ARGS, until SIGINT or SIGTERM.
#include "kestrel_ee/enterprise.h"
#include "launch/engine_view.h"

int main(int argc, char** argv) {
  return kestrel::launch::runLaunched(argc, argv, "Kestrel", [] { kestrel::registerEnterprise(); });
}
