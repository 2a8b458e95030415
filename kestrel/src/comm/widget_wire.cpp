/*
 * Reads and writes the binary widget-wire format of varints, zigzag integers, texts, lists and
 * records. The reader advances one position through a span; for a record it adds up field-number
 * deltas and hands each number to the model's readWire, which pulls the value from the same
 * reader. The writer appends to one growing buffer: reset starts it over, and channel messages put
 * a header before the body. Field keys are deltas from lastField_, so that must be zero when a
 * record begins. Lists store their count plus one, leaving 0 for an absent list.
 */
#include "kestrel/src/comm/widget_wire.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/recurring_capacity.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {
constexpr std::int64_t kClientReadyChannel = channel::kClientReady;
constexpr std::int64_t kEventLongField = 1869;
constexpr std::int64_t kEventBoolField = 1861;
constexpr std::int64_t kEventCharField = 1857;
}  // namespace

WireUnknownProperty::WireUnknownProperty(std::int64_t field, const WireReadable& model)
    : std::runtime_error(model.wireClassName() + " has no property " + std::to_string(field)),
      field_(field),
      model_(&model) {}

// ---- reader -----------------------------------------------------------------

WidgetWireReader::WidgetWireReader(std::span<const std::uint8_t> bytes, std::size_t start)
    : bytes_(bytes), pos_(start), end_(bytes.size()) {}

void WidgetWireReader::pastEnd(std::uint64_t wanted) const {
  throw tk::FormatError("widget-wire value of " + std::to_string(wanted) + " bytes at byte " + std::to_string(pos_) +
                        " runs past the end at " + std::to_string(end_));
}

std::uint64_t WidgetWireReader::longVarint() {
  const std::size_t at = pos_;
  if (pos_ < end_) {
    // Only the bytes up to end_ are offered, so a varint cannot run on past the limit that
    // readProperties sets.
    if (const auto v = readVarint(bytes_.first(end_), pos_)) return *v;
    if (end_ - at >= 10) throw tk::FormatError("widget-wire varint at byte " + std::to_string(at) + " is overlong");
  }
  pastEnd(1);
}

std::int64_t WidgetWireReader::zigzag() { return zigzagDecode(varint()); }

std::uint8_t WidgetWireReader::u8() {
  need(1);
  return bytes_[pos_++];
}

std::uint32_t WidgetWireReader::u32() {
  const auto b = take(4);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

double WidgetWireReader::float32() { return std::bit_cast<float>(u32()); }

double WidgetWireReader::float64() {
  const auto b = take(8);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{b[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

bool WidgetWireReader::boolean() { return u8() != 0; }

std::optional<bool> WidgetWireReader::boolBoxed() {
  const std::uint8_t b = u8();
  if (b == 0) return std::nullopt;
  return b == 2;
}

std::optional<std::int64_t> WidgetWireReader::intBoxed() {
  if (!present()) return std::nullopt;
  return zigzag();
}

namespace {

// Appends n units made by convert(block, from, count) a block at a time: the
// string fills its reserved space once, neither zero-filled first nor built
// in a temporary and copied.
template <class Convert>
void appendInBlocks(std::u16string& s, std::size_t n, Convert convert) {
  constexpr std::size_t kBlock = 2048;
  char16_t block[kBlock];
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t count = std::min(kBlock, n - from);
    convert(block, from, count);
    s.append(block, count);
  }
}

}  // namespace

std::optional<std::u16string> WidgetWireReader::string() {
  const std::uint64_t t = varint();
  // 0 is an absent text, distinct from 1, an empty one. Otherwise the low bit tells the width: 7
  // is three one-byte units, 8 three two-byte units.
  if (t == 0) return std::nullopt;
  std::u16string s;
  if ((t & 1) != 0) {
    const auto b = take((t - 1) / 2);
    // 600000 units reserve 622592, the next multiple of 32768, so a text that grows a little asks
    // for the same size again.
    s.reserve(recurringCapacity(b.size()));
    appendInBlocks(s, b.size(), [&](char16_t* out, std::size_t from, std::size_t count) {
      tk::widenBytes(b.data() + from, count, out);
    });
  } else {
    const std::uint64_t n = (t - 2) / 2;
    need(2 * n);
    const auto b = take(2 * n);
    s.reserve(recurringCapacity(n));
    appendInBlocks(s, n, [&](char16_t* out, std::size_t from, std::size_t count) {
      const std::uint8_t* in = b.data() + 2 * from;
      if constexpr (std::endian::native == std::endian::little) {
        // The wire's units are little-endian, as this machine's are.
        std::memcpy(out, in, 2 * count);
      } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
      }
    });
  }
  return s;
}

std::optional<std::uint64_t> WidgetWireReader::count(std::size_t minBytesEach) {
  const std::uint64_t c = varint();
  if (c == 0) return std::nullopt;
  const std::uint64_t n = c - 1;
  // Refuses a count the rest of the message cannot hold before anything is allocated for it;
  // dividing avoids overflow in n times minBytesEach. With 12 bytes left and 4 a float, at most 3
  // pass.
  if (minBytesEach > 0 && n > remaining() / minBytesEach) {
    throw tk::FormatError("widget-wire list of " + std::to_string(n) + " elements at byte " + std::to_string(pos_) +
                          " is longer than its message");
  }
  return n;
}

std::optional<std::vector<std::uint8_t>> WidgetWireReader::bytes() {
  const auto n = count(1);
  if (!n) return std::nullopt;
  const auto b = take(*n);
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

std::optional<std::vector<std::int64_t>> WidgetWireReader::ints() {
  return list<std::int64_t>([](WidgetWireReader& r) { return r.zigzag(); });
}

std::optional<std::vector<std::optional<std::u16string>>> WidgetWireReader::strings() {
  return list<std::optional<std::u16string>>([](WidgetWireReader& r) { return r.string(); });
}

std::optional<std::vector<double>> WidgetWireReader::floats() {
  const auto n = count(4);
  if (!n) return std::nullopt;
  std::vector<double> out(*n);
  for (auto& f : out) f = float32();
  return out;
}

std::optional<std::vector<char16_t>> WidgetWireReader::chars() {
  return list<char16_t>([](WidgetWireReader& r) { return static_cast<char16_t>(r.varint()); });
}

std::optional<std::map<std::u16string, bool>> WidgetWireReader::boolMap() {
  const auto n = count(2);
  if (!n) return std::nullopt;
  std::map<std::u16string, bool> out;
  for (std::uint64_t i = 0; i < *n; ++i) {
    std::u16string key = string().value_or(u"");
    const auto value = boolBoxed();
    if (value) {
      out[std::move(key)] = *value;
    } else {
      // An entry without a value removes an earlier one of the same key, so the last entry for a
      // key decides.
      out.erase(key);
    }
  }
  return out;
}

std::optional<std::map<std::u16string, std::u16string>> WidgetWireReader::stringMap() {
  const auto n = count(2);
  if (!n) return std::nullopt;
  std::map<std::u16string, std::u16string> out;
  for (std::uint64_t i = 0; i < *n; ++i) {
    // The key is read in its own statement because an assignment evaluates its right side first,
    // which would read the value before the key.
    std::u16string key = string().value_or(u"");
    out[std::move(key)] = string().value_or(u"");
  }
  return out;
}

std::optional<WireColor> WidgetWireReader::color() {
  if (!present()) return std::nullopt;
  const auto b = take(4);
  // The wire bytes fill WireColor back to front: 10 20 30 40 gives {40, 30, 20, 10}; rgb below
  // keeps wire order.
  return WireColor{b[3], b[2], b[1], b[0]};
}

std::optional<WireRGB> WidgetWireReader::rgb() {
  if (!present()) return std::nullopt;
  const auto b = take(3);
  return WireRGB{b[0], b[1], b[2]};
}

std::optional<WireRect> WidgetWireReader::rect() {
  if (!present()) return std::nullopt;
  WireRect r;
  r.x = zigzag();
  r.y = zigzag();
  r.width = zigzag();
  r.height = zigzag();
  return r;
}

std::optional<WirePoint> WidgetWireReader::point() {
  if (!present()) return std::nullopt;
  WirePoint p;
  p.x = zigzag();
  p.y = zigzag();
  return p;
}

// Expands a list of m integers: a header of h values, then triples of value, start and length.
// Each triple is packed as f = 2g + gap flag, where a divisor d above 0 folds value and length
// into g as length * d + value. With d = 10 and s = 0, f = 64 gives g = 32 and the triple (2, 0,
// 3); then f = 43 with gap 4 gives g = 21 and (1, 7, 2).
std::optional<std::vector<std::int64_t>> WidgetWireReader::runs() {
  const std::uint64_t c = varint();
  if (c == 0) return std::nullopt;
  const std::uint64_t m = c - 1;
  // A packed triple can take as little as one byte.
  if (m > 3 * remaining() + 6) {
    throw tk::FormatError("widget-wire run list of " + std::to_string(m) + " integers is longer than its message");
  }
  std::vector<std::int64_t> out(m, 0);
  if (m == 0) return out;
  out[0] = zigzag();
  // A first integer of -2147483648 marks the six-value header; otherwise the first integer is the
  // whole header.
  const std::uint64_t h = out[0] == -2147483648LL ? 6 : 1;
  // A rest that does not divide into triples is read as plain zigzags. Testing m < h first keeps m
  // - h from wrapping.
  if (m < h || (m - h) % 3 != 0) {
    for (std::uint64_t i = 1; i < m; ++i) out[i] = zigzag();
    return out;
  }
  for (std::uint64_t i = 1; i < h; ++i) out[i] = zigzag();
  const std::uint64_t d = varint();
  std::uint64_t s = 0;  // unsigned, so hostile gaps wrap instead of overflowing
  for (std::uint64_t i = h; i < m; i += 3) {
    const std::uint64_t f = varint();
    const std::uint64_t g = f / 2;
    std::int64_t value = 0;
    std::uint64_t length = 0;
    if (d > 0) {
      value = static_cast<std::int64_t>(g % d);
      length = g / d;
    } else {
      // Without a divisor the value sits alone in g and the length follows as its own zigzag,
      // after the gap if there is one.
      value = zigzagDecode(g);
    }
    // The gap is relative to the end of the previous run, since s moves past each run's length
    // below; runs that touch need none.
    if ((f & 1) != 0) s += static_cast<std::uint64_t>(zigzag());
    if (d == 0) length = static_cast<std::uint64_t>(zigzag());
    out[i] = value;
    out[i + 1] = static_cast<std::int64_t>(s);
    out[i + 2] = static_cast<std::int64_t>(length);
    s += length;
  }
  return out;
}

void WidgetWireReader::readObjectSlots(const std::function<void(std::size_t)>& sized,
                                       const std::function<void(std::size_t)>& read) {
  const std::uint64_t c = varint();
  if (c == 0) return;
  const std::uint64_t n = c - 1;
  // A fixed cap, since one skip can stand for many empty slots and the bytes left say little about
  // the count.
  if (n > kMaxSlots) {
    throw tk::FormatError("widget-wire object list of " + std::to_string(n) + " slots is larger than " +
                          std::to_string(kMaxSlots));
  }
  sized(n);
  std::uint64_t i = 0;
  while (i < n) {
    const std::uint8_t opener = u8();
    if (opener == 2) {
      // Jumps over a stretch of empty slots. With n = 5, the openers 1, 2 with count 3, and 1 read
      // slots 0 and 4.
      i += varint();
    } else if (opener == 0) {
      ++i;
    } else {
      read(i);
      ++i;
    }
  }
}

std::shared_ptr<WireReadable> WidgetWireReader::makePoly(
    const std::function<std::shared_ptr<WireReadable>(const std::string&)>& make) {
  const std::uint64_t type = varint();
  const std::string name = type > 0xFFFF ? std::string() : WidgetKey::typeName(static_cast<std::int64_t>(type));
  std::shared_ptr<WireReadable> model = make(name);
  if (!model) throw tk::FormatError("widget-wire list names type " + std::to_string(type) + ", which has no model");
  readFields(*model);
  return model;
}

// Reads one nested record: zigzag deltas between field numbers, each followed by its value, ended
// by a delta of 0. Fields 705 and 1154 arrive as 705 and 449.
void WidgetWireReader::readFields(WireReadable& model) {
  if (depth_ >= kMaxDepth) throw tk::FormatError("widget-wire records nest deeper than " + std::to_string(kMaxDepth));
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  std::uint64_t field = 0;
  for (;;) {
    const std::int64_t delta = zigzag();
    if (delta == 0) return;
    field += static_cast<std::uint64_t>(delta);
    const auto number = static_cast<std::int64_t>(field);
    // The key carries no length for its value, so an unknown field cannot be skipped and ends the
    // read.
    if (!model.readWire(number, *this)) throw WireUnknownProperty(number, model);
  }
}

void WidgetWireReader::readProperties(WireReadable& model, std::size_t end, std::vector<std::int64_t>* collector) {
  const std::size_t outer = end_;
  // Narrows the limit for the model's own reads too, never widening it; Restore puts the old one
  // back even on a throw. The record has no closing 0 and runs up to this limit.
  end_ = end < end_ ? end : end_;
  struct Restore {
    std::size_t& end;
    std::size_t value;
    ~Restore() { end = value; }
  } restore{end_, outer};
  std::uint64_t field = 0;
  while (pos_ < end_) {
    field += static_cast<std::uint64_t>(zigzag());
    const auto number = static_cast<std::int64_t>(field);
    if (collector != nullptr) collector->push_back(number);
    if (!model.readWire(number, *this)) throw WireUnknownProperty(number, model);
  }
}

std::vector<std::uint8_t> WidgetWireReader::bytesSince(std::size_t start) const {
  if (start > pos_ || pos_ > bytes_.size()) throw tk::ArgumentError("bytesSince: start is after the position");
  return {bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_)};
}

// ---- writer -----------------------------------------------------------------

WidgetWireWriter::WidgetWireWriter() : buffer_(256) {}

WidgetWireWriter& WidgetWireWriter::shared() { return tk::EngineContext::current().get<WidgetWireWriter>(); }

void WidgetWireWriter::reset() {
  pos_ = 0;
  lastField_ = 0;
}

void WidgetWireWriter::ensure(std::size_t room) {
  if (pos_ + room <= buffer_.size()) return;
  // Doubling works because the buffer starts at 256 rather than empty: 250 bytes used and 10
  // wanted give 512.
  std::size_t size = buffer_.size();
  while (size < pos_ + room) size *= 2;
  buffer_.resize(size);
}

void WidgetWireWriter::varint(std::uint64_t value) {
  ensure(10);
  while (value >= 0x80) {
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
    buffer_[pos_++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  buffer_[pos_++] = static_cast<std::uint8_t>(value);
}

void WidgetWireWriter::zigzag(std::int64_t value) { varint(zigzagEncode(value)); }

void WidgetWireWriter::u8(std::uint8_t value) {
  ensure(1);
  buffer_[pos_++] = value;
}

void WidgetWireWriter::u32(std::uint32_t value) {
  ensure(4);
  for (int i = 0; i < 4; ++i) buffer_[pos_++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WidgetWireWriter::float32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }

void WidgetWireWriter::float64(double value) {
  ensure(8);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) buffer_[pos_++] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void WidgetWireWriter::string(std::u16string_view text) {
  // Narrowed at once behind the ASCII form's prefix, so that a text that is
  // all ASCII, as long ones nearly always are, is read once.
  const std::size_t n = text.size();
  const std::size_t start = pos_;
  varint(2 * n + 1);
  ensure(n);
  if (tk::narrowAscii(text, buffer_.data() + pos_) == n) {
    pos_ += n;
    return;
  }
  // The narrow attempt is dropped by rewinding, and the wide form overwrites it: a lone U+00E9
  // goes out as 4, E9, 00.
  pos_ = start;
  varint(2 * n + 2);
  ensure(2 * n);
  std::uint8_t* out = buffer_.data() + pos_;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, text.data(), 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
  }
  pos_ += 2 * n;
}

void WidgetWireWriter::raw(std::span<const std::uint8_t> bytes) {
  ensure(bytes.size());
  // An empty span may have a null data pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
  pos_ += bytes.size();
}

void WidgetWireWriter::ints(std::span<const std::int64_t> values) {
  varint(values.size() + 1);
  for (const std::int64_t v : values) zigzag(v);
}

void WidgetWireWriter::key(std::int64_t field) {
  // Unsigned subtraction, so extreme field numbers wrap, as the reader's sum does. Repeating the
  // last field would give a delta of 0, which readFields takes as the end.
  zigzag(static_cast<std::int64_t>(static_cast<std::uint64_t>(field) - static_cast<std::uint64_t>(lastField_)));
  lastField_ = field;
}

void WidgetWireWriter::keyInt64(std::int64_t value) {
  key(kEventLongField);
  zigzag(value);
}

void WidgetWireWriter::keyBoolean(bool value) {
  key(kEventBoolField);
  boolean(value);
}

void WidgetWireWriter::keyChar16(char16_t value) {
  key(kEventCharField);
  varint(value);
}

void WidgetWireWriter::keyInt32(std::int64_t field, std::int64_t value) {
  key(field);
  zigzag(value);
}

void WidgetWireWriter::header(std::int64_t type, std::int64_t id, std::int64_t channel) {
  // The low bit says that a type and id follow: channel 3 is sent as 7 here and as 6 by writeOn.
  varint(static_cast<std::uint64_t>(channel) * 2 + 1);
  varint(static_cast<std::uint64_t>(type));
  zigzag(id);
}

WidgetWireWriter& WidgetWireWriter::startTo(std::int64_t type, std::int64_t id, std::int64_t channel) {
  reset();
  header(type, id, channel);
  return *this;
}

void WidgetWireWriter::writeTo(std::int64_t type, std::int64_t id, std::int64_t channel, const WirePayload& body) {
  startTo(type, id, channel);
  payload(body);
}

void WidgetWireWriter::writeOn(std::int64_t channel, const WirePayload& body) {
  reset();
  varint(static_cast<std::uint64_t>(channel) * 2);
  payload(body);
}

void WidgetWireWriter::payload(const WirePayload& body) {
  std::visit(
      [this](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, const WireWritable*>) {
          // The record counts its deltas from 0, and the 0 after it is the delta that ends it.
          lastField_ = 0;
          v->writeWire(*this);
          u8(0);
        } else if constexpr (std::is_same_v<V, std::span<const std::uint8_t>>) {
          raw(v);
        } else if constexpr (std::is_same_v<V, std::u16string_view>) {
          string(v);
        } else if constexpr (std::is_same_v<V, TaggedValue>) {
          // The codec encodes in a writer of its own, so the header already in this buffer is
          // untouched.
          TaggedValues::encodeShared(v);
          raw(TaggedValues::sharedBytes());
        } else if constexpr (std::is_same_v<V, const TaggedValue*>) {
          TaggedValues::encodeShared(*v);
          raw(TaggedValues::sharedBytes());
        }
      },
      body.v_);
}

std::span<const std::uint8_t> WidgetWireWriter::encode(const WireWritable& record) {
  reset();
  record.writeWire(*this);
  u8(0);
  return bytes();
}

void WidgetWireWriter::sendWireWith(std::int64_t type, std::int64_t id,
                                    const std::function<void(WidgetWireWriter&)>& body) {
  // The body must not start another message on shared(), which would overwrite this header. No
  // closing 0 is added here, so ending a record is left to the body.
  WidgetWireWriter& w = shared().startTo(type, id, kClientReadyChannel);
  body(w);
  VintraCommService::sendWritten(w);
}

}  // namespace kestrel
