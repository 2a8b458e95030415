/*
 * Walks a GC stream on top of the widget-wire reader in reader_, which does the bounds checks. A
 * caller reads a tag and turns it into an operation number with opNumber(), then reads the
 * arguments or steps over them with skip(). The definitions gathered in ops_ last until reset(),
 * so tags must be taken in stream order.
 */
#include "kestrel/src/comm/gc_wire.h"

#include "kestrel/src/comm/channel_header.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

GcWireReader::GcWireReader(std::span<const std::uint8_t> bytes, std::size_t start, std::optional<std::size_t> end) {
  reset(bytes, start, end.value_or(bytes.size()));
}

void GcWireReader::reset(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end) {
  reader_.reset(bytes, start, end);
  ops_.clear();
}

// Position and end are read before reader_ is reset, since the reset replaces both. ops_ stays, so
// tags defined earlier still resolve.
void GcWireReader::rebase(std::span<const std::uint8_t> bytes) {
  const std::size_t at = position(), stop = end();
  reader_.reset(bytes, at, stop);
}

std::size_t GcWireReader::lengthPlusOne(const char* what) {
  const std::uint64_t n = varint();
  if (n == 0) {
    throw tk::FormatError(std::string("GC stream ") + what + " at byte " + std::to_string(position()) +
                          " has no length");
  }
  // Checked before anyone adds the length to a position. A varint of 6 means 5 bytes must be left.
  reader_.need(n - 1);
  return static_cast<std::size_t>(n - 1);
}

WidgetWireReader& GcWireReader::wire() {
  const std::size_t length = lengthPlusOne("record");
  const std::size_t start = position();
  nested_.reset(data(), start, start + length);
  // The outer cursor moves past the record at once, however much of it the caller reads. The next
  // call points the same nested_ elsewhere.
  reader_.setPosition(start + length);
  return nested_;
}

void GcWireReader::skip(std::string_view signature) {
  for (const char c : signature) {
    switch (c) {
      case 'I': ints(); break;
      case 'b': reader_.take(1); break;
      case 'd': reader_.take(8); break;
      case 'f': reader_.take(4); break;
      case 'i': varint(); break;
      case 's': string(); break;
      default: {
        const std::uint64_t n = varint();
        // Unlike in wire(), a 0 here is accepted and has no bytes after it.
        if (n >= 1) reader_.take(static_cast<std::size_t>(n - 1));
        break;
      }
    }
  }
}

std::int64_t GcWireReader::opNumber(std::uint64_t tag) {
  if (tag >= kFirstOpTag) {
    // Tag 5 is the first definition, so tag 7 needs at least three.
    const std::uint64_t index = tag - kFirstOpTag;
    if (index >= ops_.size()) {
      throw tk::StateError("GC frame tag " + std::to_string(tag) + " refers to operation definition " +
                           std::to_string(index + 1) + ", but the stream has made " + std::to_string(ops_.size()));
    }
    return ops_[static_cast<std::size_t>(index)];
  }
  if (tag == kTagDefine) {
    const std::uint64_t number = varint();
    if (number > (std::uint64_t{1} << 62)) {
      throw tk::StateError("GC frame defines operation " + std::to_string(number) + ", which is not a channel number");
    }
    ops_.push_back(static_cast<std::int64_t>(number));
    return ops_.back();
  }
  throw tk::StateError("GC frame tag " + std::to_string(tag) + " is not one");
}

void GcWireReader::readEscape() {
  escapeStart_ = position();
  reader_.setPosition(ChannelHeader::skip(data().first(end()), escapeStart_));
  const std::size_t length = lengthPlusOne("escaped frame");
  bodyStart_ = position();
  bodyEnd_ = bodyStart_ + length;
  reader_.setPosition(bodyEnd_);
}

}  // namespace kestrel
