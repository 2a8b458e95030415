/*
 * Composes 64-bit widget keys and resolves channel names to them. A name with a numeric tail has
 * its type looked up by typeOf and its id range-checked by of; any other name gets a synthetic key
 * kept in the current wire tables.
 */
#include "kestrel/src/comm/widget_key.h"

#include <charconv>

#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_tables.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

std::int64_t WidgetKey::typeOf(std::string_view typeName) {
  const auto& numbers = detail::WireTables::current().typeNumbers;
  const auto it = numbers.find(std::string(typeName));
  if (it == numbers.end()) {
    throw tk::ArgumentError("type \"" + std::string(typeName) +
                            "\" has no wire number: add it to the generator's types");
  }
  return it->second;
}

std::string WidgetKey::typeName(std::int64_t type) {
  const std::string* name = WireNames::typeNameOf(type);
  return name != nullptr ? *name : std::string();
}

std::int64_t WidgetKey::of(std::int64_t type, std::int64_t id) {
  if (type < 0 || type > 0xFFFF) {
    throw tk::ArgumentError("type number " + std::to_string(type) + " does not fit a widget key");
  }
  if (!idFits(id)) {
    throw tk::ArgumentError("widget id " + std::to_string(id) + " is outside the range of widget keys (" +
                            std::to_string(kMinId) + " to " + std::to_string(kMaxId) + ")");
  }
  // Type 3 with id 17 gives 17 x 65536 + 3 = 1114115; the range checks above keep the product
  // within 64 bits.
  return type + id * kIdScale;
}

std::int64_t WidgetKey::ofChannel(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && slash > 0) {
    const std::string_view digits = name.substr(slash + 1);
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole tail must be a number: "Button/17x" and "Button/" fall through to the named
    // channels.
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
      return of(typeOf(name.substr(0, slash)), id);
    }
  }
  auto& named = detail::WireTables::current().namedChannels;
  // A known name keeps its key; the first new one gets 2^52.
  const auto [it, added] =
      named.try_emplace(std::string(name), kFirstSyntheticKey + static_cast<std::int64_t>(named.size()));
  return it->second;
}

}  // namespace kestrel
