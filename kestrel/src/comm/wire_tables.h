// The engine's copies of the generated number tables (internal to the comm).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace kestrel::detail {

struct WireTables {
  WireTables();
  std::map<std::int64_t, std::string> channels;
  std::map<std::int64_t, std::string> types;
  std::unordered_map<std::string, std::int64_t> typeNumbers;
  std::unordered_map<std::string, std::int64_t> namedChannels;  // synthetic keys

  static WireTables& current();
};

}  // namespace kestrel::detail
