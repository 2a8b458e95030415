// Builds widget-wire bytes for tests: varints, zigzag deltas and values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrel::testing {

class RecordBytes {
 public:
  RecordBytes& byte(uint8_t b) {
    out.push_back(b);
    return *this;
  }
  RecordBytes& bytes(std::initializer_list<uint8_t> bs) {
    out.insert(out.end(), bs);
    return *this;
  }
  RecordBytes& varint(uint64_t v) {
    while (v >= 0x80) {
      out.push_back(uint8_t(v | 0x80));
      v >>= 7;
    }
    out.push_back(uint8_t(v));
    return *this;
  }
  RecordBytes& zigzag(int64_t v) { return varint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
  // The delta to a field number from the one before.
  RecordBytes& field(int64_t tag) {
    zigzag(tag - last_);
    last_ = tag;
    return *this;
  }
  RecordBytes& string(const std::string& ascii) {
    varint(2 * ascii.size() + 1);
    for (const char c : ascii) out.push_back(uint8_t(c));  // insert() trips GCC 12's -Wstringop-overflow
    return *this;
  }
  // A string of UTF-16 units, as the host writes texts beyond Latin-1:
  // each unit little-endian.
  RecordBytes& utf16(const std::u16string& text) {
    varint(2 * text.size() + 2);
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    if constexpr (std::endian::native == std::endian::little) {
      if (!text.empty()) std::memcpy(out.data() + at, text.data(), 2 * text.size());
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) {
        out[at + 2 * i] = uint8_t(text[i] & 0xff);
        out[at + 2 * i + 1] = uint8_t(text[i] >> 8);
      }
    }
    return *this;
  }
  // A boolean field: a plain one is 1 or 0; a boxed one (absent apart
  // from false) is 2 for true and 1 for false.
  RecordBytes& boolean(int64_t tag, bool value) { return field(tag).byte(value ? 1 : 0); }
  RecordBytes& boxedBoolean(int64_t tag, bool value) { return field(tag).byte(value ? 2 : 1); }
  // A reference to an id (0 is null).
  RecordBytes& ref(int64_t id) { return varint(((uint64_t(id) << 1) ^ uint64_t(id >> 63)) + 1); }
  // The 0 that ends a nested record (an inline item, a value record). A
  // top-level record of a "wire" message ends at its length instead: there
  // this byte would read as one more field.
  RecordBytes& endNested() {
    out.push_back(0);
    last_ = 0;
    return *this;
  }
  RecordBytes& restartFields() {
    last_ = 0;
    return *this;
  }
  std::vector<uint8_t> out;

 private:
  int64_t last_ = 0;
};

}  // namespace kestrel::testing
