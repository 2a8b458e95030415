// The second package's registration, run in each engine before the
// renderer's main: its branding, the benchmark's wire names and the
// "BenchBridge" client bridge.
#pragma once

namespace kestrel {

void registerEnterprise();

}  // namespace kestrel
