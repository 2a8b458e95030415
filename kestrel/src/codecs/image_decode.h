// Decoding of the host's image bytes with the system libraries: PNG
// (libpng), JPEG (libjpeg-turbo), GIF (giflib, first frame) and SVG (librsvg
// onto Cairo).
//
//   const ImageInfo info = readImageInfo(bytes);   // header only
//   tk::Image raster = decodeImage(bytes);         // or FormatError
//   SvgDocument svg = SvgDocument::parse(text);     // or FormatError
//
// Host bytes are untrusted: a header that claims more than kMaxImageSide
// pixels on a side or more than kMaxDecodedBytes of pixels is refused before
// anything is decoded, a JPEG that is cut short is refused rather than shown
// half grey, and an SVG is parsed without a base location, so that
// librsvg loads no file or network resource it names (only data: URLs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/painting/cairo_handle.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"

typedef struct _RsvgHandle RsvgHandle;

namespace kestrel {

inline constexpr int kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxDecodedBytes = 256ull << 20;
inline constexpr std::size_t kMaxSvgBytes = 8u << 20;

enum class ImageFormat { png, jpeg, gif, unknown };

struct ImageInfo {
  ImageFormat format = ImageFormat::unknown;
  int width = 0;
  int height = 0;
};

// Straight (not premultiplied) RGBA rows.
struct RgbaPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// PNG: 0x89 "PNG"; JPEG: FF D8 FF; GIF: "GIF"; all need at least 8 bytes.
ImageFormat sniffImageFormat(std::span<const std::uint8_t> bytes);
// The size from the header; FormatError for unknown, truncated or
// oversized images.
ImageInfo readImageInfo(std::span<const std::uint8_t> bytes);
// The first frame as straight RGBA; FormatError on bad or oversized input.
RgbaPixels decodeRgba(std::span<const std::uint8_t> bytes);
tk::Image decodeImage(std::span<const std::uint8_t> bytes);
// Throws ArgumentError when the sizes do not match.
std::vector<std::uint8_t> encodePngBytes(const RgbaPixels& pixels);
std::vector<std::uint8_t> encodePngBytes(const tk::Image& image);

// A parsed SVG document.
class SvgDocument {
 public:
  SvgDocument() = default;
  ~SvgDocument();
  SvgDocument(SvgDocument&& other) noexcept;
  SvgDocument& operator=(SvgDocument&& other) noexcept;

  // FormatError for text that is not SVG, is too large or fails to parse.
  static SvgDocument parse(std::string_view text);

  explicit operator bool() const { return handle_ != nullptr; }
  // The document's own size in pixels, when it declares one (else its view
  // box's size, else none).
  std::optional<tk::Size> intrinsicSize() const;
  // Draws the document fitted into the viewport (aspect kept, centred).
  void render(cairo_t* cr, const tk::Rect& viewport) const;
  // A width x height raster with the document fitted inside; FormatError for
  // sizes outside the limits.
  tk::Image rasterise(int width, int height) const;

 private:
  explicit SvgDocument(RsvgHandle* handle) : handle_(handle) {}
  RsvgHandle* handle_ = nullptr;
};

// Throws FormatError unless width x height keeps within the limits.
void checkImageLimits(std::int64_t width, std::int64_t height);

}  // namespace kestrel
