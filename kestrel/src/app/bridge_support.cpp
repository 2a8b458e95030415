/*
 * Converts between bytes and Base64 text, renders tagged values for logs and reads typed fields
 * out of request maps. The typed readers go through requiredField(), which builds on
 * optionalField(), so a malformed request fails with the same form of message whichever reader
 * meets it. describeValue() calls itself for nested lists and maps. Nothing here keeps state
 * between calls.
 */
#include "kestrel/src/app/bridge_support.h"

#include <array>
#include <charconv>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the character's position in kAlphabet, or -1 for one outside it; the two must agree for
// decoding to undo encoding.
int sextet(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::string realText(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  // The shortest text of 3.0 is "3", which would read as an integer, so it becomes "3.0". Text
  // with a point or an exponent is left alone, and the "n" also catches "inf" and "nan".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
  }
  // One or two bytes may be left over; the missing low bits count as zero and "=" fills the group.
  // The single byte 77 becomes sextets 19 and 16, hence "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::uint8_t> base64Decode(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;
  bool padded = false;
  for (const char16_t c : text) {
    if (isBlank(c)) continue;
    if (c == u'=') {
      padded = true;
      continue;
    }
    const int value = sextet(c);
    // After a "=" only blanks and more "=" may follow, so two padded texts joined together are
    // rejected.
    if (value < 0 || padded) throw tk::FormatError("Invalid Base64 character");
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // A single leftover character carries 6 bits, too few for a byte.
  if (count == 1) throw tk::FormatError("Truncated Base64 data");
  // Two characters hold 12 bits, of which the low 4 are filler: "TQ" is 19 * 64 + 16 = 1232, and
  // 1232 >> 4 = 77. Three hold 18 bits, with 2 of filler.
  if (count == 2) out.push_back(static_cast<std::uint8_t>(group >> 4));
  if (count == 3) {
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return out;
}

std::string describeValue(const TaggedValue& value) {
  if (value.isNull()) return "null";
  if (value.isBool()) return value.asBool() ? "true" : "false";
  if (value.isInt()) return std::to_string(value.asInt());
  if (value.isDouble()) return realText(value.asDouble());
  if (value.isText()) return tk::utf16ToUtf8(value.asText());
  if (value.isBytes()) {
    // Appended, not "<" + ...: GCC 12 at -O3 reports a false -Wrestrict there.
    return std::string("<").append(std::to_string(value.asBytes().size())).append(" bytes>");
  }
  std::string out;
  if (value.isList()) {
    out = "[";
    for (const TaggedValue& element : value.asList()) {
      if (out.size() > 1) out += ", ";
      out += describeValue(element);
    }
    return out + "]";
  }
  out = "{";
  for (const auto& [key, element] : value.asMap()) {
    if (out.size() > 1) out += ", ";
    out += key + ": " + describeValue(element);
  }
  return out + "}";
}

TaggedValue sizeList(double width, double height) { return TaggedValue::List{width, height}; }

const TaggedValue* optionalField(const TaggedValue& request, std::string_view requestName, std::string_view key) {
  if (!request.isMap()) throw tk::FormatError(std::string(requestName) + " is not a map");
  // An explicit null counts as absent, so callers need only one test for a field that was left
  // out.
  const TaggedValue* found = request.find(key);
  return found == nullptr || found->isNull() ? nullptr : found;
}

namespace {

const TaggedValue& requiredField(const TaggedValue& request, std::string_view requestName, std::string_view key,
                                 bool (TaggedValue::*isKind)() const, std::string_view kind) {
  const TaggedValue* found = optionalField(request, requestName, key);
  // isKind is the TaggedValue test to apply. An absent field and one of the wrong kind fail alike,
  // for example with: fontSizeRequest: "size" is not an integer.
  if (found == nullptr || !(found->*isKind)()) {
    throw tk::FormatError(std::string(requestName) + ": \"" + std::string(key) + "\" is not " + std::string(kind));
  }
  return *found;
}

}  // namespace

// The text is returned by reference, not copied, so the request must stay alive while it is used.
const std::u16string& textField(const TaggedValue& request, std::string_view requestName, std::string_view key) {
  return requiredField(request, requestName, key, &TaggedValue::isText, "a text").asText();
}

std::int64_t intField(const TaggedValue& request, std::string_view requestName, std::string_view key) {
  return requiredField(request, requestName, key, &TaggedValue::isInt, "an integer").asInt();
}

}  // namespace kestrel
