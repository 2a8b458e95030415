#include "kestrel/src/comm/channel_header.h"

namespace kestrel {

std::optional<std::uint64_t> readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  std::uint64_t value = 0;
  std::size_t p = pos;
  for (int shift = 0; shift < 70; shift += 7) {
    if (p >= bytes.size()) return std::nullopt;
    const std::uint8_t b = bytes[p++];
    // The tenth byte may carry only the top bit of a 64-bit value.
    if (shift == 63 && b > 1) return std::nullopt;
    value |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) {
      pos = p;
      return value;
    }
  }
  return std::nullopt;
}

std::size_t ChannelHeader::skip(std::span<const std::uint8_t> bytes, std::size_t pos) {
  const auto h = readVarint(bytes, pos);
  if (!h) return bytes.size();
  if ((*h & 1) != 0) {
    if (!readVarint(bytes, pos) || !readVarint(bytes, pos)) return bytes.size();
  }
  return pos;
}

std::optional<FrameHeader> ChannelHeader::parse(std::span<const std::uint8_t> bytes, std::size_t pos) {
  const auto h = readVarint(bytes, pos);
  // Channel numbers beyond 2^62 cannot be table numbers; refusing them keeps
  // every later conversion to signed integers defined.
  if (!h || *h == 0 || *h > (std::uint64_t{1} << 62)) return std::nullopt;
  FrameHeader header;
  header.channel = static_cast<std::int64_t>(*h / 2);
  if ((*h & 1) != 0) {
    const auto type = readVarint(bytes, pos);
    if (!type || *type > (std::uint64_t{1} << 62)) return std::nullopt;
    const auto id = readVarint(bytes, pos);
    if (!id) return std::nullopt;
    header.type = static_cast<std::int64_t>(*type);
    header.id = static_cast<std::int64_t>(*id >> 1) ^ -static_cast<std::int64_t>(*id & 1);
  }
  header.body = pos;
  return header;
}

}  // namespace kestrel
