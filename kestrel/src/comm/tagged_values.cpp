/*
 * Converts TaggedValue trees to and from a compact byte form in which a one-byte tag opens each
 * value, and looks up single fields in that form without building a tree. Encoding and decoding
 * recurse over lists and maps with a depth limit, and both build the same list of new keys in the
 * same order, which is what lets a back-reference stand for a key's text. Writer and Reader are
 * reused through TaggedCodec, so an encode overwrites the bytes of the one before. The field
 * lookups use Cursor, which keeps no shared state and fails instead of throwing.
 */
#include "kestrel/src/comm/tagged_values.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_tables_gen.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

// ---- TaggedMap / TaggedValue ------------------------------------------------

TaggedMap::TaggedMap(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) set(e.first, e.second);
}

void TaggedMap::set(std::string key, TaggedValue value) {
  // Replacing leaves the entry where it was, so setting a to 3 in {a:1, b:2} gives {a:3, b:2}; a
  // new key goes to the end.
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

const TaggedValue* TaggedMap::find(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

TaggedValue* TaggedMap::find(std::string_view key) { return const_cast<TaggedValue*>(std::as_const(*this).find(key)); }

// Compares entry by entry, so two maps with the same pairs in a different order are unequal.
bool TaggedMap::operator==(const TaggedMap& other) const { return entries_ == other.entries_; }

const TaggedValue* TaggedValue::find(std::string_view key) const { return isMap() ? asMap().find(key) : nullptr; }

namespace {

// These bytes are the wire format, shared by Writer, Reader, Cursor and the field lookups, so a
// number changed here changes what peers must send. Null and the two booleans are complete in
// their tag, with no payload.
enum Tag : std::uint8_t {
  kNull = 0x00,
  kTrue = 0x01,
  kFalse = 0x02,
  kInt = 0x03,
  kDouble = 0x04,
  kText = 0x05,
  kBytes = 0x06,
  kList = 0x07,
  kMap = 0x08,
};

// The key table and its inverse never change, so they are shared read-only.
const std::unordered_map<std::string, std::int64_t>& keyNumbers() {
  static const auto table = [] {
    std::unordered_map<std::string, std::int64_t> t;
    for (std::size_t i = 0; i < gen::kKeyCount; ++i) t.emplace(gen::kKeys[i].name, gen::kKeys[i].number);
    return t;
  }();
  return table;
}

const std::unordered_map<std::int64_t, std::string>& keyTexts() {
  static const auto table = [] {
    std::unordered_map<std::int64_t, std::string> t;
    for (std::size_t i = 0; i < gen::kKeyCount; ++i) t.emplace(gen::kKeys[i].number, gen::kKeys[i].name);
    return t;
  }();
  return table;
}

bool isAscii(std::string_view s) {
  for (const char c : s) {
    // The cast matters where char is signed: the byte 0xC3 would otherwise compare as a negative
    // number and pass for ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ---- encoder ----------------------------------------------------------------

class Writer {
 public:
  // Starts a fresh message: the buffer position, the list of new keys and the depth all restart,
  // because back-references count only within one message. The length returned includes the mark.
  std::size_t encode(const TaggedValue& value) {
    out_.reset();
    newKeyCount_ = 0;
    depth_ = 0;
    out_.u8(TaggedValues::kMark);
    write(value);
    return out_.length();
  }
  std::span<const std::uint8_t> bytes() const { return out_.bytes(); }

 private:
  void byte(std::uint8_t b) { out_.u8(b); }
  void varint(std::uint64_t v) { out_.varint(v); }
  void units(std::u16string_view s, bool narrow) {
    for (const char16_t u : s) {
      out_.u8(static_cast<std::uint8_t>(u & 0xFF));
      if (!narrow) out_.u8(static_cast<std::uint8_t>(u >> 8));
    }
  }
  // One byte a unit when every unit fits in a byte, else two.
  void text(std::u16string_view s) {
    bool narrow = true;
    for (const char16_t u : s) narrow = narrow && u <= 0xFF;
    // The prefix's low bit tells the width and the rest the length in units: two narrow units give
    // 5, one wide unit gives 4. Zero is not produced, and Reader::text rejects it.
    varint(2 * s.size() + (narrow ? 1 : 2));
    out_.ensure(narrow ? s.size() : 2 * s.size());
    units(s, narrow);
  }
  void key(const std::string& k) {
    const auto& numbers = keyNumbers();
    // A key takes one of three forms: an odd varint is a table number (number 5 gives 11), an even
    // one above zero points back at a new key (the first is 2), and 0 announces a new key whose
    // text follows.
    if (const auto it = numbers.find(k); it != numbers.end()) {
      varint(2 * static_cast<std::uint64_t>(it->second) + 1);
      return;
    }
    for (std::size_t j = 0; j < newKeyCount_; ++j) {
      if (newKeys_[j] == k) {
        varint(2 * (j + 1));
        return;
      }
    }
    // The vector only grows and keeps old strings past newKeyCount_, so their slots are reused;
    // the count, not the size, says which entries belong to this message.
    if (newKeyCount_ == newKeys_.size()) newKeys_.resize(newKeys_.size() * 2);
    newKeys_[newKeyCount_++] = k;
    varint(0);
    // ASCII is the same bytes in UTF-8 and in one-byte units, so it is copied without a
    // conversion; the prefix matches the narrow form of text.
    if (isAscii(k)) {
      varint(2 * k.size() + 1);
      out_.raw({reinterpret_cast<const std::uint8_t*>(k.data()), k.size()});
    } else {
      text(tk::utf8ToUtf16(k));
    }
  }
  void write(const TaggedValue& v) {
    if (v.isNull()) {
      byte(kNull);
    } else if (v.isBool()) {
      byte(v.asBool() ? kTrue : kFalse);
    } else if (v.isInt()) {
      byte(kInt);
      varint(zigzagEncode(v.asInt()));
    } else if (v.isDouble()) {
      byte(kDouble);
      out_.float64(v.asDouble());
    } else if (v.isText()) {
      byte(kText);
      text(v.asText());
    } else if (v.isBytes()) {
      const auto& b = v.asBytes();
      byte(kBytes);
      varint(b.size());
      out_.raw(b);
    } else if (v.isList()) {
      Nest nest(*this);
      byte(kList);
      varint(v.asList().size());
      for (const auto& e : v.asList()) write(e);
    } else {
      Nest nest(*this);
      byte(kMap);
      varint(v.asMap().size());
      for (const auto& [k, e] : v.asMap()) {
        key(k);
        write(e);
      }
    }
  }

  // What no reader would take is refused here rather than sent.
  struct Nest {
    explicit Nest(Writer& writer) : w(writer) {
      if (++w.depth_ > TaggedValues::kMaxDepth) {
        // A constructor that throws gets no destructor call, so the level is taken back here.
        --w.depth_;
        throw tk::ArgumentError("tagged values nest deeper than " + std::to_string(TaggedValues::kMaxDepth));
      }
    }
    ~Nest() { --w.depth_; }
    Writer& w;
  };

  WidgetWireWriter out_;
  std::vector<std::string> newKeys_ = std::vector<std::string>(8);
  std::size_t newKeyCount_ = 0;
  int depth_ = 0;
};

// ---- decoder ----------------------------------------------------------------

class Reader {
 public:
  TaggedValue read(std::span<const std::uint8_t> bytes, std::size_t pos) {
    bytes_ = bytes;
    pos_ = pos;
    newKeyCount_ = 0;
    depth_ = 0;
    // Clears the span on every way out, exceptions included, so the reused reader does not keep
    // pointing at bytes the caller may free.
    struct Idle {
      Reader& r;
      ~Idle() { r.bytes_ = {}; }
    } idle{*this};
    return value();
  }

 private:
  [[noreturn]] void early() const {
    throw tk::FormatError("tagged value ends early at byte " + std::to_string(bytes_.size()));
  }
  // decode starts at position 1 even for an empty body, so pos_ can lie past the end; answering 0
  // avoids an unsigned wrap.
  std::size_t left() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
  void need(std::uint64_t n) const {
    if (n > left()) early();
  }
  std::uint8_t byte() {
    need(1);
    return bytes_[pos_++];
  }
  std::uint64_t varint() {
    const std::size_t at = pos_;
    if (const auto v = readVarint(bytes_, pos_)) return *v;
    // A 64-bit varint fits in ten bytes, so with ten or more at hand a failed read cannot be a
    // shortage and is reported as overlong.
    if (bytes_.size() - at >= 10)
      throw tk::FormatError("tagged value has an overlong varint at byte " + std::to_string(at));
    early();
  }
  std::u16string text() {
    const std::uint64_t t = varint();
    if (t == 0) throw tk::FormatError("tagged text has the length 0 at byte " + std::to_string(pos_));
    std::u16string s;
    if ((t & 1) != 0) {
      const std::uint64_t n = (t - 1) / 2;
      // Checked before resize, so a huge claimed length throws instead of allocating.
      need(n);
      s.resize(n);
      for (std::uint64_t i = 0; i < n; ++i) s[i] = bytes_[pos_ + i];
      pos_ += n;
    } else {
      const std::uint64_t n = (t - 2) / 2;
      need(2 * n);
      s.resize(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        s[i] = static_cast<char16_t>(bytes_[pos_ + 2 * i] | (bytes_[pos_ + 2 * i + 1] << 8));
      }
      pos_ += 2 * n;
    }
    return s;
  }
  // A new key's text, read straight into UTF-8 in the common case of
  // one-byte ASCII units.
  std::string newKeyText() {
    const std::size_t at = pos_;
    const std::uint64_t t = varint();
    // The peeked prefix is consumed only on the fast path; empty, wide or non-ASCII text rewinds
    // to at and goes through text, which also rejects a zero prefix.
    if ((t & 1) != 0 && t > 1) {
      const std::uint64_t n = (t - 1) / 2;
      need(n);
      const std::uint8_t* p = bytes_.data() + pos_;
      if (std::all_of(p, p + n, [](std::uint8_t b) { return b < 0x80; })) {
        pos_ += n;
        return std::string(reinterpret_cast<const char*>(p), n);
      }
    }
    pos_ = at;
    return tk::utf16ToUtf8(text());
  }
  std::string key() {
    const std::uint64_t k = varint();
    if ((k & 1) != 0) {
      const auto& texts = keyTexts();
      const auto it = texts.find(static_cast<std::int64_t>(k >> 1));
      return it == texts.end() ? std::string() : it->second;
    }
    if (k == 0) {
      std::string s = newKeyText();
      if (newKeyCount_ == newKeys_.size()) newKeys_.resize(newKeys_.size() * 2);
      newKeys_[newKeyCount_++] = s;
      return s;
    }
    const std::uint64_t j = k / 2;
    // Compared with the count and not the vector's size, since slots beyond it may still hold keys
    // of an earlier message.
    if (j > newKeyCount_) {
      throw tk::FormatError("tagged key refers to new key " + std::to_string(j) + " of " +
                            std::to_string(newKeyCount_));
    }
    return newKeys_[j - 1];
  }
  TaggedValue value() {
    const std::uint8_t tag = byte();
    switch (tag) {
      case kNull: return {};
      case kTrue: return true;
      case kFalse: return false;
      case kInt: return zigzagDecode(varint());
      case kDouble: {
        need(8);
        std::uint64_t bits = 0;
        // The eight bytes are the double's bit pattern, lowest byte first, whatever the machine's
        // byte order.
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += 8;
        return std::bit_cast<double>(bits);
      }
      case kText: return text();
      case kBytes: {
        const std::uint64_t n = varint();
        need(n);
        TaggedValue::Bytes b(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return b;
      }
      case kList: {
        const std::uint64_t n = varint();
        need(n);  // every value takes at least one byte
        Nest nest(*this);
        TaggedValue::List list;
        list.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) list.push_back(value());
        return list;
      }
      case kMap: {
        const std::uint64_t n = varint();
        if (n > left() / 2) early();  // every entry takes at least two bytes
        Nest nest(*this);
        TaggedMap map;
        map.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
          // The key needs its own statement: both calls advance pos_, and the order in which
          // arguments are evaluated is not fixed.
          std::string k = key();
          map.set(std::move(k), value());
        }
        return map;
      }
      default: throw tk::FormatError("not a tagged value: " + std::to_string(tag));
    }
  }
  struct Nest {
    explicit Nest(Reader& reader) : r(reader) {
      if (++r.depth_ > TaggedValues::kMaxDepth) {
        throw tk::FormatError("tagged values nest deeper than " + std::to_string(TaggedValues::kMaxDepth));
      }
    }
    ~Nest() { --r.depth_; }
    Reader& r;
  };

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<std::string> newKeys_ = std::vector<std::string>(8);
  std::size_t newKeyCount_ = 0;
};

// The engine context's pair of codecs. Their buffers and key lists survive between calls, so a
// nested encode or decode would upset one in progress.
struct TaggedCodec {
  Writer writer;
  Reader reader;
  static TaggedCodec& current() { return tk::EngineContext::current().get<TaggedCodec>(); }
};

// ---- quick lookups ----------------------------------------------------------

// A cursor that answers false instead of reading past the bytes.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}
  std::size_t pos() const { return pos_; }
  bool varint(std::uint64_t& v) {
    const auto r = readVarint(bytes_, pos_);
    if (!r) return false;
    v = *r;
    return true;
  }
  bool skipBytes(std::uint64_t n) {
    // Relies on pos_ not passing the end, or the subtraction would wrap; field checks for two
    // bytes before it starts a cursor at pos + 2.
    if (n > bytes_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool byte(std::uint8_t& b) {
    if (pos_ >= bytes_.size()) return false;
    b = bytes_[pos_++];
    return true;
  }
  bool skipText() {
    std::uint64_t t = 0;
    if (!varint(t)) return false;
    if (t == 0) return true;
    // The wide prefix is 2n + 2 for n units of two bytes, so t - 2 is already the byte count: 4
    // skips 2 bytes.
    return skipBytes((t & 1) != 0 ? (t - 1) / 2 : t - 2);
  }
  bool skipKey() {
    std::uint64_t k = 0;
    if (!varint(k)) return false;
    // Only 0 has text behind it; table numbers and back-references end with the varint.
    return k != 0 || skipText();
  }
  bool skipValue(int depth) {
    std::uint8_t tag = 0;
    if (!byte(tag) || depth > TaggedValues::kMaxDepth) return false;
    std::uint64_t n = 0;
    switch (tag) {
      case kInt: return varint(n);
      case kDouble: return skipBytes(8);
      case kText: return skipText();
      case kBytes: return varint(n) && skipBytes(n);
      case kList:
        if (!varint(n)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!skipValue(depth + 1)) return false;
        }
        return true;
      case kMap:
        if (!varint(n)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!skipKey() || !skipValue(depth + 1)) return false;
        }
        return true;
      default: return true;
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

// The position of the value's tag of table key `key` in the map at pos.
std::optional<std::size_t> field(std::span<const std::uint8_t> bytes, std::size_t pos, std::int64_t key) {
  // pos is tested alone first, so that pos + 1 cannot wrap for a huge pos. A negative key, such as
  // keyNumber's -1, finds nothing.
  if (key < 0 || pos >= bytes.size() || pos + 1 >= bytes.size()) return std::nullopt;
  if (bytes[pos] != TaggedValues::kMark || bytes[pos + 1] != kMap) return std::nullopt;
  Cursor c(bytes, pos + 2);
  std::uint64_t n = 0;
  if (!c.varint(n)) return std::nullopt;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t k = 0;
    if (!c.varint(k)) return std::nullopt;
    // Only table numbers are compared: a key sent as text or by back-reference is passed over with
    // its value.
    if (k == 0) {
      if (!c.skipText()) return std::nullopt;
    } else if ((k & 1) != 0 && (k >> 1) == static_cast<std::uint64_t>(key)) {
      return c.pos();
    }
    if (!c.skipValue(0)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> TaggedValues::encode(const TaggedValue& value) {
  Writer& w = TaggedCodec::current().writer;
  w.encode(value);
  const auto b = w.bytes();
  return {b.begin(), b.end()};
}

std::size_t TaggedValues::encodeShared(const TaggedValue& value) { return TaggedCodec::current().writer.encode(value); }

std::span<const std::uint8_t> TaggedValues::sharedBytes() { return TaggedCodec::current().writer.bytes(); }

TaggedValue TaggedValues::decode(std::span<const std::uint8_t> body) {
  return TaggedCodec::current().reader.read(body, 1);
}

TaggedValue TaggedValues::decodeAt(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (pos >= bytes.size() || bytes[pos] != kMark) return {};
  return TaggedCodec::current().reader.read(bytes, pos + 1);
}

std::int64_t TaggedValues::keyNumber(std::string_view key) {
  const auto& numbers = keyNumbers();
  const auto it = numbers.find(std::string(key));
  return it == numbers.end() ? -1 : it->second;
}

const std::string* TaggedValues::keyText(std::int64_t number) {
  const auto& texts = keyTexts();
  const auto it = texts.find(number);
  return it == texts.end() ? nullptr : &it->second;
}

std::optional<bool> TaggedValues::boolField(std::span<const std::uint8_t> bytes, std::size_t pos, std::int64_t key) {
  const auto at = field(bytes, pos, key);
  // field can answer the position just past the last byte when a message stops right after the
  // key.
  if (!at || *at >= bytes.size()) return std::nullopt;
  if (bytes[*at] == kTrue) return true;
  if (bytes[*at] == kFalse) return false;
  return std::nullopt;
}

std::optional<std::int64_t> TaggedValues::intField(std::span<const std::uint8_t> bytes, std::size_t pos,
                                                   std::int64_t key) {
  const auto at = field(bytes, pos, key);
  if (!at || *at >= bytes.size() || bytes[*at] != kInt) return std::nullopt;
  std::size_t p = *at + 1;
  const auto z = readVarint(bytes, p);
  if (!z) return std::nullopt;
  return zigzagDecode(*z);
}

}  // namespace kestrel
