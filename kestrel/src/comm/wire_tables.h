// The engine's copies of the generated number tables (internal to the comm).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrel::detail {

struct WireTables {
  WireTables();
  std::map<std::int64_t, std::string> channels;
  std::map<std::int64_t, std::string> types;
  std::unordered_map<std::string, std::int64_t> typeNumbers;
  std::unordered_map<std::string, std::int64_t> namedChannels;  // synthetic keys
  // The names by number, for lookups on every received frame; made again
  // whenever the maps change.
  std::vector<const std::string*> channelIndex;
  std::vector<const std::string*> typeIndex;
  void reindex();

  static WireTables& current();
};

}  // namespace kestrel::detail
