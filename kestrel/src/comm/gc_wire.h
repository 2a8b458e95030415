// GcWireReader: the cursor over a GC stream (the body of a frame on channel
// 124 to a GC object). Reads the argument forms, steps over operations by
// signature, maps the stream's operation tags to the operation numbers the
// stream defines, points a nested widget-wire reader at embedded records and
// marks escaped frames for delivery in stream order.
//
// Every read is bounded by the stream's range: tk::FormatError past it,
// tk::StateError for a tag that names no defined operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"

namespace kestrel {

class GcWireReader {
 public:
  static constexpr std::uint64_t kTagState = 1;
  static constexpr std::uint64_t kTagEscape = 2;
  static constexpr std::uint64_t kTagDefine = 3;
  static constexpr std::uint64_t kTagNewState = 4;
  static constexpr std::uint64_t kFirstOpTag = 5;

  GcWireReader() = default;
  explicit GcWireReader(std::span<const std::uint8_t> bytes, std::size_t start = 0,
                        std::optional<std::size_t> end = std::nullopt);

  // Points at a new range and empties the op table.
  void reset(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end);
  // The same positions and op table over a copy of the bytes.
  void rebase(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> data() const { return reader_.data(); }
  std::size_t position() const { return reader_.position(); }
  std::size_t end() const { return reader_.end(); }
  bool atEnd() const { return reader_.atEnd(); }

  std::uint64_t varint() { return reader_.varint(); }
  std::int64_t i() { return reader_.zigzag(); }
  bool b() { return reader_.boolean(); }
  double d() { return reader_.float64(); }
  double f() { return reader_.float32(); }
  std::optional<std::vector<std::int64_t>> ints() { return reader_.ints(); }
  std::optional<std::u16string> string() { return reader_.string(); }

  // Reads a w argument and answers the nested reader set on its record.
  WidgetWireReader& wire();
  // Steps over arguments: I list, b byte, d 8 bytes, f 4 bytes, i varint,
  // s string, any other letter an embedded record.
  void skip(std::string_view signature);
  // The operation number of a tag: tag 3 reads and defines one, tags from 5
  // refer to the definitions made so far in this stream.
  std::int64_t opNumber(std::uint64_t tag);
  // Marks the escaped frame at the position and moves past it.
  void readEscape();

  std::size_t escapeStart() const { return escapeStart_; }
  std::size_t bodyStart() const { return bodyStart_; }
  std::size_t bodyEnd() const { return bodyEnd_; }
  std::size_t opCount() const { return ops_.size(); }

 private:
  std::size_t lengthPlusOne(const char* what);

  WidgetWireReader reader_;
  WidgetWireReader nested_;
  std::vector<std::int64_t> ops_;
  std::size_t escapeStart_ = 0, bodyStart_ = 0, bodyEnd_ = 0;
};

}  // namespace kestrel
