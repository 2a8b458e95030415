// Builds GC frame bodies as the host writes them: field updates, the first
// call of an op with tag 3 and its number, later calls with tag 5 + index.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/kestrel/src/models/record_bytes.h"

namespace kestrel::testing {

inline constexpr int64_t kFillRectangle = 176, kDrawRectangle = 150, kDrawLine = 144, kFillOval = 173, kDrawOval = 145,
                         kDrawText = 152, kFillPolygon = 175, kDrawPolygon = 148, kDrawPolyline = 149, kDrawPoint = 147,
                         kDrawFocus = 140, kFillGradient = 172, kDrawArc = 139, kFillArc = 171, kDrawImage = 141,
                         kDrawImageSized = 142, kFillRoundRectangle = 177, kDrawRoundRectangle = 151;

// GC state fields.
inline constexpr int64_t kXorMode = 2432, kAlpha = 2433, kAntialias = 2434, kBackground = 2435, kClipping = 2438,
                         kForeground = 2444, kLineDash = 2449, kLineStyle = 2452, kLineWidth = 2453, kTransform = 2457;

class GcFrame {
 public:
  // One op call with its int arguments (zigzag).
  GcFrame& op(int64_t number, std::initializer_list<int64_t> ints) {
    begin(number);
    for (const int64_t v : ints) body_.zigzag(v);
    return *this;
  }
  GcFrame& text(int64_t x, int64_t y, int64_t flags, const std::string& ascii) {
    begin(kDrawText);
    body_.string(ascii);
    body_.zigzag(x).zigzag(y).zigzag(flags);
    return *this;
  }
  GcFrame& points(int64_t number, std::initializer_list<int64_t> ints) {
    begin(number);
    body_.varint(ints.size() + 1);
    for (const int64_t v : ints) body_.zigzag(v);
    return *this;
  }
  // drawImage(image, x, y) of the host image with that id (or another op
  // of the same arguments: copyArea(image, x, y)).
  GcFrame& image(int64_t id, int64_t x, int64_t y, int64_t op = kDrawImage) {
    begin(op);
    RecordBytes ref;
    ref.varint(((uint64_t(id) << 1) ^ uint64_t(id >> 63)) + 1);
    body_.varint(ref.out.size() + 1).bytes({});
    body_.out.insert(body_.out.end(), ref.out.begin(), ref.out.end());
    body_.zigzag(x).zigzag(y);
    return *this;
  }
  // A field update (tag 1) or a new state (tag 4) with these fields.
  GcFrame& fields(const RecordBytes& fields, bool fresh = false) {
    RecordBytes ended = fields;
    ended.endNested();
    body_.varint(fresh ? 4 : 1).varint(ended.out.size() + 1);
    body_.out.insert(body_.out.end(), ended.out.begin(), ended.out.end());
    return *this;
  }
  GcFrame& raw(std::initializer_list<uint8_t> bytes) {
    body_.bytes(bytes);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return body_.out; }

  static RecordBytes& color(RecordBytes& r, int64_t field, uint32_t argb) {
    return r.field(field).byte(1).bytes({uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
  }
  static RecordBytes& boxed(RecordBytes& r, int64_t field, int64_t v) { return r.field(field).byte(1).zigzag(v); }

 private:
  void begin(int64_t number) {
    if (const auto it = defined_.find(number); it != defined_.end()) {
      body_.varint(5 + it->second);
      return;
    }
    const auto index = static_cast<uint64_t>(defined_.size());
    defined_[number] = index;
    body_.varint(3).varint(static_cast<uint64_t>(number));
  }
  RecordBytes body_;
  std::map<int64_t, uint64_t> defined_;
};

}  // namespace kestrel::testing
