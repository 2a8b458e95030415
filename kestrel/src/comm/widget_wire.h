// The widget-wire encoding: model records as zigzag field-number deltas and
// values, ended by a zero delta, plus the primitive forms (varints, zigzag,
// strings, fixed-width numbers) that every hand-written binary body uses.
//
// WidgetWireWriter writes frames (header and payload) into a growable buffer;
// the engine keeps one shared writer, reset at the start of every frame.
// WidgetWireReader reads values and records from a byte range; every read is
// bounds-checked and throws tk::FormatError on truncated or oversized input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"

namespace kestrel {

class WidgetWireReader;
class WidgetWireWriter;

// Anything the widget-wire reader can fill field by field.
class WireReadable {
 public:
  virtual ~WireReadable() = default;
  // Reads the value of one field; false when the class has no such field.
  virtual bool readWire(std::int64_t field, WidgetWireReader& reader) = 0;
  // The class name used in error texts ("VButton").
  virtual std::string wireClassName() const = 0;
};

// A record that can write itself: field deltas and values, no end byte.
class WireWritable {
 public:
  virtual ~WireWritable() = default;
  virtual void writeWire(WidgetWireWriter& writer) const = 0;
};

// A field number that a model does not know.
class WireUnknownProperty : public std::runtime_error {
 public:
  WireUnknownProperty(std::int64_t field, const WireReadable& model);
  std::int64_t field() const { return field_; }
  const WireReadable& model() const { return *model_; }

 private:
  std::int64_t field_;
  const WireReadable* model_;
};

// Plain values of the fixed-layout kinds; models convert them as they need.
struct WireColor {
  std::uint8_t alpha = 0, red = 0, green = 0, blue = 0;
  std::uint32_t argb() const {
    return (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
  }
  bool operator==(const WireColor&) const = default;
};
struct WireRGB {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const WireRGB&) const = default;
};
struct WireRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WireRect&) const = default;
};
struct WirePoint {
  std::int64_t x = 0, y = 0;
  bool operator==(const WirePoint&) const = default;
};

class WidgetWireReader {
 public:
  static constexpr int kMaxDepth = 64;
  // Upper bound on the slots of one object list (null runs included).
  static constexpr std::uint64_t kMaxSlots = std::uint64_t{1} << 20;

  WidgetWireReader() = default;
  virtual ~WidgetWireReader() = default;
  explicit WidgetWireReader(std::span<const std::uint8_t> bytes, std::size_t start = 0);

  // Points the reader at new bytes; reads stop at end (clamped to the bytes).
  void reset(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end) {
    bytes_ = bytes;
    pos_ = start;
    end_ = end < bytes.size() ? end : bytes.size();
    depth_ = 0;
  }

  std::span<const std::uint8_t> data() const { return bytes_; }
  std::size_t position() const { return pos_; }
  void setPosition(std::size_t pos) { pos_ = pos; }
  std::size_t end() const { return end_; }
  std::size_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
  bool atEnd() const { return pos_ >= end_; }

  // Primitive forms. Varints of one and two bytes are read inline, the rest
  // (and every error) out of line.
  std::uint64_t varint() {
    if (pos_ < end_) {
      const std::uint8_t* const at = bytes_.data() + pos_;
      if (at[0] < 0x80) {
        ++pos_;
        return at[0];
      }
      if (pos_ + 1 < end_ && at[1] < 0x80) {
        pos_ += 2;
        return std::uint64_t{at[0] & 0x7Fu} | (std::uint64_t{at[1]} << 7);
      }
    }
    return longVarint();
  }
  std::int64_t zigzag();
  std::uint8_t u8();
  std::uint32_t u32();
  double float32();
  double float64();
  // Bounds-checked view of the next n bytes; advances past them.
  std::span<const std::uint8_t> take(std::size_t n) {
    need(n);
    const auto view = bytes_.subspan(pos_, n);
    pos_ += n;
    return view;
  }
  // Throws unless n more bytes are there.
  void need(std::uint64_t n) const {
    if (n > remaining()) pastEnd(n);
  }

  // Value kinds.
  bool boolean();
  bool present() { return boolean(); }
  std::optional<bool> boolBoxed();
  std::optional<std::int64_t> intBoxed();
  std::optional<std::u16string> string();
  std::optional<std::vector<std::uint8_t>> bytes();
  std::optional<std::vector<std::int64_t>> ints();
  std::optional<std::vector<std::optional<std::u16string>>> strings();
  std::optional<std::vector<double>> floats();
  std::optional<std::vector<char16_t>> chars();
  std::optional<std::map<std::u16string, bool>> boolMap();
  std::optional<std::map<std::u16string, std::u16string>> stringMap();
  std::optional<WireColor> color();
  std::optional<WireRGB> rgb();
  std::optional<WireRect> rect();
  std::optional<WirePoint> point();
  std::optional<std::vector<std::int64_t>> runs();

  // The count varint of a list kind: nullopt for null, else n, checked so
  // that n elements of at least minBytesEach bytes fit in what is left.
  std::optional<std::uint64_t> count(std::size_t minBytesEach = 1);

  template <class E>
  std::optional<std::vector<E>> list(const std::function<E(WidgetWireReader&)>& element) {
    const auto n = count();
    if (!n) return std::nullopt;
    std::vector<E> out;
    out.reserve(*n);
    for (std::uint64_t i = 0; i < *n; ++i) out.push_back(element(*this));
    return out;
  }

  template <class T>
  std::shared_ptr<T> object(const std::function<std::shared_ptr<T>()>& make) {
    if (!present()) return nullptr;
    std::shared_ptr<T> model = make();
    readFields(*model);
    return model;
  }

  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> objects(const std::function<std::shared_ptr<T>()>& make) {
    std::optional<std::vector<std::shared_ptr<T>>> out;
    readObjectSlots([&](std::size_t n) { out.emplace(n); },
                    [&](std::size_t i) {
                      std::shared_ptr<T> model = make();
                      readFields(*model);
                      (*out)[i] = std::move(model);
                    });
    return out;
  }

  // Dialog models named by type number; make answers the model for a type
  // name (nullptr to skip); models not of class T are left out.
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> polys(
      const std::function<std::shared_ptr<WireReadable>(const std::string& typeName)>& make) {
    const auto n = count();
    if (!n) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    for (std::uint64_t i = 0; i < *n; ++i) {
      if (u8() == 0) continue;
      std::shared_ptr<WireReadable> model = makePoly(make);
      if (auto typed = std::dynamic_pointer_cast<T>(model)) out.push_back(std::move(typed));
    }
    return out;
  }

  // Reads one record (up to its zero delta) into the model.
  template <class M>
  M& fields(M& model) {
    readFields(model);
    return model;
  }
  void readFields(WireReadable& model);
  // Reads deltas and values until the position reaches end (no end byte);
  // each field number read is appended to collector when given.
  void readProperties(WireReadable& model, std::size_t end, std::vector<std::int64_t>* collector = nullptr);

  // A copy of the bytes from start to the current position.
  std::vector<std::uint8_t> bytesSince(std::size_t start) const;

 private:
  [[noreturn]] void pastEnd(std::uint64_t wanted) const;
  std::uint64_t longVarint();
  void readObjectSlots(const std::function<void(std::size_t)>& sized, const std::function<void(std::size_t)>& read);
  std::shared_ptr<WireReadable> makePoly(const std::function<std::shared_ptr<WireReadable>(const std::string&)>& make);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int depth_ = 0;
};

// What sendTo and sendOn carry as a frame's body. Views (bytes, text, a
// viewed tagged value) must stay valid for the call only.
class WirePayload {
 public:
  WirePayload() = default;
  WirePayload(std::nullopt_t) {}
  WirePayload(const WireWritable& record) : v_(&record) {}
  WirePayload(std::span<const std::uint8_t> raw) : v_(raw) {}
  WirePayload(const std::vector<std::uint8_t>& raw) : v_(std::span<const std::uint8_t>(raw)) {}
  WirePayload(std::u16string_view text) : v_(text) {}
  WirePayload(const std::u16string& text) : v_(std::u16string_view(text)) {}
  WirePayload(const char16_t* text) : v_(std::u16string_view(text)) {}
  WirePayload(TaggedValue value) : v_(std::move(value)) {}
  WirePayload(TaggedMap map) : v_(std::in_place_type<TaggedValue>, std::move(map)) {}
  WirePayload(TaggedValue::List list) : v_(std::in_place_type<TaggedValue>, std::move(list)) {}
  // A tagged value encoded in place, without a copy (for values kept and
  // reused from message to message).
  static WirePayload viewOf(const TaggedValue& value) {
    WirePayload p;
    p.v_ = &value;
    return p;
  }

  bool isNone() const { return std::holds_alternative<std::monostate>(v_); }

 private:
  friend class WidgetWireWriter;
  std::variant<std::monostate, const WireWritable*, std::span<const std::uint8_t>, std::u16string_view, TaggedValue,
               const TaggedValue*>
      v_;
};

class WidgetWireWriter {
 public:
  WidgetWireWriter();

  // The engine's shared writer.
  static WidgetWireWriter& shared();

  // Position 0, last field number 0; the buffer is kept.
  void reset();
  std::span<const std::uint8_t> bytes() const { return {buffer_.data(), pos_}; }
  std::size_t length() const { return pos_; }
  const std::uint8_t* data() const { return buffer_.data(); }

  // Primitive forms (varints are full 64-bit, so every integer round-trips).
  void varint(std::uint64_t value);
  void zigzag(std::int64_t value);
  void u8(std::uint8_t value);
  void u32(std::uint32_t value);
  void boolean(bool value) { u8(value ? 1 : 0); }
  void float32(float value);
  void float64(double value);
  void string(std::u16string_view text);
  void raw(std::span<const std::uint8_t> bytes);
  void ints(std::span<const std::int64_t> values);

  // Field delta from the last field number written.
  void key(std::int64_t field);
  // Fixed fields of the event and rectangle records.
  void keyInt64(std::int64_t value);  // field 1869
  void keyBoolean(bool value);        // field 1861
  void keyChar16(char16_t value);     // field 1857
  void keyInt32(std::int64_t field, std::int64_t value);

  // Frame starts.
  void header(std::int64_t type, std::int64_t id, std::int64_t channel);
  WidgetWireWriter& startTo(std::int64_t type, std::int64_t id, std::int64_t channel);
  void writeTo(std::int64_t type, std::int64_t id, std::int64_t channel, const WirePayload& payload);
  void writeOn(std::int64_t channel, const WirePayload& payload);
  void payload(const WirePayload& payload);
  // A record's fields and end byte alone; the view lasts until the next use.
  std::span<const std::uint8_t> encode(const WireWritable& record);

  // Starts a ClientReady frame to (type, id), lets body write field deltas
  // and values, and sends it with VintraCommService::sendWritten.
  static void sendWireWith(std::int64_t type, std::int64_t id, const std::function<void(WidgetWireWriter&)>& body);

  void ensure(std::size_t room);

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::int64_t lastField_ = 0;
};

// Zigzag forms shared by the codecs: full 64-bit, defined for every value.
inline std::uint64_t zigzagEncode(std::int64_t n) {
  return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
inline std::int64_t zigzagDecode(std::uint64_t z) {
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

}  // namespace kestrel
