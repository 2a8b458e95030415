// The standard message codec: self-describing binary values (null, bool,
// integers, doubles, UTF-8 strings, typed lists of bytes, int32, int64 and
// float64, lists and maps) with one type byte each, sizes as 1, 3 or 5
// bytes, little-endian numbers and typed data aligned to its element size
// from the start of the message. Integers that fit in 32 bits are written
// as int32, others as int64; both read back as one integer kind.
//
// Reading checks every size against the bytes left and caps nesting; a bad
// message is a FormatError, never a partial value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tk {

using ByteBuffer = std::vector<std::uint8_t>;

class StandardValue;
using StandardList = std::vector<StandardValue>;
// Pairs in order; keys may be any value.
using StandardMap = std::vector<std::pair<StandardValue, StandardValue>>;

class StandardValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::uint8_t>,
                               std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<double>, StandardList,
                               StandardMap>;

  StandardValue() = default;
  StandardValue(std::nullptr_t) {}
  StandardValue(bool v) : value_(v) {}
  StandardValue(int v) : value_(std::int64_t{v}) {}
  StandardValue(std::int64_t v) : value_(v) {}
  StandardValue(double v) : value_(v) {}
  StandardValue(const char* v) : value_(std::string(v)) {}
  StandardValue(std::string v) : value_(std::move(v)) {}
  StandardValue(std::vector<std::uint8_t> v) : value_(std::move(v)) {}
  StandardValue(std::vector<std::int32_t> v) : value_(std::move(v)) {}
  StandardValue(std::vector<std::int64_t> v) : value_(std::move(v)) {}
  StandardValue(std::vector<double> v) : value_(std::move(v)) {}
  StandardValue(StandardList v) : value_(std::move(v)) {}
  StandardValue(StandardMap v) : value_(std::move(v)) {}

  const Variant& variant() const { return value_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  // Throws ArgumentError when the value is of another kind.
  template <class T>
  const T& as() const;
  // The value under a string key of a map, or null.
  const StandardValue& operator[](const std::string& key) const;

  bool operator==(const StandardValue& other) const { return value_ == other.value_; }

 private:
  Variant value_;
};

ByteBuffer encodeStandardValue(const StandardValue& value);
void writeStandardValue(ByteBuffer& out, const StandardValue& value);

// The whole buffer must hold exactly one value.
StandardValue decodeStandardValue(const ByteBuffer& bytes);

class StandardReader {
 public:
  explicit StandardReader(const ByteBuffer& bytes) : bytes_(bytes) {}
  StandardValue readValue();
  bool atEnd() const { return pos_ == bytes_.size(); }

 private:
  StandardValue readValueOfType(std::uint8_t type, int depth);
  StandardValue readValue(int depth);
  std::uint8_t readByte();
  std::size_t readSize();
  void readAlignment(std::size_t alignment);
  void need(std::size_t count) const;
  template <class T>
  T readScalar();
  template <class T>
  std::vector<T> readTyped(std::size_t alignment);

  const ByteBuffer& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace tk
