/*
 * Converts a standard-codec value into a tagged value by visiting the type it holds, recursing
 * through lists and maps, so nesting is kept at any depth. The input is only read and the result
 * is built fresh.
 */
#include "kestrel/src/diagnostics/standard_values.h"

#include <type_traits>

#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

template <class T>
TaggedValue listOf(const std::vector<T>& values) {
  TaggedValue::List out;
  out.reserve(values.size());
  for (const T& v : values) out.emplace_back(v);
  return out;
}

// Text for a map key: 7 gives "7", true gives "true", and 1.5 gives "1.500000" because to_string
// prints six decimals. List, map and other keys share "?", and the integer 1 gives the same text
// as the string "1".
std::string keyText(const tk::StandardValue& key) {
  if (key.is<std::string>()) return key.as<std::string>();
  if (key.is<std::int64_t>()) return std::to_string(key.as<std::int64_t>());
  if (key.is<bool>()) return key.as<bool>() ? "true" : "false";
  if (key.is<double>()) return std::to_string(key.as<double>());
  return key.isNull() ? "null" : "?";
}

}  // namespace

TaggedValue toTaggedValue(const tk::StandardValue& value) {
  return std::visit(
      [](const auto& v) -> TaggedValue {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return TaggedValue();
        } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::int64_t> || std::is_same_v<V, double> ||
                             std::is_same_v<V, std::vector<std::uint8_t>>) {
          // Byte vectors are passed on whole here; without this case they would fall through to
          // listOf and become a list of numbers.
          return TaggedValue(v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return TaggedValue(tk::utf8ToUtf16(v));
        } else if constexpr (std::is_same_v<V, tk::StandardList>) {
          TaggedValue::List out;
          out.reserve(v.size());
          for (const tk::StandardValue& e : v) out.push_back(toTaggedValue(e));
          return out;
        } else if constexpr (std::is_same_v<V, tk::StandardMap>) {
          TaggedMap out;
          for (const auto& [key, entry] : v) out.set(keyText(key), toTaggedValue(entry));
          return out;
        } else {
          return listOf(v);  // int32, int64 and float64 lists
        }
      },
      value.variant());
}

}  // namespace kestrel
