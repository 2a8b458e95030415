/*
 * Keeps two-way lookups between wire numbers and names for the current engine, seeded from the
 * generated tables. The ordered maps own the names, while the flat indexes only point into them,
 * so every replacement of a map here is followed by reindex before the next lookup. Lookups by
 * number go through the indexes and never search the maps. Extensions are checked on copies first
 * and then swapped in.
 */
#include "kestrel/src/comm/wire_names.h"

#include "kestrel/src/comm/wire_tables.h"
#include "kestrel/src/comm/wire_tables_gen.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace detail {

WireTables::WireTables() {
  for (std::size_t i = 0; i < gen::kChannelCount; ++i)
    channels.emplace(gen::kChannels[i].number, gen::kChannels[i].name);
  for (std::size_t i = 0; i < gen::kTypeCount; ++i) {
    types.emplace(gen::kTypes[i].number, gen::kTypes[i].name);
    typeNumbers.emplace(gen::kTypes[i].name, gen::kTypes[i].number);
  }
  reindex();
}

namespace {

// Slot n holds the address of the name for number n, and gaps stay null: numbers 1 and 3 give four
// slots, with 0 and 2 null. The pointers hold because map nodes don't move when other entries are
// added. A negative number can't be a slot, so such a table yields an empty index.
std::vector<const std::string*> indexOf(const std::map<std::int64_t, std::string>& table) {
  std::vector<const std::string*> index;
  if (table.empty() || table.begin()->first < 0) return index;
  index.resize(static_cast<std::size_t>(table.rbegin()->first) + 1, nullptr);
  for (const auto& [number, name] : table) index[static_cast<std::size_t>(number)] = &name;
  return index;
}

// The sign is tested before the cast, since a negative number would turn into a huge unsigned one.
const std::string* at(const std::vector<const std::string*>& index, std::int64_t number) {
  return number >= 0 && static_cast<std::uint64_t>(number) < index.size() ? index[static_cast<std::size_t>(number)]
                                                                          : nullptr;
}

}  // namespace

void WireTables::reindex() {
  channelIndex = indexOf(channels);
  typeIndex = indexOf(types);
}

WireTables& WireTables::current() { return tk::EngineContext::current().get<WireTables>(); }

}  // namespace detail

namespace {

void append(std::map<std::int64_t, std::string>& table, std::int64_t first, const std::vector<std::string>& names,
            const char* label) {
  if (names.empty()) return;
  const auto at = table.find(first);
  // A list whose first name already stands at its first number counts as already added.
  if (at != table.end() && at->second == names.front()) return;
  const std::int64_t largest = table.empty() ? 0 : table.rbegin()->first;
  // Numbers must continue without a gap: if the largest is 136, two names must start at 137 and
  // become 137 and 138. An empty table counts as largest 0, so its list starts at 1.
  if (first != largest + 1) {
    throw tk::StateError("the " + std::string(label) + " added start at " + std::to_string(first) + ", not " +
                         std::to_string(largest + 1) + ": they were not generated with this client");
  }
  for (std::size_t i = 0; i < names.size(); ++i) table[first + static_cast<std::int64_t>(i)] = names[i];
}

}  // namespace

std::int64_t wireFingerprint() { return gen::kFingerprint; }

const std::map<std::int64_t, std::string>& WireNames::channels() { return detail::WireTables::current().channels; }
const std::map<std::int64_t, std::string>& WireNames::types() { return detail::WireTables::current().types; }
std::unordered_map<std::string, std::int64_t>& WireNames::typeNumbers() {
  return detail::WireTables::current().typeNumbers;
}

const std::string* WireNames::channelName(std::int64_t channel) {
  return detail::at(detail::WireTables::current().channelIndex, channel);
}

const std::string* WireNames::typeNameOf(std::int64_t type) {
  return detail::at(detail::WireTables::current().typeIndex, type);
}

std::string WireNames::channelLabel(std::int64_t channel) {
  const std::string* name = channelName(channel);
  return name != nullptr ? *name : std::to_string(channel);
}

void WireNames::extend(const std::vector<std::string>& channelNames, std::int64_t firstChannel,
                       const std::vector<std::string>& typeNames) {
  detail::WireTables& tables = detail::WireTables::current();
  // Check both lists before changing either, so a failed extension changes nothing.
  auto channelsCopy = tables.channels;
  auto typesCopy = tables.types;
  append(channelsCopy, firstChannel, channelNames, "channels");
  append(typesCopy, kFirstExtensionType, typeNames, "types");
  // Move assignment frees the old nodes, leaving the indexes dangling until reindex runs.
  tables.channels = std::move(channelsCopy);
  tables.types = std::move(typesCopy);
  tables.reindex();
  for (std::size_t i = 0; i < typeNames.size(); ++i) {
    tables.typeNumbers[typeNames[i]] = kFirstExtensionType + static_cast<std::int64_t>(i);
  }
}

}  // namespace kestrel
