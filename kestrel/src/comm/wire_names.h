// The channel and type number tables of this engine: modifiable copies of the
// generated tables (built from schema/tables), extended at start-up by
// optional packages through a checked append. Also the generated wire
// fingerprint that ClientReady reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

// The fingerprint of the generated tables (from schema/tables/fingerprint.txt).
std::int64_t wireFingerprint();

class WireNames {
 public:
  static constexpr std::int64_t kFirstExtensionType = 137;

  // The engine's tables, made from the generated ones on first use.
  static const std::map<std::int64_t, std::string>& channels();
  static const std::map<std::int64_t, std::string>& types();
  static std::unordered_map<std::string, std::int64_t>& typeNumbers();

  // nullptr when the table has no entry for the number.
  static const std::string* channelName(std::int64_t channel);
  static const std::string* typeNameOf(std::int64_t type);
  // The channel's name, or its number in decimal when the table has none.
  static std::string channelLabel(std::int64_t channel);

  // Appends channel names from firstChannel and type names from 137.
  // Throws tk::StateError when a list does not start right after the
  // table's largest number; a repeated extension changes nothing.
  static void extend(const std::vector<std::string>& channelNames, std::int64_t firstChannel,
                     const std::vector<std::string>& typeNames);
};

}  // namespace kestrel
