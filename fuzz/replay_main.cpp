// Runs the fuzz entry without libFuzzer: a few seed inputs, then a bounded
// number of deterministic pseudo-random mutations of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const std::vector<std::vector<std::uint8_t>> kSeeds = {
    {0x82, 0x01, 0xF5, 0x08, 0x01, 0xA1, 0x07, 0x03, 0x02},               // tagged map on channel 65
    {0xB1, 0x01, 0x08, 0x22, 0x80, 0x01, 0x02, 0x82, 0x01, 0x05, 0x41, 0x42, 0x00},  // record to Button/17
    {0xAE, 0x03, 0x82, 0x01, 0x03, 0xF5, 0x03, 0x02, 0xB1, 0x01, 0x08, 0x02, 0x01, 0x00},  // batch
    {0xF9, 0x01, 0x2F, 0x02, 0x03, 0x8C, 0x01, 0x02, 0x04, 0x06, 0x08, 0x05, 0x02, 0x04, 0x06, 0x08,
     0x02, 0x82, 0x01, 0x03, 0xF5, 0x00},                                     // GC stream with an escape
    {0xF5, 0x07, 0x02, 0x05, 0x04, 0xAC, 0x20, 0x06, 0x02, 0x01, 0x02},
    {0x05, 0x00, 0x0A, 0x6B, 0x0E},
};

std::uint64_t state = 0x9E3779B97F4A7C15ull;
std::uint64_t next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> v) {
  const int edits = 1 + static_cast<int>(next() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (next() % 5) {
      case 0:
        if (!v.empty()) v[next() % v.size()] = static_cast<std::uint8_t>(next());
        break;
      case 1:
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(v.empty() ? 0 : next() % v.size()),
                 static_cast<std::uint8_t>(next()));
        break;
      case 2:
        if (!v.empty()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(next() % v.size()));
        break;
      case 3:
        if (!v.empty()) v.resize(next() % v.size());
        break;
      default:
        v.insert(v.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
        break;
    }
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  // The comm logs every rejected message; the replay only cares about crashes.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  for (const auto& seed : kSeeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  for (int i = 0; i < rounds; ++i) {
    const auto input = mutate(kSeeds[next() % kSeeds.size()]);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::fprintf(stderr, "replayed %zu seeds and %d mutations\n", kSeeds.size(), rounds);
  return 0;
}
