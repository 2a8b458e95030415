// How the fields of every theme record interpolate and hash: colours
// channel by channel, other values taken whole from one side, and one
// order-dependent combiner over the type and the fields.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

using Millis = std::chrono::milliseconds;

namespace theme_record {

// --- interpolation ---
// Colour interpolation at one t for many colours: channel by channel in
// 16.16 fixed point, rounded and clamped; a NaN t gives the far colour. One
// frame of a theme change runs it for every colour of every record.
class ColorMix {
 public:
  explicit ColorMix(double t)
      : far_(t != t),
        weight_(far_ ? 0 : static_cast<int64_t>(std::clamp(t, -256.0, 256.0) * 65536.0 + (t < 0 ? -0.5 : 0.5))) {}
  [[gnu::always_inline]] tk::Color operator()(tk::Color a, tk::Color b) const {
    if (a == b || far_) return b;
    return channel(a >> 24, b >> 24) << 24 | channel((a >> 16) & 0xff, (b >> 16) & 0xff) << 16 |
           channel((a >> 8) & 0xff, (b >> 8) & 0xff) << 8 | channel(a & 0xff, b & 0xff);
  }
  std::optional<tk::Color> operator()(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b) const;

  // out[i] = (*this)(a[i], b[i]) for a record's colours gathered into one
  // run. A weight within 0..1 cannot overflow 32 bits or leave 0..255, so
  // that common case is branch-free, four colours at a time.
  template <std::size_t N>
  void run(const tk::Color (&a)[N], const tk::Color (&b)[N], tk::Color (&out)[N]) const {
    if (far_ || weight_ == 65536) {  // every channel lands on b's
      std::copy_n(b, N, out);
    } else if (weight_ >= 0 && weight_ < 65536) {
      const auto w = static_cast<int32_t>(weight_);
      std::size_t i = 0;
#ifdef __SSE2__
      for (; i + 4 <= N; i += 4) mixFour(a + i, b + i, out + i, w);
#endif
      for (; i < N; ++i) out[i] = within(a[i], b[i], w);
    } else {
      for (std::size_t i = 0; i < N; ++i) out[i] = (*this)(a[i], b[i]);
    }
  }

 private:
  [[gnu::always_inline]] static tk::Color within(tk::Color a, tk::Color b, int32_t w) {
    tk::Color r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const auto x = static_cast<int32_t>((a >> shift) & 0xff), y = static_cast<int32_t>((b >> shift) & 0xff);
      r |= static_cast<tk::Color>((x * 65536 + (y - x) * w + 32768) >> 16) << shift;
    }
    return r;
  }
#ifdef __SSE2__
  // within() for four colours with their channels in 16-bit lanes, as
  // x + high(y * w) - high(x * w) plus what low(y * w) + 0x8000 - low(x * w)
  // carries into the high half (-1, 0 or 1); w is below 65536 here.
  [[gnu::always_inline]] static void mixFour(const tk::Color* a, const tk::Color* b, tk::Color* out, int32_t w) {
    const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(w)));
    const __m128i zero = _mm_setzero_si128(), sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    auto mix = [&](__m128i x, __m128i y) {
      const __m128i yLow = _mm_mullo_epi16(y, weight), xLow = _mm_mullo_epi16(x, weight);
      const __m128i whole = _mm_sub_epi16(_mm_add_epi16(x, _mm_mulhi_epu16(y, weight)), _mm_mulhi_epu16(x, weight));
      const __m128i carry = _mm_srli_epi16(yLow, 15);
      const __m128i borrow = _mm_cmpgt_epi16(_mm_xor_si128(xLow, sign), yLow);
      return _mm_add_epi16(_mm_add_epi16(whole, carry), borrow);
    };
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i low = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i high = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
  }
#endif
  [[gnu::always_inline]] uint32_t channel(int64_t a, int64_t b) const {
    const int64_t v = (a * 65536 + (b - a) * weight_ + 32768) >> 16;
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  bool far_;
  int64_t weight_;
};

inline tk::Color lerpValue(tk::Color a, tk::Color b, double t) { return ColorMix(t)(a, b); }
std::optional<tk::Color> lerpValue(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b, double t);
template <class T>
const T& pick(const T& a, const T& b, double t) {
  return t < 0.5 ? a : b;
}

// --- hashing ---
class Hasher {
 public:
  explicit Hasher(std::string_view typeName);
  void add(uint32_t v) {
    h_ = (h_ + v) & 0x1FFFFFFF;
    h_ = (h_ + ((h_ & 0x7FFFF) << 10)) & 0x1FFFFFFF;
    h_ ^= h_ >> 6;
  }
  std::size_t finish() const;

 private:
  uint32_t h_;
};
uint32_t hashOf(double v);
inline uint32_t hashOf(int64_t v) { return static_cast<uint32_t>(v ^ (v >> 32)); }
inline uint32_t hashOf(bool v) { return v ? 1231 : 1237; }
inline uint32_t hashOf(tk::Color v) { return v; }
uint32_t hashOf(const std::optional<tk::Color>& v);
uint32_t hashOf(const tk::TextStyle& v);
uint32_t hashOf(const tk::EdgeInsets& v);
uint32_t hashOf(const tk::Offset& v);
uint32_t hashOf(const std::string& v);
uint32_t hashOf(const std::optional<std::string>& v);
uint32_t hashOf(const std::vector<double>& v);
inline uint32_t hashOf(Millis v) { return hashOf(static_cast<int64_t>(v.count())); }
inline uint32_t hashOf(tk::TextDecoration v) { return v.lines; }
template <class E>
requires std::is_enum_v<E> uint32_t hashOf(E v) { return static_cast<uint32_t>(v); }

}  // namespace theme_record
}  // namespace kestrel
