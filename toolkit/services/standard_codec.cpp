/*
 * Writes and reads tagged binary values. Each value is a type byte followed by its payload, and
 * lists and maps nest by recursion through writeStandardValue and readValue. Doubles and numeric
 * arrays are padded to their element size, counted from the start of the buffer, so writer and
 * reader must agree on where the message begins. The reader checks each length against the bytes
 * left before it allocates or copies, and reports malformed input as FormatError.
 */
#include "toolkit/services/standard_codec.h"

#include <cstring>
#include <limits>

#include "toolkit/foundation/errors.h"

namespace tk {

namespace {

// These numbers are the wire format and must not change. The method channel's envelope flags also
// rely on null being 0 and true being 1. A tag that is not listed, such as 5, is rejected on
// reading.
enum Type : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
};

// The outermost value has depth 0, so depth 64 is still read and 65 fails. The limit keeps a
// hostile or broken message from exhausting the stack.
constexpr int kMaxDepth = 64;

template <class T>
void writeScalar(ByteBuffer& out, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));  // little-endian host
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Sizes up to 253 take one byte; 254 and 255 announce a 16-bit or 32-bit size. So 253 is FD, 254
// is FE FE 00, and 70000 is FF 70 11 01 00.
void writeSize(ByteBuffer& out, std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw ArgumentError("Value too large for the codec");
  if (size < 254) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(254);
    writeScalar(out, static_cast<std::uint16_t>(size));
  } else {
    out.push_back(255);
    writeScalar(out, static_cast<std::uint32_t>(size));
  }
}

void writeAlignment(ByteBuffer& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// The padding comes after the size, because the size's own length varies. A one-item 64-bit list
// at offset 0 has its tag at 0, size at 1, padding from 2 to 7 and data at 8.
template <class T>
void writeTyped(ByteBuffer& out, std::uint8_t type, const std::vector<T>& items) {
  out.push_back(type);
  writeSize(out, items.size());
  writeAlignment(out, sizeof(T));
  for (const T& item : items) writeScalar(out, item);
}

struct Writer {
  ByteBuffer& out;
  void operator()(std::monostate) const { out.push_back(kNull); }
  void operator()(bool v) const { out.push_back(v ? kTrue : kFalse); }
  void operator()(std::int64_t v) const {
    // The narrower form is used whenever the value fits: 2147483647 takes four bytes, 2147483648
    // takes eight. Neither form is padded, unlike doubles.
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
      out.push_back(kInt32);
      writeScalar(out, static_cast<std::int32_t>(v));
    } else {
      out.push_back(kInt64);
      writeScalar(out, v);
    }
  }
  void operator()(double v) const {
    out.push_back(kFloat64);
    writeAlignment(out, 8);
    writeScalar(out, v);
  }
  void operator()(const std::string& v) const {
    out.push_back(kString);
    // The size counts bytes, not characters.
    writeSize(out, v.size());
    out.insert(out.end(), v.begin(), v.end());
  }
  void operator()(const std::vector<std::uint8_t>& v) const { writeTyped(out, kUint8List, v); }
  void operator()(const std::vector<std::int32_t>& v) const { writeTyped(out, kInt32List, v); }
  void operator()(const std::vector<std::int64_t>& v) const { writeTyped(out, kInt64List, v); }
  void operator()(const std::vector<double>& v) const { writeTyped(out, kFloat64List, v); }
  void operator()(const StandardList& v) const {
    out.push_back(kList);
    writeSize(out, v.size());
    for (const StandardValue& item : v) writeStandardValue(out, item);
  }
  // Pairs are written in stored order, without sorting or removing duplicate keys.
  void operator()(const StandardMap& v) const {
    out.push_back(kMap);
    writeSize(out, v.size());
    for (const auto& [key, value] : v) {
      writeStandardValue(out, key);
      writeStandardValue(out, value);
    }
  }
};

[[noreturn]] void corrupted() { throw FormatError("Message corrupted"); }

}  // namespace

template <class T>
const T& StandardValue::as() const {
  if (const T* v = std::get_if<T>(&value_)) return *v;
  throw ArgumentError("Unexpected value kind in a message");
}

// The template's body is only in this file, so each kind callers may ask for needs an
// instantiation here, or linking fails.
template const bool& StandardValue::as<bool>() const;
template const std::int64_t& StandardValue::as<std::int64_t>() const;
template const double& StandardValue::as<double>() const;
template const std::string& StandardValue::as<std::string>() const;
template const std::vector<std::uint8_t>& StandardValue::as<std::vector<std::uint8_t>>() const;
template const std::vector<std::int32_t>& StandardValue::as<std::vector<std::int32_t>>() const;
template const std::vector<std::int64_t>& StandardValue::as<std::vector<std::int64_t>>() const;
template const std::vector<double>& StandardValue::as<std::vector<double>>() const;
template const StandardList& StandardValue::as<StandardList>() const;
template const StandardMap& StandardValue::as<StandardMap>() const;

// A missing key, or a value that is not a map, yields a shared null instead of an error, so
// lookups can be chained. The search is linear, and the first of several equal keys wins.
const StandardValue& StandardValue::operator[](const std::string& key) const {
  static const StandardValue null;
  if (const auto* map = std::get_if<StandardMap>(&value_)) {
    for (const auto& [k, v] : *map) {
      if (const auto* s = std::get_if<std::string>(&k.value_); s != nullptr && *s == key) return v;
    }
  }
  return null;
}

void writeStandardValue(ByteBuffer& out, const StandardValue& value) { std::visit(Writer{out}, value.variant()); }

ByteBuffer encodeStandardValue(const StandardValue& value) {
  ByteBuffer out;
  writeStandardValue(out, value);
  return out;
}

StandardValue decodeStandardValue(const ByteBuffer& bytes) {
  StandardReader reader(bytes);
  StandardValue value = reader.readValue();
  if (!reader.atEnd()) corrupted();
  return value;
}

void StandardReader::need(std::size_t count) const {
  // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + count could
  // overflow.
  if (count > bytes_.size() - pos_) corrupted();
}

std::uint8_t StandardReader::readByte() {
  need(1);
  return bytes_[pos_++];
}

template <class T>
T StandardReader::readScalar() {
  need(sizeof(T));
  T value;
  std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
  pos_ += sizeof(T);
  return value;
}

std::size_t StandardReader::readSize() {
  const std::uint8_t first = readByte();
  if (first < 254) return first;
  if (first == 254) return readScalar<std::uint16_t>();
  return readScalar<std::uint32_t>();
}

// Skips the padding without looking at its contents; it must mirror writeAlignment exactly, even
// for an empty array.
void StandardReader::readAlignment(std::size_t alignment) {
  const std::size_t mod = pos_ % alignment;
  if (mod != 0) {
    need(alignment - mod);
    pos_ += alignment - mod;
  }
}

template <class T>
std::vector<T> StandardReader::readTyped(std::size_t alignment) {
  const std::size_t count = readSize();
  readAlignment(alignment);
  // Dividing avoids overflow in count * sizeof(T), and checking first avoids a huge allocation.
  // With 16 bytes left, at most two 8-byte items are accepted.
  if (count > (bytes_.size() - pos_) / sizeof(T)) corrupted();
  std::vector<T> items(count);
  if (count != 0) std::memcpy(items.data(), bytes_.data() + pos_, count * sizeof(T));
  pos_ += count * sizeof(T);
  return items;
}

StandardValue StandardReader::readValue() { return readValue(0); }

StandardValue StandardReader::readValue(int depth) {
  if (depth > kMaxDepth) throw FormatError("Message nested too deeply");
  return readValueOfType(readByte(), depth);
}

StandardValue StandardReader::readValueOfType(std::uint8_t type, int depth) {
  switch (type) {
    case kNull: return {};
    case kTrue: return true;
    case kFalse: return false;
    // Widened so that both integer tags give the same kind of value, and callers need only
    // as<std::int64_t>.
    case kInt32: return std::int64_t{readScalar<std::int32_t>()};
    case kInt64: return readScalar<std::int64_t>();
    case kFloat64: readAlignment(8); return readScalar<double>();
    case kString: {
      const std::size_t size = readSize();
      need(size);
      std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
      pos_ += size;
      return s;
    }
    case kUint8List: return readTyped<std::uint8_t>(1);
    case kInt32List: return readTyped<std::int32_t>(4);
    case kInt64List: return readTyped<std::int64_t>(8);
    case kFloat64List: return readTyped<double>(8);
    case kList: {
      const std::size_t count = readSize();
      need(count);  // every value takes at least one byte
      StandardList items;
      items.reserve(count);
      for (std::size_t i = 0; i < count; ++i) items.push_back(readValue(depth + 1));
      return items;
    }
    case kMap: {
      const std::size_t count = readSize();
      // An entry needs at least two bytes, one for the key and one for the value, which bounds the
      // reserve below.
      if (count > (bytes_.size() - pos_) / 2) corrupted();
      StandardMap entries;
      entries.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        // Key and value are read in separate statements because the order in which function
        // arguments are evaluated is unspecified.
        StandardValue key = readValue(depth + 1);
        StandardValue value = readValue(depth + 1);
        entries.emplace_back(std::move(key), std::move(value));
      }
      return entries;
    }
    default: corrupted();
  }
}

}  // namespace tk
