// JSON from the page (script results, channel messages) as tagged values,
// and JSON string literals for the scripts the Browser writes.
//
// A number without fraction or exponent that fits 64 bits is an int, any
// other number a double; objects become maps with text keys in document
// order (a repeated key keeps its last value), arrays lists, null none.
// Page text is outside input: nesting and length are bounded, and anything
// malformed throws tk::FormatError.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrel/src/comm/tagged_values.h"

namespace kestrel {

namespace page_json {
inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxBytes = 16u << 20;  // 16 MB
}  // namespace page_json

// The value of one JSON document (UTF-8), surrounding white space allowed.
TaggedValue parsePageJson(std::string_view json);

// A JSON string literal of UTF-8 text, quotes included; safe inside a
// script element (no "</", no line separators).
std::string jsonString(std::string_view utf8);

}  // namespace kestrel
