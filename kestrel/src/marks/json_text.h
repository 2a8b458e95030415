// Writing JSON text: strings with their escapes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrel {

// The most bytes that writeJsonString writes for a text of n bytes.
constexpr std::size_t jsonStringLimit(std::size_t n) { return 2 + 6 * n; }

// Writes the text as a JSON string at out; answers the end of what it wrote.
inline char* writeJsonString(char* out, std::string_view text) {
  *out++ = '"';
  std::size_t plain = 0;  // start of the run of characters that need no escape
  const auto flush = [&](std::size_t upTo) {
    std::memcpy(out, text.data() + plain, upTo - plain);
    out += upTo - plain;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && u >= 0x20) continue;
    flush(i);
    plain = i + 1;
    *out++ = '\\';
    if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escaped[5] = {'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
      std::memcpy(out, escaped, 5);
      out += 5;
    } else {
      *out++ = c;
    }
  }
  flush(text.size());
  *out++ = '"';
  return out;
}

inline void appendJsonString(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.resize(at + jsonStringLimit(text.size()));
  char* const end = writeJsonString(out.data() + at, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace kestrel
