// The libFuzzer entry (and the replay test's): one engine for every input,
// a fake clock, and the target that the input's first byte picks.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "fuzz/fuzz_targets.h"
#include "toolkit/embedder/engine.h"

namespace kestrel::fuzz {

void onEntryEngine(const std::function<void()>& body) {
  static tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope(engine);
  body();
  engine.loop().runUntilIdle();
}

void runInput(Input input) {
  if (input.empty()) return;
  onEntryEngine([&] { kTargets[targetOf(input[0])].run(input.subspan(1)); });
}

}  // namespace kestrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrel::fuzz::runInput({data, size});
  return 0;
}
