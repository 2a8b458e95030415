// The libFuzzer entry (and the replay test's): one engine for every input,
// a fake clock, and the target that the input's first byte picks.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"
#include "toolkit/embedder/engine.h"

namespace kestrel::fuzz {

void runInput(Input input) {
  static tk::Engine engine{{}, tk::ClockMode::fake};
  if (input.empty()) return;
  tk::Engine::Scope scope(engine);
  kTargets[targetOf(input[0])].run(input.subspan(1));
  engine.loop().runUntilIdle();
}

}  // namespace kestrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrel::fuzz::runInput({data, size});
  return 0;
}
