/*
 * Turns the engine's start-up arguments into typed values by their position in the list. The
 * getters fetch text through a bounds-checked lookup, and the numeric ones pass it on to
 * parseDecimal. A missing argument therefore comes back as absent, while a malformed number
 * throws. Nothing is cached, so each call reads the list it is given.
 */
#include "kestrel/src/config/native_platform.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"

namespace kestrel {
namespace {

// The view points into args and is valid only while that list lives unchanged.
std::optional<std::string_view> at(const EntryArguments& args, std::size_t position) {
  if (position >= args.size()) return std::nullopt;
  return args[position];
}

std::string_view trim(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative char values.
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> integerAt(const EntryArguments& args, std::size_t position) {
  const auto text = at(args, position);
  if (!text) return std::nullopt;
  return parseDecimal(*text);
}

std::optional<std::uint32_t> colorAt(const EntryArguments& args, std::size_t position) {
  const auto value = integerAt(args, position);
  if (!value) return std::nullopt;
  // Alpha in the argument is discarded: 255 gives 0xFF0000FF, and -1 gives 0xFFFFFFFF.
  return 0xFF000000u | static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & 0xFFFFFFu);
}

}  // namespace

const EntryArguments& entryArguments() { return tk::EngineContext::current().engine().entryArguments(); }

std::int64_t parseDecimal(std::string_view text) {
  std::string_view digits = trim(text);
  const bool negative = !digits.empty() && digits.front() == '-';
  // The sign is taken off by hand because std::from_chars does not accept a plus. Just one is
  // removed, so "+-5" fails the digit check.
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  const bool allDigits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The negative range reaches one further: -9223372036854775808 is accepted, the same number
  // without the sign throws.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  if (!allDigits || error != std::errc() || end != digits.data() + digits.size() || magnitude > limit) {
    throw tk::FormatError("Invalid decimal integer: \"" + std::string(text) + "\"");
  }
  // Negated while unsigned, since negating the lowest 64-bit value as a signed number would
  // overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> getPort(const EntryArguments& args) {
  const auto text = at(args, 0);
  if (!text) return std::nullopt;
  // Logged before parsing, so a malformed port shows in the log ahead of the exception.
  tk::logLine("Using desk port " + std::string(*text));
  return parseDecimal(*text);
}

std::optional<std::int64_t> getWidgetId(const EntryArguments& args) { return integerAt(args, 1); }

std::optional<std::string> getWidgetName(const EntryArguments& args) {
  const auto text = at(args, 2);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// A missing argument and an unknown word both come back as absent.
std::optional<ThemeMode> getTheme(const EntryArguments& args) { return parseForcedThemeMode(at(args, 3)); }

std::optional<std::uint32_t> getBackgroundColor(const EntryArguments& args) { return colorAt(args, 4); }

std::optional<std::uint32_t> getParentBackgroundColor(const EntryArguments& args) { return colorAt(args, 5); }

// An exact match; a missing argument compares unequal and gives false.
bool getUiThreadOwn(const EntryArguments& args) { return at(args, 6) == std::string_view("ui-thread=own"); }

bool getFollowPlatformSemantics(const EntryArguments& args) {
  // On unless the exact text "a11y=off" occurs somewhere in the list.
  return std::find(args.begin(), args.end(), "a11y=off") == args.end();
}

bool getTraceMenuKeys() {
  const char* value = std::getenv("TESSEL_TRACE_MENU_KEYS");
  return value != nullptr && std::string_view(value) == "true";
}

std::optional<ThemeMode> parseForcedThemeMode(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string word(trim(*text));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  if (word == "dark") return ThemeMode::dark;
  if (word == "light") return ThemeMode::light;
  return std::nullopt;
}

}  // namespace kestrel
