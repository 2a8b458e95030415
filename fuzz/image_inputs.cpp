// Host image bytes through every decoder they can reach: the header reader,
// PNG, JPEG and GIF decoding (straight RGBA and the raster layout), the glyph
// tone scan of what decodes, and SVG parsing and rendering of the same bytes
// taken as text. Nothing may crash, hang or read out of bounds; bad input
// ends in FormatError (or ArgumentError for sizes).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>

#include "fuzz/fuzz_targets.h"
#include "kestrel/src/images/glyph_tone.h"
#include "kestrel/src/images/image_decode.h"

void fuzzImageDecoders(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    (void)kestrel::readImageInfo(bytes);
  } catch (const std::exception&) {
  }
  try {
    const kestrel::RgbaPixels pixels = kestrel::decodeRgba(bytes);
    (void)kestrel::GlyphTone::scan(pixels.rgba, false);
  } catch (const std::exception&) {
  }
  try {
    (void)kestrel::decodeImage(bytes);
  } catch (const std::exception&) {
  }
  try {
    const kestrel::SvgDocument svg =
        kestrel::SvgDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)svg.intrinsicSize();
    (void)svg.rasterise(32, 32);
  } catch (const std::exception&) {
  }
}

namespace kestrel::fuzz {

void imageBytes(Input input) { fuzzImageDecoders(input.data(), input.size()); }

}  // namespace kestrel::fuzz
