// Tagged values: the self-describing encoding (introduced by 0xF5) of maps,
// lists, texts, integers, doubles, booleans and byte strings. Map keys are
// numbered by the shared key table or sent once as text and then referred to
// by back-reference within the message.
//
// TaggedValue is the decoded value; TaggedValues holds the codec. The engine
// keeps one shared encoder and one shared decoder; neither is re-entrant.
// Malformed input throws tk::FormatError; nothing reads past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrel {

class TaggedValue;

// An insertion-ordered map from key text to value; setting a key that is
// already there replaces its value in place.
class TaggedMap {
 public:
  using Entry = std::pair<std::string, TaggedValue>;

  TaggedMap() = default;
  TaggedMap(std::initializer_list<Entry> entries);

  void set(std::string key, TaggedValue value);
  const TaggedValue* find(std::string_view key) const;
  TaggedValue* find(std::string_view key);
  std::size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;
  void reserve(std::size_t n);

  bool operator==(const TaggedMap& other) const;

 private:
  std::vector<Entry> entries_;
};

class TaggedValue {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using List = std::vector<TaggedValue>;
  using Map = TaggedMap;
  struct Null {
    bool operator==(const Null&) const = default;
  };

  TaggedValue() = default;
  TaggedValue(std::nullptr_t) {}
  TaggedValue(bool v) : v_(v) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t>) TaggedValue(T v)
      : v_(static_cast<std::int64_t>(v)) {}
  TaggedValue(double v) : v_(v) {}
  TaggedValue(std::u16string v) : v_(std::move(v)) {}
  TaggedValue(const char16_t* v) : v_(std::u16string(v)) {}
  TaggedValue(Bytes v) : v_(std::move(v)) {}
  TaggedValue(List v) : v_(std::move(v)) {}
  TaggedValue(Map v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<Null>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<std::u16string>(v_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool isList() const { return std::holds_alternative<List>(v_); }
  bool isMap() const { return std::holds_alternative<Map>(v_); }

  // Accessors throw std::bad_variant_access for another kind.
  bool asBool() const { return std::get<bool>(v_); }
  std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  const std::u16string& asText() const { return std::get<std::u16string>(v_); }
  const Bytes& asBytes() const { return std::get<Bytes>(v_); }
  const List& asList() const { return std::get<List>(v_); }
  const Map& asMap() const { return std::get<Map>(v_); }
  List& asList() { return std::get<List>(v_); }
  Map& asMap() { return std::get<Map>(v_); }

  // The value under a key of a map; nullptr when absent or not a map.
  const TaggedValue* find(std::string_view key) const;

  bool operator==(const TaggedValue& other) const = default;

 private:
  std::variant<Null, bool, std::int64_t, double, std::u16string, Bytes, List, Map> v_;
};

inline std::size_t TaggedMap::size() const { return entries_.size(); }
inline bool TaggedMap::empty() const { return entries_.empty(); }
inline std::vector<TaggedMap::Entry>::const_iterator TaggedMap::begin() const { return entries_.begin(); }
inline std::vector<TaggedMap::Entry>::const_iterator TaggedMap::end() const { return entries_.end(); }
inline void TaggedMap::reserve(std::size_t n) { entries_.reserve(n); }

class TaggedValues {
 public:
  static constexpr std::uint8_t kMark = 0xF5;
  static constexpr int kMaxDepth = 64;

  // A new byte array holding 0xF5 and the value.
  static std::vector<std::uint8_t> encode(const TaggedValue& value);
  // Encodes into the engine's shared buffer and answers the body's length;
  // the bytes (sharedBytes) stay valid until the next encode.
  static std::size_t encodeShared(const TaggedValue& value);
  static std::span<const std::uint8_t> sharedBytes();

  // The value of a body whose first byte is the mark (not checked).
  static TaggedValue decode(std::span<const std::uint8_t> body);
  // The value of the body at pos; null when pos is at or past the end or the
  // byte there is not the mark.
  static TaggedValue decodeAt(std::span<const std::uint8_t> bytes, std::size_t pos);

  // The key table's number of a key text, -1 when the table lacks it.
  static std::int64_t keyNumber(std::string_view key);
  // The key table's text of a number, nullptr when the table lacks it.
  static const std::string* keyText(std::int64_t number);

  // One field of the tagged map whose body starts at pos, found by table key
  // number, without decoding the rest; nullopt when absent or of another kind.
  static std::optional<bool> boolField(std::span<const std::uint8_t> bytes, std::size_t pos, std::int64_t key);
  static std::optional<std::int64_t> intField(std::span<const std::uint8_t> bytes, std::size_t pos, std::int64_t key);
};

}  // namespace kestrel
