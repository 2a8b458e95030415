// What the measuring and benchmark bridges share: Base64 for the bytes the
// host sends and expects as text, the log form of a tagged value, and typed
// reads of request fields that fail with a clear error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"

namespace kestrel {

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Standard alphabet; padding optional, ASCII white space skipped. Throws
// tk::FormatError for any other character or a truncated group.
std::vector<std::uint8_t> base64Decode(std::u16string_view text);

// A value as the bridges log it: maps as {key: value, ...}, lists as
// [a, b], reals always with a decimal point, byte strings by their length.
std::string describeValue(const TaggedValue& value);

// [width, height] as reals.
TaggedValue sizeList(double width, double height);

// A request's field; throws tk::FormatError naming the request and the key
// when the request is not a map, the field is absent or of another kind.
const TaggedValue* optionalField(const TaggedValue& request, std::string_view requestName, std::string_view key);
const std::u16string& textField(const TaggedValue& request, std::string_view requestName, std::string_view key);
std::int64_t intField(const TaggedValue& request, std::string_view requestName, std::string_view key);

}  // namespace kestrel
