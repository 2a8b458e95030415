// The inputs the corpus started from, one or more per target, each with
// its target byte first: small scenes and records as the host sends them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::fuzz {

using Seed = std::pair<std::string, std::vector<std::uint8_t>>;  // name, input
std::vector<Seed> seeds();

}  // namespace kestrel::fuzz
