// GC frames as the host writes them, for the GC benchmarks: op headers
// (an op's number once, then its slot), plain integers and colour updates.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

class GcFrameWriter {
 public:
  // Reserved first: GCC 12 at -O3 reports a false -Wstringop-overflow when these grow from empty.
  GcFrameWriter() { out.reserve(1 << 16); }
  void varint(uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  void zigzag(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void op(int64_t number) {
    for (std::size_t i = 0; i < defined.size(); ++i) {
      if (defined[i] == number) {
        varint(5 + i);
        return;
      }
    }
    defined.push_back(number);
    varint(3);
    varint(static_cast<uint64_t>(number));
  }
  // The GC's foreground (2444) and background (2435).
  void colors(uint32_t foreground, uint32_t background) {
    std::vector<uint8_t> fields;
    fields.reserve(32);
    auto color = [&](int64_t delta, uint32_t argb) {
      const uint64_t z = (static_cast<uint64_t>(delta) << 1) ^ static_cast<uint64_t>(delta >> 63);
      for (uint64_t v = z;; v >>= 7) {
        fields.push_back(static_cast<uint8_t>(v >= 0x80 ? (v | 0x80) : v));
        if (v < 0x80) break;
      }
      fields.insert(fields.end(), {1, uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
    };
    color(2435, background);
    color(2444 - 2435, foreground);
    fields.push_back(0);
    varint(1);
    varint(fields.size() + 1);
    out.insert(out.end(), fields.begin(), fields.end());
  }
  std::vector<uint8_t> out;
  std::vector<int64_t> defined;
};

}  // namespace bench
