#include "kestrel_ee/enterprise.h"

#include "kestrel/src/app/main.h"
#include "kestrel_ee/bench.h"
#include "kestrel_ee/src/branding/branding.h"

namespace kestrel {

void registerEnterprise() {
  // The benchmark's channels start right after the branding ones.
  registerBranding();
  bench::registerBenchWire();
  clientBridges()["BenchBridge"] = runBenchBridge;
}

}  // namespace kestrel
