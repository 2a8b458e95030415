/*
 * Decides whether an icon is drawn in greys only, and recolours those that are. Raster icons are
 * decoded and scanned pixel by pixel, while SVG texts are searched for paint values with one
 * shared pattern, which the tinting also uses to find what to replace. SvgPictures::load ties
 * tinting to parsing and tells its caller when a filter has to do the recolouring instead. Results
 * live in per-engine caches keyed by content, and apart from parsed pictures a negative answer is
 * remembered as well.
 */
#include "kestrel/src/images/glyph_tone.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

constexpr std::size_t kVerdicts = 512;
constexpr std::size_t kVerdictBytes = 32u << 20;  // the keys hold the content
constexpr std::size_t kStencilBytes = 8u << 20;
constexpr std::size_t kSvgSources = 511;

// The optional values separate two cases: find() gives null for a content not seen yet, while a
// hit that holds none means the content was examined and refused, so the work is not repeated.
struct ToneCaches {
  BoundedCache<ContentKey, std::optional<GlyphTone>, ContentKeyHash> encoded{"glyphTone.encoded", kVerdicts,
                                                                             kVerdictBytes};
  BoundedCache<ContentKey, std::optional<GlyphTone>, ContentKeyHash> svg{"glyphTone.svg", kVerdicts, kVerdictBytes};
  BoundedCache<ContentKey, std::optional<std::vector<uint8_t>>, ContentKeyHash> stencils{"glyphTone.stencils",
                                                                                         kVerdicts, kStencilBytes};
  BoundedCache<ContentKey, std::optional<std::string>, ContentKeyHash> sources{"svgTint.sources", kSvgSources,
                                                                               kVerdictBytes};
  BoundedCache<ContentKey, std::shared_ptr<const SvgDocument>, ContentKeyHash> pictures{
      "svgPictures", SvgPictures::kPictures, kVerdictBytes};
  bool picturesListening = false;
};

ToneCaches& caches() { return tk::EngineContext::current().get<ToneCaches>(); }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

const std::regex& paintPattern() {
  // Matches both the attribute form fill="red" and the CSS form fill: red, with the value in group
  // 1 up to a quote, a semicolon or a closing bracket. Names such as stroke-width or fill-opacity
  // do not match, since an equals sign or a colon must follow the property name.
  static const std::regex pattern(R"((?:fill|stroke|stop-color)\s*(?:=\s*["']|:\s*)([^"';>]+))", std::regex::icase);
  return pattern;
}

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The hex digits of "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", expanded to
// six or eight.
std::optional<std::string> expandHex(std::string_view value) {
  // The first character is dropped unchecked, so callers must pass a value that starts with "#".
  // For example "#1a2f" becomes "11aa22ff".
  std::string digits(value.substr(1));
  if (digits.size() == 3 || digits.size() == 4) {
    std::string doubled;
    for (const char c : digits) doubled += {c, c};
    digits = doubled;
  }
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  for (const char c : digits)
    if (!hexDigit(c)) return std::nullopt;
  return digits;
}

// Both digits are dereferenced without a test, so the text must have come through expandHex, which
// refuses anything that is not hex.
int hexByte(std::string_view digits, std::size_t at) { return *hexDigit(digits[at]) * 16 + *hexDigit(digits[at + 1]); }

// Expects a trimmed, lower-case value. Other colour names, rgb() and url() give none, which makes
// the whole icon count as coloured. An alpha pair is ignored.
std::optional<int> svgGrey(const std::string& value) {
  if (value == "black" || value == "currentcolor") return 0;
  if (value == "white") return 255;
  if (value.empty() || value[0] != '#') return std::nullopt;
  const auto digits = expandHex(value);
  if (!digits) return std::nullopt;
  const int r = hexByte(*digits, 0), g = hexByte(*digits, 2), b = hexByte(*digits, 4);
  // A spread of up to 4 still passes as grey: #808284 gives 128, its red channel, while #808285 is
  // refused.
  if (std::max({r, g, b}) - std::min({r, g, b}) > 4) return std::nullopt;
  return r;
}

double linear(uint32_t channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(tk::Color c) {
  return 0.2126 * linear(tk::colorRed(c)) + 0.7152 * linear(tk::colorGreen(c)) + 0.0722 * linear(tk::colorBlue(c));
}

std::string hexColor(tk::Color c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (const uint32_t v : {tk::colorRed(c), tk::colorGreen(c), tk::colorBlue(c)}) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

// Returns an empty string when replacing paint values cannot tint the document; source() turns
// that into none.
std::string prepare(std::string_view svg) {
  for (const char* blocked :
       {"<image", "<mask", "mask=", "mask:", "<filter", "filter=", "filter:", "<pattern", "blend-mode"}) {
    if (svg.find(blocked) != std::string_view::npos) return {};
  }
  static const std::regex rootTag(R"(<svg[\s>])");
  std::match_results<std::string_view::const_iterator> root;
  if (!std::regex_search(svg.begin(), svg.end(), root, rootTag)) return {};
  const std::size_t start = static_cast<std::size_t>(root.position(0));
  const std::size_t close = svg.find('>', start);
  if (close == std::string_view::npos) return {};
  static const std::regex rootFill(R"([\s;"]fill\s*[=:])");
  const std::string_view tag = svg.substr(start, close - start + 1);
  // A fill on the root, as an attribute or inside its style, already gives tinted() something to
  // replace, so the text stays as it is.
  if (std::regex_search(tag.begin(), tag.end(), rootFill)) return std::string(svg);
  std::string out(svg);
  // Shapes without a fill are painted black by default, which leaves no value in the text to
  // replace. The explicit root fill, inherited by such shapes, supplies one. The offset 4 is the
  // length of "<svg", so <svg width="8"> becomes <svg fill="#000000" width="8">.
  out.insert(start + 4, " fill=\"#000000\"");
  return out;
}

}  // namespace

std::uint64_t contentHash64(std::span<const std::uint8_t> bytes) {
  // std::hash promises equal results only within one run of the program, so the value must not be
  // stored or compared across runs.
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string GlyphTone::contentKey(std::span<const std::uint8_t> bytes) {
  uint32_t h = 0;
  // Whole groups of four bytes are hashed as little-endian words, and the one to three bytes left
  // over are then added singly. The bytes 1 and 2 give h = 1, then 1 * 31 + 2 = 33, hence
  // "bin-2-33".
  const std::size_t words = bytes.size() / 4 * 4;
  std::size_t i = 0;
  for (; i < words; i += 4) {
    const uint32_t v =
        bytes[i] | (uint32_t{bytes[i + 1]} << 8) | (uint32_t{bytes[i + 2]} << 16) | (uint32_t{bytes[i + 3]} << 24);
    h = static_cast<uint32_t>((uint64_t{h} * 31 + v) & 0x3FFFFFFF);
  }
  for (; i < bytes.size(); ++i) h = static_cast<uint32_t>((uint64_t{h} * 31 + bytes[i]) & 0x3FFFFFFF);
  return "bin-" + std::to_string(bytes.size()) + "-" + std::to_string(h);
}

std::optional<GlyphTone> GlyphTone::scan(std::span<const std::uint8_t> rgba, bool premultiplied) {
  GlyphTone tone;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    // Fully transparent pixels have no visible colour and must not affect the verdict. If no pixel
    // is visible, the tone keeps its initial 255 and 0, a negative range that inkMask and
    // inkStencil refuse.
    if (a == 0) continue;
    int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    // Straight colours are premultiplied first, so the grey test weighs a colour cast by how
    // visible it is: a faint pixel may differ more between its channels than an opaque one.
    if (!premultiplied) {
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    if (std::max({r, g, b}) - std::min({r, g, b}) > 4) return std::nullopt;
    // Undoes the premultiplication to get the ink's own level. A straight 200 at alpha 128 becomes
    // 100 and comes back as 199, because integer division rounds down.
    const int level = std::min(255, r * 255 / a);
    tone.darkest = std::min(tone.darkest, level);
    tone.lightest = std::max(tone.lightest, level);
  }
  return tone;
}

std::optional<GlyphTone> GlyphTone::ofEncoded(const SharedBytes& bytes) {
  if (!bytes) return std::nullopt;
  const ContentKey key("64/4", bytes);
  auto& cache = caches().encoded;
  if (const auto* hit = cache.find(key)) return *hit;
  std::optional<GlyphTone> tone;
  try {
    if (sniffImageFormat(*bytes) != ImageFormat::unknown) {
      const ImageInfo info = readImageInfo(*bytes);
      // The size comes from the header, so a larger image is refused before its pixels are
      // decoded.
      if (info.width <= kMaxScanSide && info.height <= kMaxScanSide) {
        const RgbaPixels pixels = decodeRgba(*bytes);
        tone = scan(pixels.rgba, false);
      }
    }
  } catch (const std::exception&) {
    // Undecodable bytes get the same verdict as a coloured icon, and it is cached below like any
    // other.
    tone.reset();
  }
  cache.put(key, tone, key.contentBytes());
  return tone;
}

std::optional<GlyphTone> GlyphTone::ofSvg(std::string_view svg) {
  const ContentKey key = ContentKey::ofText("4", svg);
  auto& cache = caches().svg;
  if (const auto* hit = cache.find(key)) return *hit;
  // This value stands when the text names no visible paint, since such shapes are drawn in the
  // default black.
  std::optional<GlyphTone> tone = GlyphTone{0, 0};
  bool any = false;
  int darkest = 255, lightest = 0;
  for (auto it = std::regex_iterator<std::string_view::const_iterator>(svg.begin(), svg.end(), paintPattern());
       it != std::regex_iterator<std::string_view::const_iterator>(); ++it) {
    const std::string value =
        lower(trim(std::string_view(&*(*it)[1].first, static_cast<std::size_t>((*it)[1].length()))));
    if (value == "none" || value == "transparent") continue;
    const auto grey = svgGrey(value);
    // One paint that is not a grey settles the verdict for the whole icon, so the search stops.
    if (!grey) {
      tone.reset();
      break;
    }
    any = true;
    darkest = std::min(darkest, *grey);
    lightest = std::max(lightest, *grey);
  }
  if (tone && any) tone = GlyphTone{darkest, lightest};
  cache.put(key, tone, key.contentBytes());
  return tone;
}

double contrastRatio(tk::Color a, tk::Color b) {
  const double la = luminance(a), lb = luminance(b);
  // The order of the arguments does not matter. Black against white gives (1 + 0.05) / (0 + 0.05)
  // = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool GlyphTone::colorReadsOn(tk::Color color, tk::Color ground) {
  return contrastRatio(tk::colorWithAlpha(color, 0xff), ground) >= 3.0;
}

bool GlyphTone::readsOn(tk::Color ground) const {
  const auto d = static_cast<uint32_t>(darkest);
  return colorReadsOn(tk::colorFromARGB(0xff, d, d, d), ground);
}

std::optional<tk::ColorFilter> GlyphTone::inkMask() const {
  // A difference of 63 is refused and 64 accepted. The test also keeps the division below from
  // meeting a zero range.
  if (lightest - darkest <= 63) return std::nullopt;
  const double k = 255.0 / (lightest - darkest);
  // The colour rows are zero, so the output is black, and alpha is k * (lightest - red). For a
  // tone of 55 to 155, k is 2.55: red 55 gives alpha 255 and red 155 gives 0.
  return tk::ColorFilter::matrix({0,  0, 0, 0, 0,  //
                                  0,  0, 0, 0, 0,  //
                                  0,  0, 0, 0, 0,  //
                                  -k, 0, 0, 0, k * lightest});
}

std::optional<std::vector<std::uint8_t>> GlyphTone::inkStencil(const SharedBytes& bytes) const {
  if (!bytes || lightest - darkest <= 63) return std::nullopt;
  // The key holds the bytes but not the tone, so this must be called on the tone of these same
  // bytes; another tone would receive the stencil cached for the first.
  const ContentKey key("stencil", bytes);
  auto& cache = caches().stencils;
  if (const auto* hit = cache.find(key)) return *hit;
  std::optional<std::vector<uint8_t>> stencil;
  try {
    RgbaPixels pixels = decodeRgba(*bytes);
    const double k = 255.0 / (lightest - darkest);
    for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
      // The clamp is needed because the tone leaves out transparent pixels and is rounded, so a
      // red value can lie outside its range.
      const int b = std::clamp(static_cast<int>(std::lround(k * (lightest - pixels.rgba[i]))), 0, 255);
      pixels.rgba[i] = pixels.rgba[i + 1] = pixels.rgba[i + 2] = 0;
      // Multiplying by the pixel's own alpha keeps soft edges. With a tone of 0 to 255, red 55
      // gives 200, and at alpha 128 the stencil gets 200 * 128 / 255 = 100.
      pixels.rgba[i + 3] = static_cast<uint8_t>(b * pixels.rgba[i + 3] / 255);
    }
    stencil = encodePngBytes(pixels);
  } catch (const std::exception&) {
    stencil.reset();
  }
  cache.put(key, stencil, key.contentBytes() + (stencil ? stencil->size() : 0));
  return stencil;
}

std::optional<std::string> SvgTint::source(std::string_view svg) {
  const ContentKey key = ContentKey::ofText("source", svg);
  auto& cache = caches().sources;
  if (const auto* hit = cache.find(key)) return *hit;
  std::string prepared = prepare(svg);
  std::optional<std::string> result;
  if (!prepared.empty()) result = std::move(prepared);
  cache.put(key, result, key.contentBytes() * 2);
  return result;
}

std::optional<std::string> SvgTint::tinted(std::string_view svg, tk::Color tint) {
  if (tk::colorAlpha(tint) != 0xff) return std::nullopt;
  const auto prepared = source(svg);
  if (!prepared) return std::nullopt;
  // Every paint colour becomes the tint; an alpha pair in a hex colour stays.
  const std::string colour = hexColor(tint);
  std::string out;
  // Marks the end of the text already handled. A skipped value does not move it, so that value is
  // copied unchanged with the next stretch or with the tail.
  std::size_t copied = 0;
  const std::string& text = *prepared;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), paintPattern()); it != std::sregex_iterator(); ++it) {
    const auto& value = (*it)[1];
    const std::size_t at = static_cast<std::size_t>(value.first - text.begin());
    const std::string_view raw = trim(std::string_view(&*value.first, static_cast<std::size_t>(value.length())));
    const std::string low = lower(raw);
    // A url() reference stays because it points to a paint defined elsewhere, such as a gradient,
    // whose stop-color values this loop replaces.
    if (low == "none" || low == "transparent" || low.rfind("url(", 0) == 0) continue;
    std::string replacement = colour;
    if (!low.empty() && low[0] == '#') {
      // Short forms count too: with an opaque red tint, "#0008" expands to "00000088" and becomes
      // "#ff000088".
      if (const auto digits = expandHex(low); digits && digits->size() == 8) replacement += digits->substr(6);
    }
    out.append(text, copied, at - copied);
    out += replacement;
    copied = at + static_cast<std::size_t>(value.length());
  }
  out.append(text, copied, std::string::npos);
  return out;
}

tk::Future<SvgPictures::Loaded> SvgPictures::load(std::string_view svg, std::optional<tk::Color> tint) {
  ToneCaches& c = caches();
  // If no engine fonts are available yet, the next load tries again. Only the pictures are
  // cleared, as the other caches do not depend on fonts.
  if (!c.picturesListening) c.picturesListening = FontUtils::listenToSystemFonts([&c] { c.pictures.clear(); });
  const std::optional<std::string> tinted = tint ? SvgTint::tinted(svg, *tint) : std::nullopt;
  const bool needsFilter = tint && !tinted;
  const std::string_view text = tinted ? std::string_view(*tinted) : svg;
  // The key is built from the text after tinting, so each tint gets its own picture. When
  // substitution fails, the untinted picture is shared and needsFilter alone tells the requests
  // apart.
  const ContentKey key = ContentKey::ofText(tinted ? "tinted" : "plain", text);
  if (const auto* hit = c.pictures.find(key)) return tk::Future<Loaded>::value(Loaded{*hit, needsFilter});
  try {
    auto picture = std::make_shared<const SvgDocument>(SvgDocument::parse(text));
    c.pictures.put(key, picture, key.contentBytes() * 4);
    return tk::Future<Loaded>::value(Loaded{picture, needsFilter});
  } catch (...) {
    // Parsing happens within this call, and its exception is handed on through the future instead
    // of being thrown at the caller.
    return tk::Future<Loaded>::failed(std::current_exception());
  }
}

tk::Color iconGround() { return ThemeCore::instance().darkModeActive ? 0xFF1E1E1E : 0xFFF2F2F2; }

bool svgNeedsTint(std::string_view svg) {
  const auto tone = GlyphTone::ofSvg(svg);
  // An icon without a tone keeps its colours and is never tinted. A black glyph has a contrast of
  // about 1.3 on the dark ground and needs a tint; on the light ground it does not.
  return tone && !tone->readsOn(iconGround());
}

}  // namespace kestrel
