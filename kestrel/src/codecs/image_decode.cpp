/*
 * Turns PNG, JPEG and GIF bytes into pixels, and SVG text into a document that can be measured and
 * drawn. The leading bytes pick the format, and the header's size is checked before a decoder
 * runs. The PNG and JPEG decoders ask a callback for memory once they know the size, then write
 * rows there: straight RGBA for decodeRgba, Cairo's byte order directly into a surface for
 * decodeImage. GIF always goes through RGBA. Errors inside libpng and libjpeg return by long jump
 * and leave as tk::FormatError.
 */
#include "kestrel/src/codecs/image_decode.h"

// stdio first: jpeglib.h uses FILE and size_t without including them.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <gif_lib.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/foundation/errors.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {

namespace {

// Reads four bytes, highest first: 00 00 01 2C gives 300. There is no bounds check, so the caller
// must know that at + 3 is inside the span. The casts keep a top byte of 0x80 or more from
// shifting into the sign of an int.
uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Lowest byte first, as GIF stores sizes: 2C 01 gives 44 + 256 = 300. The caller checks the
// bounds.
uint32_t le16(std::span<const uint8_t> b, std::size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }

// ------------------------------------------------------------------ PNG

struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Does nothing while png is null and accepts a null info, so a start that fails half-way is
  // released too.
  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The read callback keeps at within data.size(); its subtraction for the bytes left would wrap
// otherwise.
struct SpanCursor {
  std::span<const uint8_t> data;
  std::size_t at = 0;
};

// Called by libpng in place of its own printing; the long jump ends the read.
[[noreturn]] void pngFailed(png_structp png, png_const_charp message) {
  // The text is copied into the string in decodePngInto because the message may sit in a stack
  // buffer of libpng that the jump discards.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "corrupt PNG";
  png_longjmp(png, 1);
}

// Without this handler libpng would print its warnings to stderr.
void pngWarned(png_structp, png_const_charp) {}

// Where decoded rows go: a base and a row stride for the image's size.
using RowTarget = std::function<std::pair<uint8_t*, std::size_t>(int width, int height)>;

// Premultiplies a decoded row of B, G, R, A bytes as libpng hands it over,
// while it is still in cache, in the encoded colour space as Cairo blends
// (libpng's own premultiplication is linear). Runs on each pass's rows of an
// interlaced image too, before they are spread into the image.
void premultiplyRow(png_structp, png_row_infop info, png_bytep row) {
  if (info->channels != 4 || info->bit_depth != 8) return;
  // Runs of pixels are first checked for being all opaque, a loop the
  // compiler vectorises, so that opaque rows cost next to nothing.
  constexpr png_uint_32 kRun = 64;
  for (png_uint_32 x = 0; x < info->width; x += kRun) {
    png_bytep run = row + std::size_t{x} * 4;
    const png_uint_32 n = std::min(kRun, info->width - x);
    // ANDs the words of the run together. Alpha is the top byte of a little-endian word, so that
    // byte stays 0xff only if every pixel of the run is opaque.
    uint32_t all = ~0u;
    for (png_uint_32 i = 0; i < n; ++i) {
      uint32_t word;
      std::memcpy(&word, run + std::size_t{i} * 4, 4);
      all &= word;
    }
    if ((all >> 24) == 0xff) continue;
    for (png_uint_32 i = 0; i < n; ++i, run += 4) {
      const uint32_t a = run[3];
      if (a == 255) continue;
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // At alpha 0 the result is 0.
      for (int c = 0; c < 3; ++c) run[c] = static_cast<uint8_t>((run[c] * a + 127) / 255);
    }
  }
}

// Decodes into straight RGBA, or with `cairo` into premultiplied words in
// Cairo's byte order.
void decodePngInto(std::span<const uint8_t> bytes, bool cairo, const RowTarget& target) {
  std::string error = "corrupt PNG";
  PngRead r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngFailed, pngWarned);
  if (!r.png) throw tk::StateError("libpng could not start");
  r.info = png_create_info_struct(r.png);
  if (!r.info) throw tk::StateError("libpng could not start");
  SpanCursor cursor{bytes};
  std::vector<png_bytep> rows;
  std::exception_ptr failure;
  // Everything with a destructor is made before the jump target.
  if (setjmp(png_jmpbuf(r.png))) {
    // Set only when the target callback threw; the caller then gets that exception and not a
    // FormatError about the file.
    if (failure) std::rethrow_exception(failure);
    throw tk::FormatError("PNG: " + error);
  }
  png_set_read_fn(r.png, &cursor, [](png_structp p, png_bytep to, png_size_t n) {
    auto* c = static_cast<SpanCursor*>(png_get_io_ptr(p));
    // Comparing with what is left, rather than adding n to at, cannot overflow. png_error does not
    // return, so the copy below stays inside the span.
    if (n > c->data.size() - c->at) png_error(p, "truncated data");
    std::memcpy(to, c->data.data() + c->at, n);
    c->at += n;
  });
  // With these limits libpng itself rejects an oversized header or chunk during png_read_info,
  // before the size check below is reached.
  png_set_user_limits(r.png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(r.png, 8u << 20);
  png_read_info(r.png, r.info);
  const png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
  // The product is formed in 64 bits, as 40000 x 40000 x 4 would already wrap in 32.
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || uint64_t{w} * h * 4 > kMaxDecodedBytes)
    png_error(r.png, "image too large");
  // These four bring any colour type to four 8-bit channels: palettes, low-depth greys and
  // transparent colours are expanded, 16-bit samples cut to 8, grey spread to RGB, and an alpha of
  // 0xff added where there is none. libpng applies them in its own fixed order, with the user
  // transform last, so premultiplyRow sees finished B, G, R, A rows.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
  if (cairo) {
    static_assert(std::endian::native == std::endian::little, "Cairo's ARGB32 words are read as B, G, R, A bytes");
    png_set_bgr(r.png);
    // Without an alpha channel or a transparent colour every pixel is opaque.
    const png_byte type = png_get_color_type(r.png, r.info);
    // Has to be asked before png_read_update_info, which rewrites the info with the transformed
    // type and would then report alpha for opaque files too.
    if ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS))
      png_set_read_user_transform_fn(r.png, premultiplyRow);
  }
  png_set_interlace_handling(r.png);
  // Fixes the transforms chosen above and recomputes the row size, so it comes after them and
  // before the check of the row bytes.
  png_read_update_info(r.png, r.info);
  // The row buffers hold w * 4 bytes of pixels; a longer row would be written past the end of its
  // own.
  if (png_get_rowbytes(r.png, r.info) != std::size_t{w} * 4) png_error(r.png, "unexpected row layout");
  std::pair<uint8_t*, std::size_t> base{nullptr, 0};
  try {
    base = target(static_cast<int>(w), static_cast<int>(h));
  } catch (...) {
    failure = std::current_exception();
    png_error(r.png, "no memory for the image");
  }
  rows.resize(h);
  // Rows are spaced by the target's stride, which may be wider than w * 4, as in a padded Cairo
  // surface.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = base.first + std::size_t{y} * base.second;
  png_read_image(r.png, rows.data());
}

// The pixel buffer is allocated in the callback, so a refused header costs no image memory.
RgbaPixels decodePng(std::span<const uint8_t> bytes) {
  RgbaPixels out;
  decodePngInto(bytes, false, [&out](int w, int h) {
    out.width = w;
    out.height = h;
    out.rgba.resize(std::size_t(w) * h * 4);
    return std::pair<uint8_t*, std::size_t>{out.rgba.data(), std::size_t(w) * 4};
  });
  return out;
}

// ------------------------------------------------------------------ JPEG

// A progressive file may hold any number of scans, each a pass over the
// whole image; real ones have about ten.
constexpr int kMaxJpegScans = 256;
// libjpeg's own buffers (a progressive image keeps all its coefficients).
constexpr long kMaxJpegMemory = 512l << 20;

// Keeps the jump target and the message next to info, where libjpeg's callbacks can find them. It
// cannot be copied because info points at errors and progress in the same object. The zeroed info
// lets the destructor run even if jpeg_create_decompress was never reached.
struct JpegRead {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = "corrupt JPEG";
  JpegRead() = default;
  JpegRead(const JpegRead&) = delete;
  JpegRead& operator=(const JpegRead&) = delete;
  ~JpegRead() { jpeg_destroy_decompress(&info); }
};

// Steps back from info to the JpegRead around it, so it is valid only for an info that is a member
// of one.
JpegRead& jpegReadOf(j_common_ptr info) {
  return *reinterpret_cast<JpegRead*>(reinterpret_cast<char*>(info) - offsetof(JpegRead, info));
}

// Called by libjpeg in place of its own exit; the long jump ends the read.
[[noreturn]] void jpegFailed(j_common_ptr info) {
  JpegRead& r = jpegReadOf(info);
  (*info->err->format_message)(info, r.message);
  std::longjmp(r.jump, 1);
}

// Ends the read with a message of our own, for input that libjpeg itself would accept.
[[noreturn]] void jpegRefused(j_common_ptr info, const char* why) {
  JpegRead& r = jpegReadOf(info);
  std::snprintf(r.message, sizeof r.message, "%s", why);
  std::longjmp(r.jump, 1);
}

// Warnings pass, except the one for data that ends before the image does:
// libjpeg would fill the rest with grey and show that as the picture.
void jpegMessage(j_common_ptr info, int level) {
  // Negative levels are warnings, the others trace messages. Replacing the default handler also
  // keeps libjpeg from printing.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegRefused(info, "truncated data");
}

// libjpeg calls this repeatedly as it works through the input. Scan 256 passes and scan 257 ends
// the read, which bounds the time a small file can take.
void jpegProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) jpegRefused(info, "too many scans");
}

// Sets up the read and reads the header; the caller has set the jump target.
void startJpeg(JpegRead& r, std::span<const uint8_t> bytes) {
  // The order matters. jpeg_std_error fills in defaults that the next lines override, and err must
  // be set before jpeg_create_decompress, which can already fail. That call clears the rest of
  // info, so the memory limit and the progress hook come after it.
  r.info.err = jpeg_std_error(&r.errors);
  r.errors.error_exit = jpegFailed;
  r.errors.emit_message = jpegMessage;
  jpeg_create_decompress(&r.info);
  r.info.mem->max_memory_to_use = kMaxJpegMemory;
  r.progress.progress_monitor = jpegProgress;
  r.info.progress = &r.progress;
  // libjpeg reads from the caller's bytes without copying them; they must outlive the read.
  jpeg_mem_src(&r.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&r.info, TRUE);
}

// Reads the header only. A JPEG's size sits behind segments of varying length, so libjpeg has to
// find it.
ImageInfo readJpegInfo(std::span<const uint8_t> bytes) {
  JpegRead r;
  if (setjmp(r.jump)) throw tk::FormatError(std::string("JPEG: ") + r.message);
  startJpeg(r, bytes);
  checkImageLimits(r.info.image_width, r.info.image_height);
  return {ImageFormat::jpeg, static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height)};
}

// Decodes into straight RGBA, or with `cairo` into Cairo's B, G, R, A bytes
// (a JPEG is opaque, so there is nothing to premultiply).
void decodeJpegInto(std::span<const uint8_t> bytes, bool cairo, const RowTarget& target) {
  static_assert(std::endian::native == std::endian::little, "Cairo's ARGB32 words are read as B, G, R, A bytes");
  JpegRead r;
  // Made before setjmp so that the throw after a jump still frees it.
  std::vector<uint8_t> cmyk;
  if (setjmp(r.jump)) throw tk::FormatError(std::string("JPEG: ") + r.message);
  startJpeg(r, bytes);
  checkImageLimits(r.info.image_width, r.info.image_height);
  // libjpeg turns CMYK into nothing else; the conversion below does.
  const bool fourInks = r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK;
  // Both four-ink spaces come out as CMYK for the loop below. For the others libjpeg writes the
  // final byte order, including an alpha of 0xff.
  r.info.out_color_space = fourInks ? JCS_CMYK : cairo ? JCS_EXT_BGRA : JCS_EXT_RGBA;
  jpeg_start_decompress(&r.info);
  const int w = static_cast<int>(r.info.output_width), h = static_cast<int>(r.info.output_height);
  // The ink line and the target's rows both assume four bytes a pixel.
  if (r.info.output_components != 4) throw tk::FormatError("JPEG: unexpected pixel layout");
  const std::pair<uint8_t*, std::size_t> base = target(w, h);
  if (fourInks) cmyk.resize(std::size_t(w) * 4);
  // Files written by Adobe's software store the inks inverted.
  const bool inverted = r.info.saw_Adobe_marker;
  const int red = cairo ? 2 : 0, blue = cairo ? 0 : 2;
  while (r.info.output_scanline < r.info.output_height) {
    // output_scanline is the next row to come and moves on with the read, so the address is taken
    // first.
    uint8_t* row = base.first + std::size_t{r.info.output_scanline} * base.second;
    // Inks go to a scratch line for conversion; other images are decoded straight into the target.
    JSAMPROW into = fourInks ? cmyk.data() : row;
    if (jpeg_read_scanlines(&r.info, &into, 1) != 1) throw tk::FormatError("JPEG: truncated data");
    if (!fourInks) continue;
    for (int x = 0; x < w; ++x) {
      const uint8_t* ink = cmyk.data() + std::size_t(x) * 4;
      // Gives the light an ink lets through, 255 for no ink. Each colour is then scaled by that of
      // black: a plain cyan of 55 and black of 127 give 200 and 128, and a red of (25600 + 127) /
      // 255 = 100. Inverted files store the 200 and 128 directly.
      const auto clear = [&](int i) { return unsigned{inverted ? ink[i] : uint8_t(255 - ink[i])}; };
      const unsigned k = clear(3);
      uint8_t* px = row + std::size_t(x) * 4;
      px[red] = static_cast<uint8_t>((clear(0) * k + 127) / 255);
      px[1] = static_cast<uint8_t>((clear(1) * k + 127) / 255);
      px[blue] = static_cast<uint8_t>((clear(2) * k + 127) / 255);
      px[3] = 0xff;
    }
  }
  // The end marker is not waited for: every row is there.
}

RgbaPixels decodeJpeg(std::span<const uint8_t> bytes) {
  RgbaPixels out;
  decodeJpegInto(bytes, false, [&out](int w, int h) {
    out.width = w;
    out.height = h;
    out.rgba.resize(std::size_t(w) * h * 4);
    return std::pair<uint8_t*, std::size_t>{out.rgba.data(), std::size_t(w) * 4};
  });
  return out;
}

// ------------------------------------------------------------------ GIF

struct GifCursor {
  std::span<const uint8_t> data;
  std::size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* to, int n) {
  auto* c = static_cast<GifCursor*>(gif->UserData);
  // At the end of the data fewer bytes than asked are returned, which giflib takes as a read
  // error.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), c->data.size() - c->at);
  std::memcpy(to, c->data.data() + c->at, take);
  c->at += take;
  return static_cast<int>(take);
}

// Lets the handle close the file on each throw in decodeGif; unique_ptr does not call it for a
// null handle.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void gifFailed(int code) {
  // GifErrorString returns null for a code it does not know.
  const char* text = GifErrorString(code);
  throw tk::FormatError(std::string("GIF: ") + (text ? text : "corrupt GIF"));
}

// Decodes the first image only, placed on a canvas of the logical screen's size. Records are read
// in file order until that image is found; later frames are not looked at.
RgbaPixels decodeGif(std::span<const uint8_t> bytes) {
  GifCursor cursor{bytes};
  int error = 0;
  GifHandle gif(DGifOpen(&cursor, gifRead, &error));
  if (!gif) gifFailed(error);
  const int width = gif->SWidth, height = gif->SHeight;
  checkImageLimits(width, height);
  // Zero filled, so whatever the image does not cover stays fully transparent.
  RgbaPixels out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4, 0)};
  // No pixel index is negative, so -1 means that no colour is transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) gifFailed(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) throw tk::FormatError("GIF: no image in the file");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) gifFailed(gif->Error);
      // ext[0] is the block's length, the low bit of ext[1] says whether a transparent colour is
      // given, and ext[4] is its index. The value applies to the image that follows.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be read up to the null, or the next record would be looked
      // for in the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) gifFailed(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) gifFailed(gif->Error);
    const GifImageDesc& desc = gif->Image;
    // The image has its own size, apart from the screen's. This also rejects an empty one before
    // the line buffer is sized from it.
    checkImageLimits(desc.Width, desc.Height);
    // The image's own colour table takes precedence over the shared one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) throw tk::FormatError("GIF: no colour table");
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    // Copies the line to its place on the canvas, clipping what lies outside. Transparent pixels
    // and indices beyond the colour table leave the canvas as it was.
    auto put = [&](int row) {
      const int y = desc.Top + row;
      if (y < 0 || y >= height) return;
      for (int i = 0; i < desc.Width; ++i) {
        const int x = desc.Left + i;
        const int index = line[static_cast<std::size_t>(i)];
        if (x < 0 || x >= width || index == transparent || index >= map->ColorCount) continue;
        uint8_t* px = out.rgba.data() + (std::size_t(y) * width + x) * 4;
        px[0] = map->Colors[index].Red;
        px[1] = map->Colors[index].Green;
        px[2] = map->Colors[index].Blue;
        px[3] = 0xff;
      }
    };
    // Lines can only be read in sequence, so even one that put will clip has to be decoded.
    auto readRow = [&](int row) {
      if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) gifFailed(gif->Error);
      put(row);
    };
    if (desc.Interlace) {
      // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4, then
      // 2, 6, then 1, 3, 5, 7, 9.
      static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < desc.Height; row += step[pass]) readRow(row);
    } else {
      for (int row = 0; row < desc.Height; ++row) readRow(row);
    }
    return out;
  }
}

// ------------------------------------------------------------------ SVG

struct GErrorOwner {
  GError* error = nullptr;
  ~GErrorOwner() {
    if (error) g_error_free(error);
  }
  // The fallback covers a failed call that set no error.
  std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

}  // namespace

// Takes 64-bit values so that a PNG header's unsigned 32-bit size arrives unchanged rather than
// negative. Empty sizes are refused first, which makes the casts to unsigned valid, and the sides
// are tested before their product is formed.
void checkImageLimits(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    throw tk::FormatError("image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
  if (width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxDecodedBytes)
    throw tk::FormatError("image size " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the limits");
}

ImageFormat sniffImageFormat(std::span<const uint8_t> b) {
  // Fewer than 8 bytes count as unknown, so the indexing below needs no further checks.
  if (b.size() < 8) return ImageFormat::unknown;
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return ImageFormat::png;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::jpeg;
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return ImageFormat::gif;
  return ImageFormat::unknown;
}

// Finds format and size without decoding pixels and throws if either is unusable. PNG and GIF keep
// the size at fixed offsets.
ImageInfo readImageInfo(std::span<const uint8_t> bytes) {
  switch (sniffImageFormat(bytes)) {
    case ImageFormat::png: {
      // Signature, IHDR length and type, then width and height.
      if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        throw tk::FormatError("PNG: no image header");
      const uint32_t w = be32(bytes, 16), h = be32(bytes, 20);
      checkImageLimits(w, h);
      return {ImageFormat::png, static_cast<int>(w), static_cast<int>(h)};
    }
    case ImageFormat::jpeg: return readJpegInfo(bytes);
    case ImageFormat::gif: {
      if (bytes.size() < 10) throw tk::FormatError("GIF: no screen descriptor");
      // The signature and version take 6 bytes; width and height follow as two bytes each.
      const uint32_t w = le16(bytes, 6), h = le16(bytes, 8);
      checkImageLimits(w, h);
      return {ImageFormat::gif, static_cast<int>(w), static_cast<int>(h)};
    }
    case ImageFormat::unknown: break;
  }
  throw tk::FormatError("unknown image format");
}

RgbaPixels decodeRgba(std::span<const uint8_t> bytes) {
  switch (readImageInfo(bytes).format) {
    case ImageFormat::png: return decodePng(bytes);
    case ImageFormat::jpeg: return decodeJpeg(bytes);
    case ImageFormat::gif:
    case ImageFormat::unknown: break;
  }
  // Only GIF gets here, since readImageInfo throws for an unknown format.
  return decodeGif(bytes);
}

tk::Image decodeImage(std::span<const uint8_t> bytes) {
  const ImageFormat format = readImageInfo(bytes).format;
  if (format == ImageFormat::png || format == ImageFormat::jpeg) {
    // Declared outside the callback, which creates it once the size is known, so that it outlives
    // the decoding.
    tk::Surface surface;
    (format == ImageFormat::png ? decodePngInto : decodeJpegInto)(bytes, true, [&surface](int w, int h) {
      surface = tk::Surface::make(w, h);
      // Cairo wants a flush before its pixels are written directly and markDirty afterwards, or it
      // may work from stale contents.
      surface.flush();
      return std::pair<uint8_t*, std::size_t>{surface.data(), static_cast<std::size_t>(surface.stride())};
    });
    surface.markDirty();
    return tk::Image::wrap(surface);
  }
  const RgbaPixels pixels = decodeRgba(bytes);
  return tk::Image::fromRgba(pixels.width, pixels.height, pixels.rgba);
}

std::vector<uint8_t> encodePngBytes(const RgbaPixels& pixels) {
  return tk::encodePng(pixels.width, pixels.height, pixels.rgba);
}

std::vector<uint8_t> encodePngBytes(const tk::Image& image) {
  return tk::encodePng(image.width(), image.height(), image.toRgba());
}

SvgDocument::~SvgDocument() {
  if (handle_) g_object_unref(handle_);
}

// The source is left with a null handle, which the destructor, intrinsicSize and render all
// accept.
SvgDocument::SvgDocument(SvgDocument&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SvgDocument& SvgDocument::operator=(SvgDocument&& other) noexcept {
  // Without this test a self-move would release the handle and then keep using it.
  if (this != &other) {
    if (handle_) g_object_unref(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SvgDocument SvgDocument::parse(std::string_view text) {
  if (text.empty()) throw tk::FormatError("SVG: empty document");
  if (text.size() > kMaxSvgBytes)
    throw tk::FormatError("SVG: document larger than " + std::to_string(kMaxSvgBytes) + " bytes");
  GErrorOwner error;
  // No base file: librsvg then resolves no external reference at all.
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error.error);
  if (!handle) throw tk::FormatError("SVG: " + error.text());
  // From here doc owns the handle and releases it on any exit.
  SvgDocument doc(handle);
  // At 96 dots per inch a width of 1in becomes 96 pixels; set before any size is asked for.
  rsvg_handle_set_dpi(handle, 96);
  return doc;
}

// Prefers the document's own width and height, then the size of its viewBox: a width of 100% with
// a viewBox of 0 0 24 24 gives 24 x 24. Returns nothing if neither gives a positive size.
std::optional<tk::Size> SvgDocument::intrinsicSize() const {
  if (!handle_) return std::nullopt;
  double w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle_, &w, &h) && w > 0 && h > 0) return tk::Size{w, h};
  gboolean hasViewBox = false;
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle_, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) return tk::Size{viewBox.width, viewBox.height};
  return std::nullopt;
}

void SvgDocument::render(cairo_t* cr, const tk::Rect& viewport) const {
  if (!handle_ || viewport.width() <= 0 || viewport.height() <= 0) return;
  const RsvgRectangle rect{viewport.left, viewport.top, viewport.width(), viewport.height()};
  // Collects the error only so that it is freed; the caller is not told.
  GErrorOwner error;
  // A document that fails half-way keeps what it drew; nothing more to do.
  rsvg_handle_render_document(handle_, cr, &rect, &error.error);
}

tk::Image SvgDocument::rasterise(int width, int height) const {
  checkImageLimits(width, height);
  tk::Surface surface = tk::Surface::make(width, height);
  {
    tk::ContextHandle cr = tk::ContextHandle::adopt(cairo_create(surface.raw()));
    render(cr.get(), tk::Rect::fromLTWH(0, 0, width, height));
  }
  surface.flush();
  return tk::Image::wrap(surface);
}

}  // namespace kestrel
