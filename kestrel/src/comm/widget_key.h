// Keys under which the registry and the comm hold widget models: type number
// + id x 65536, so the type is the key's low 16 bits. Names of the form
// "Button/17" map to that key; other names get synthetic keys from 2^52 on.
//
// Ids beyond +-2^47 would overflow the 64-bit key, so every key made here
// checks its id and throws tk::ArgumentError instead of wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class WidgetKey {
 public:
  static constexpr std::int64_t kIdScale = 65536;
  static constexpr std::int64_t kMinId = -(std::int64_t{1} << 47);
  static constexpr std::int64_t kMaxId = (std::int64_t{1} << 47) - 1;
  static constexpr std::int64_t kFirstSyntheticKey = std::int64_t{1} << 52;

  // The type number of a type name; throws tk::ArgumentError for a name the
  // type table lacks.
  static std::int64_t typeOf(std::string_view typeName);
  // The name of a type number, "" when the table has none.
  static std::string typeName(std::int64_t type);
  // The registry key for "TypeName/id", or a synthetic key for other names.
  static std::int64_t ofChannel(std::string_view name);

  // type + id x 65536; throws tk::ArgumentError when the id is outside
  // [kMinId, kMaxId] or the type outside 0..65535.
  static std::int64_t of(std::int64_t type, std::int64_t id);
  static bool idFits(std::int64_t id) { return id >= kMinId && id <= kMaxId; }
  static std::int64_t typeOfKey(std::int64_t key) { return key & 0xFFFF; }
  static std::int64_t idOfKey(std::int64_t key) { return (key - typeOfKey(key)) / kIdScale; }
};

}  // namespace kestrel
