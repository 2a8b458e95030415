// Runs the fuzz entry without libFuzzer: checks that the registry seeds
// apply as they mean to, then runs the seeds, every file of the corpus
// directories given (the regress-* inputs of past findings among them),
// then a bounded number of deterministic pseudo-random mutations of them
// all.
//
//   kestrel_wire_fuzz_replay [--rounds N] [--write-seeds DIR] [CORPUS_DIR...]
//
// --write-seeds writes the seeds as corpus files into DIR and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "fuzz/seeds.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t state = 0x9E3779B97F4A7C15ull;
std::uint64_t next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// The first byte picks the target; mutations leave it alone.
Bytes mutate(Bytes v) {
  const int edits = 1 + static_cast<int>(next() % 4);
  for (int i = 0; i < edits && v.size() > 1; ++i) {
    const std::size_t at = 1 + next() % (v.size() - 1);
    switch (next() % 5) {
      case 0: v[at] = static_cast<std::uint8_t>(next()); break;
      case 1: v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(next())); break;
      case 2: v.erase(v.begin() + static_cast<std::ptrdiff_t>(at)); break;
      case 3: v.resize(at); break;
      default: v.insert(v.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}); break;
    }
  }
  return v;
}

// Some seeds are encoded by the engine's own encoders.
std::vector<kestrel::fuzz::Seed> seedsOnEngine() {
  std::vector<kestrel::fuzz::Seed> out;
  kestrel::fuzz::onEntryEngine([&] { out = kestrel::fuzz::seeds(); });
  return out;
}

void run(const Bytes& input) { kestrel::fuzz::runInput({input.data(), input.size()}); }

int writeSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const kestrel::fuzz::Seed& seed : seedsOnEngine()) {
    std::ofstream out(dir / ("seed-" + seed.name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.input.data()), static_cast<std::streamsize>(seed.input.size()));
    if (!out) return 1;
  }
  return 0;
}

std::string ids(const std::vector<std::int64_t>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(v[i]);
  }
  out += ']';
  return out;
}

// Each registry seed applies as it means to: the registry asks for no id
// again but those the seed means it to, the models it changes reach the
// versions of its records, and its Display holders are heard as sent.
// Returns the number of seeds that do not.
int checkRegistrySeeds() {
  using namespace kestrel::fuzz;
  int failures = 0;
  for (const Seed& seed : seedsOnEngine()) {
    if (kTargets[targetOf(seed.input[0])].run != registryMessages) continue;
    RegistryOutcome outcome;
    onEntryEngine([&] { outcome = registryOutcome(Input(seed.input).subspan(1)); });
    bool ok = outcome.refreshed == seed.refreshes;
    if (!ok)
      std::fprintf(stderr, "seed %s: asked again for %s, meant %s\n", seed.name.c_str(), ids(outcome.refreshed).c_str(),
                   ids(seed.refreshes).c_str());
    for (const auto& [id, version] : seed.versions) {
      std::int64_t held = -1;
      for (const auto& [heldId, heldVersion] : outcome.versions)
        if (heldId == id) held = heldVersion;
      if (held == version) continue;
      ok = false;
      std::fprintf(stderr, "seed %s: widget %lld at version %lld, meant %lld\n", seed.name.c_str(),
                   static_cast<long long>(id), static_cast<long long>(held), static_cast<long long>(version));
    }
    if (outcome.displays != seed.displays) {
      ok = false;
      std::fprintf(stderr, "seed %s: heard %zu Display holders, meant %zu as sent\n", seed.name.c_str(),
                   outcome.displays.size(), seed.displays.size());
    }
    if (!ok) ++failures;
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20000;
  std::vector<Bytes> inputs;
  for (const auto& seed : seedsOnEngine()) inputs.push_back(seed.input);
  std::size_t files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--write-seeds" && i + 1 < argc) {
      return writeSeeds(argv[++i]);
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ++files;
      }
    }
  }
  // The renderer logs every rejected message; the replay only cares about
  // crashes and what the seeds apply.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  if (const int failures = checkRegistrySeeds(); failures > 0) {
    std::fprintf(stderr, "%d registry seeds do not apply as they mean to\n", failures);
    return 1;
  }
  for (const Bytes& input : inputs) run(input);
  for (int i = 0; i < rounds; ++i) run(mutate(inputs[next() % inputs.size()]));
  std::fprintf(stderr, "replayed %zu inputs (%zu corpus files) and %d mutations\n", inputs.size(), files, rounds);
  return 0;
}
