// The engine's entry arguments, one getter per position:
//   [0] host port, [1] widget id, [2] widget name, [3] forced theme,
//   [4] background colour, [5] parent background colour, [6] "ui-thread=own",
//   and "a11y=off" at any position.
// A position beyond the end of the list is absent. A number that is not a
// decimal integer throws tk::FormatError, which ends start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class ThemeMode { system, light, dark };

using EntryArguments = std::vector<std::string>;

// The current engine's entry arguments.
const EntryArguments& entryArguments();

std::optional<std::int64_t> getPort(const EntryArguments& args = entryArguments());
std::optional<std::int64_t> getWidgetId(const EntryArguments& args = entryArguments());
std::optional<std::string> getWidgetName(const EntryArguments& args = entryArguments());
std::optional<ThemeMode> getTheme(const EntryArguments& args = entryArguments());
// Opaque ARGB: the low 24 bits of the argument with alpha 0xFF.
std::optional<std::uint32_t> getBackgroundColor(const EntryArguments& args = entryArguments());
std::optional<std::uint32_t> getParentBackgroundColor(const EntryArguments& args = entryArguments());
bool getUiThreadOwn(const EntryArguments& args = entryArguments());
bool getFollowPlatformSemantics(const EntryArguments& args = entryArguments());
// TESSEL_TRACE_MENU_KEYS is exactly "true".
bool getTraceMenuKeys();

// "dark" or "light" after trimming and lower-casing; anything else is absent.
std::optional<ThemeMode> parseForcedThemeMode(std::optional<std::string_view> text);

// A decimal integer with an optional sign and surrounding white space.
std::int64_t parseDecimal(std::string_view text);

}  // namespace kestrel
