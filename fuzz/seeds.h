// The inputs the corpus started from, one or more per target, each with
// its target byte first: small scenes and records as the host sends them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::fuzz {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> input;
  // Registry seeds: the ids the seed means the registry to ask for again
  // (a change on a stale base, a failing record), in order, the
  // (id, version) of models it leaves and the Display holders it sends
  // (id, shell ids), so that a record meant to apply is seen applied.
  std::vector<std::int64_t> refreshes;
  std::vector<std::pair<std::int64_t, std::int64_t>> versions;
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> displays;
};
std::vector<Seed> seeds();

}  // namespace kestrel::fuzz
