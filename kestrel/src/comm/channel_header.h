// Frame headers: varint h (channel x 2, plus 1 when addressed to a widget),
// then for an addressed frame the varint type number and the zigzag id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrel {

struct FrameHeader {
  std::int64_t channel = 0;
  std::int64_t type = -1;  // -1 for a channel-only frame
  std::int64_t id = 0;
  std::size_t body = 0;  // position right after the header
  bool addressed() const { return type >= 0; }
};

// A varint of at most 10 bytes at pos, bounded by the bytes; nullopt when cut
// short or overlong. Advances pos past it on success.
std::optional<std::uint64_t> readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos);

class ChannelHeader {
 public:
  // The position right after the header at pos; a header cut short answers
  // the end of the bytes.
  static std::size_t skip(std::span<const std::uint8_t> bytes, std::size_t pos);
  // The header at pos; nullopt when it is cut short, overlong or h is 0.
  static std::optional<FrameHeader> parse(std::span<const std::uint8_t> bytes, std::size_t pos);
};

}  // namespace kestrel
