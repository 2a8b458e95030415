// Monochrome glyphs and their tint.
// - GlyphTone: the darkest and lightest grey of an icon whose every visible
//   pixel (raster icons up to 64 x 64) or paint colour (SVG) is a grey;
//   none for an icon that keeps its colours. From the tone come an ink mask
//   (a colour matrix) and an ink stencil (PNG bytes) that recolour the glyph
//   without losing its shading.
// - SvgTint: an SVG text recoloured by replacing every paint colour with the
//   tint, each keeping its own opacity; none for documents whose look does
//   not come from paint colours alone (images, masks, filters, patterns).
// Verdicts, stencils and prepared texts are cached by content, bounded, and
// never mistake one content for another.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/images/bounded_cache.h"
#include "toolkit/foundation/future.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/color_filter.h"

namespace kestrel {

struct GlyphTone {
  int darkest = 255;
  int lightest = 0;
  bool operator==(const GlyphTone&) const = default;

  // "bin-" + length + "-" + a 30-bit hash of the bytes: a short name of the
  // content for logs and keys that also carry the content itself.
  static std::string contentKey(std::span<const std::uint8_t> bytes);
  // RGBA pixels, premultiplied or straight.
  static std::optional<GlyphTone> scan(std::span<const std::uint8_t> rgba, bool premultiplied);
  // PNG or GIF bytes of at most 64 x 64 pixels (the header is read first).
  static std::optional<GlyphTone> ofEncoded(const SharedBytes& bytes);
  static std::optional<GlyphTone> ofSvg(std::string_view svg);

  // The darkest ink, opaque, has a contrast of at least 3 on the ground.
  bool readsOn(tk::Color ground) const;
  static bool colorReadsOn(tk::Color color, tk::Color ground);
  // Darkest ink opaque black, lightest transparent; only for a range over 63.
  std::optional<tk::ColorFilter> inkMask() const;
  // The encoded glyph as a PNG stencil in black whose alpha keeps the
  // shading; only for a range over 63 and bytes that decode.
  std::optional<std::vector<std::uint8_t>> inkStencil(const SharedBytes& bytes) const;

  static constexpr int kMaxScanSide = 64;
};

// WCAG contrast ratio of two opaque colours.
double contrastRatio(tk::Color a, tk::Color b);

class SvgTint {
 public:
  // The text ready for substitution (a root fill added when it has none),
  // or none when substitution cannot tint it.
  static std::optional<std::string> source(std::string_view svg);
  // The text with every paint colour replaced by the tint, keeping each
  // colour's opacity; none for a tint that is not opaque or a text that
  // cannot be tinted this way.
  static std::optional<std::string> tinted(std::string_view svg, tk::Color tint);
};

class SvgDocument;

// Parsed SVG pictures for GC image shapes, by text and tint; emptied when
// the system fonts change (text in SVGs is laid out with them).
class SvgPictures {
 public:
  static constexpr std::size_t kPictures = 255;
  struct Loaded {
    std::shared_ptr<const SvgDocument> picture;
    // A tint came but substitution could not apply it: the caller recolours
    // the drawing through a source-in filter of the tint.
    bool needsFilter = false;
  };
  // Fails (FormatError) for a text that does not parse; failures are not kept.
  static tk::Future<Loaded> load(std::string_view svg, std::optional<tk::Color> tint);
};

// The icon ground (what monochrome icons are judged against) and whether an
// SVG glyph must be tinted to read on it.
tk::Color iconGround();
bool svgNeedsTint(std::string_view svg);

}  // namespace kestrel
