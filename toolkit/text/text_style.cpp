/*
 * Combines, compares, blends and hashes text styles whose fields may each be unset, and flattens a
 * span tree to plain text. Merging, comparing, blending and hashing name the fields one by one, so
 * a new field takes part in them only once it is added there, while the defaulted operator== picks
 * it up by itself. Blending works in place on a style that starts as a; lerpTextStyle is a copy
 * followed by that same step.
 */
#include "toolkit/text/text_style.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/text/inline_span.h"

namespace tk {

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  // An unset field in o never clears one here: size 14 and bold, merged with only size 20, gives
  // size 20 and bold.
  auto take = [](auto& field, const auto& other) {
    if (other) field = other;
  };
  take(r.fontFamily, o.fontFamily);
  take(r.fontSize, o.fontSize);
  take(r.fontWeight, o.fontWeight);
  take(r.italic, o.italic);
  take(r.color, o.color);
  take(r.backgroundColor, o.backgroundColor);
  take(r.letterSpacing, o.letterSpacing);
  take(r.decoration, o.decoration);
  take(r.decorationColor, o.decorationColor);
  take(r.decorationStyle, o.decorationStyle);
  take(r.height, o.height);
  take(r.tabularFigures, o.tabularFigures);
  return r;
}

RenderComparison TextStyle::compareTo(const TextStyle& o) const {
  // The fields that affect measurements are tested first, so a style differing in both size and
  // colour reports layout, the heavier result.
  if (fontFamily != o.fontFamily || fontSize != o.fontSize || fontWeight != o.fontWeight || italic != o.italic ||
      letterSpacing != o.letterSpacing || height != o.height || tabularFigures != o.tabularFigures)
    return RenderComparison::layout;
  if (color != o.color || backgroundColor != o.backgroundColor || decoration != o.decoration ||
      decorationColor != o.decorationColor || decorationStyle != o.decorationStyle)
    return RenderComparison::paint;
  return RenderComparison::identical;
}

std::u16string InlineSpan::toPlainText() const {
  // A placeholder counts as one UTF-16 unit in place of the span's own text, and its children
  // still follow. Text offsets count this string, so changing what a placeholder adds shifts every
  // offset after it.
  std::u16string out = placeholder ? std::u16string(1, u'\uFFFC') : text;
  for (const InlineSpan& c : children) out += c.toPlainText();
  return out;
}

namespace {

// Each blend below receives out holding a's value, and leaves it a's below
// t = 0.5 and b's from there on unless the field moves smoothly.
void lerpNumber(std::optional<double>& out, const std::optional<double>& b, double t, bool far) {
  // 10 to 20 at t = 0.25 gives 12.5, and a t outside 0..1 runs past the ends. If either side is
  // unset there is nothing to blend, and the value switches whole, possibly to unset.
  if (out && b && *out != *b) {
    out = *out + (*b - *out) * t;
  } else if (far) {
    out = b;
  }
}

// colorLerp's result for t within 0..1, where each channel lies between its
// ends and lround reduces to a comparison of the fraction.
Color colorLerpWithin(Color a, Color b, double t) {
#ifdef __SSE2__
  // Two channels per register; the same double arithmetic as one at a time.
  const __m128i zero = _mm_setzero_si128();
  // Widens the four bytes of a colour to four 32-bit lanes, lowest byte first, by interleaving
  // with zero twice.
  auto channels = [&zero](Color c) {
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), zero), zero);
  };
  const __m128i from = channels(a), to = channels(b);
  const __m128d weight = _mm_set1_pd(t), half = _mm_set1_pd(0.5);
  auto mixTwo = [&](__m128i x, __m128i y) {
    const __m128d dx = _mm_cvtepi32_pd(x), dy = _mm_cvtepi32_pd(y);
    const __m128d v = _mm_add_pd(dx, _mm_mul_pd(_mm_sub_pd(dy, dx), weight));
    // Truncation is a floor here since v is never negative. A channel going from 10 to 21 at t =
    // 0.5 gives 15.5, so whole is 15 and the fraction of 0.5 rounds it up to 16.
    const __m128i whole = _mm_cvttpd_epi32(v);
    const __m128d up = _mm_cmpge_pd(_mm_sub_pd(v, _mm_cvtepi32_pd(whole)), half);
    // The comparison yields all ones, which is -1 as an integer, so subtracting it adds 1. The
    // shuffle gathers the two 64-bit masks into the low 32-bit lanes; the upper lanes are dropped
    // by the unpack that joins the halves.
    return _mm_sub_epi32(whole, _mm_shuffle_epi32(_mm_castpd_si128(up), 0x08));
  };
  // mixTwo reads only the low two lanes, so the shift by 8 bytes brings the upper two channels
  // down for the second call.
  const __m128i low = mixTwo(from, to), high = mixTwo(_mm_srli_si128(from, 8), _mm_srli_si128(to, 8));
  // Both packs saturate, which changes nothing as each channel is within 0..255.
  const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), zero);
  return static_cast<Color>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
#else
  auto mix = [t](uint32_t x, uint32_t y) {
    // Both are made double before subtracting; as unsigned integers the difference would wrap
    // whenever y is less than x.
    const double v = x + (double(y) - double(x)) * t;
    const auto whole = static_cast<uint32_t>(v);
    return whole + (v - whole >= 0.5 ? 1u : 0u);
  };
  return colorFromARGB(mix(colorAlpha(a), colorAlpha(b)), mix(colorRed(a), colorRed(b)),
                       mix(colorGreen(a), colorGreen(b)), mix(colorBlue(a), colorBlue(b)));
#endif
}

// An absent colour blends as the other colour made transparent.
[[gnu::noinline]] void blendOptionalColor(std::optional<Color>& out, const std::optional<Color>& b, double t) {
  // From unset to an opaque red, the blend starts at red with alpha 0, so at t = 0.5 it is red
  // with alpha 128 and not a darker shade. The result is always a set colour, even at t = 0 or 1.
  // Both being unset does not get here, as the caller skips equal values.
  const Color from = out.value_or(colorWithAlpha(b.value_or(0), 0));
  const Color to = b.value_or(colorWithAlpha(from, 0));
  // Beyond 0..1 a channel can leave 0..255, which the quick version does not handle.
  out = t >= 0 && t <= 1 ? colorLerpWithin(from, to, t) : colorLerp(from, to, t);
}

// Equal colours, the common case, stay without a call.
[[gnu::always_inline]] inline void lerpOptionalColor(std::optional<Color>& out, const std::optional<Color>& b,
                                                     double t) {
  if (out != b) blendOptionalColor(out, b, t);
}

void lerpWeight(std::optional<FontWeight>& out, const std::optional<FontWeight>& b, double t, bool far) {
  if (!out || !b || *out == *b) {
    if (far) out = b;
    return;
  }
  // Works in steps of one weight: w400 to w700 at t = 0.5 is 5.5, which rounds to 6 and gives
  // w600. At t = 2 the index is 10, and the clamp holds it at w900.
  const int from = static_cast<int>(*out) / 100, to = static_cast<int>(*b) / 100;
  const double index = from + (to - from) * t;
  out = static_cast<FontWeight>(std::clamp<long>(std::lround(index), 1, 9) * 100);
}

}  // namespace

void lerpTextStyleInPlace(TextStyle& style, const TextStyle& b, double t) {
  // Returning here keeps NaN out of the arithmetic below, where lround has no defined result for
  // it.
  if (t != t) {  // a NaN t counts as the far side
    style = b;
    return;
  }
  // What does not blend comes whole from the nearer side; an equal field
  // stays as it is, so equal styles cost a few comparisons.
  const bool far = !(t < 0.5);
  // No else is needed: on the near side these fields already hold a's values.
  if (far) {
    if (style.fontFamily != b.fontFamily) style.fontFamily = b.fontFamily;
    style.italic = b.italic;
    style.decoration = b.decoration;
    style.decorationStyle = b.decorationStyle;
    style.tabularFigures = b.tabularFigures;
  }
  lerpNumber(style.fontSize, b.fontSize, t, far);
  lerpWeight(style.fontWeight, b.fontWeight, t, far);
  lerpOptionalColor(style.color, b.color, t);
  lerpOptionalColor(style.backgroundColor, b.backgroundColor, t);
  lerpNumber(style.letterSpacing, b.letterSpacing, t, far);
  lerpOptionalColor(style.decorationColor, b.decorationColor, t);
  lerpNumber(style.height, b.height, t, far);
}

TextStyle lerpTextStyle(const TextStyle& a, const TextStyle& b, double t) {
  TextStyle r = a;
  lerpTextStyleInPlace(r, b, t);
  return r;
}

}  // namespace tk

std::size_t std::hash<tk::TextStyle>::operator()(const tk::TextStyle& s) const noexcept {
  std::size_t h = 0;
  // Shifting the running hash into each step makes the order count, so the same value in two
  // different fields gives different steps.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // Unset mixes in 0 and a set value its hash plus 1, which tells an unset italic (0) from an
  // italic of false (1).
  auto opt = [&mix](const auto& o, auto f) { mix(o ? f(*o) + 1 : 0); };
  opt(s.fontFamily, [](const std::string& v) { return std::hash<std::string>()(v); });
  opt(s.fontSize, [](double v) { return std::hash<double>()(v); });
  opt(s.fontWeight, [](tk::FontWeight v) { return static_cast<std::size_t>(v); });
  opt(s.italic, [](bool v) { return static_cast<std::size_t>(v); });
  opt(s.color, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.backgroundColor, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.letterSpacing, [](double v) { return std::hash<double>()(v); });
  opt(s.decoration, [](tk::TextDecoration v) { return static_cast<std::size_t>(v.lines); });
  opt(s.decorationColor, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.decorationStyle, [](tk::TextDecorationStyle v) { return static_cast<std::size_t>(v); });
  opt(s.height, [](double v) { return std::hash<double>()(v); });
  opt(s.tabularFigures, [](bool v) { return static_cast<std::size_t>(v); });
  return h;
}
