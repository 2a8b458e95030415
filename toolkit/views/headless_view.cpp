/*
 * Reads a view's surface back as pixels or PNG, converts between RGBA bytes and PNG through
 * libpng, and feeds pointer events to the dispatcher. The PNG functions work in memory through
 * callbacks, and turn libpng's error jumps into exceptions. Small owner structs free libpng's
 * state however the function ends.
 */
#include "toolkit/views/headless_view.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>

#include "toolkit/foundation/errors.h"
#include "toolkit/gestures/pointer_dispatcher.h"

namespace tk {

std::vector<std::uint8_t> HeadlessView::readRgba() const { return Image::wrap(surface()).toRgba(); }

Color HeadlessView::pixel(int x, int y) const { return Image::wrap(surface()).pixelColor(x, y); }

std::vector<std::uint8_t> HeadlessView::readPng() const {
  return encodePng(surface().width(), surface().height(), readRgba());
}

namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // libpng accepts null here, so this also works when creating either struct failed.
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct ReadCursor {
  // Borrowed from decodePng's caller; at counts the bytes already handed out and never exceeds the
  // size.
  const std::vector<std::uint8_t>* data;
  std::size_t at = 0;
};

}  // namespace

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  // The signs are tested first because a negative value would become huge in the cast. The cast
  // widens the product: 2 by 3 pixels need 24 bytes.
  if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * height * 4 != rgba.size()) {
    throw ArgumentError("RGBA data does not match the image size");
  }
  std::vector<std::uint8_t> out;
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (w.png == nullptr) throw StateError("libpng could not start");
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) throw StateError("libpng could not start");
  // libpng reports errors by jumping to this point, where setjmp returns non-zero. It must come
  // before the calls that can fail, since the jump needs a filled buffer.
  if (setjmp(png_jmpbuf(w.png))) throw StateError("PNG encoding failed");
  png_set_write_fn(
      w.png, &out,
      [](png_structp p, png_bytep bytes, png_size_t n) {
        // The io pointer is the &out given above; libpng calls this repeatedly with consecutive
        // pieces, so appending builds the file in order.
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), bytes, bytes + n);
      },
      nullptr);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  for (int y = 0; y < height; ++y) {
    png_write_row(w.png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4));
  }
  // Writes the closing chunk, so out is a complete PNG only after this.
  png_write_end(w.png, nullptr);
  return out;
}

std::vector<std::uint8_t> decodePng(const std::vector<std::uint8_t>& png, int& width, int& height) {
  // The size is tested first since the comparison reads 8 bytes; png_sig_cmp returns 0 for a
  // match.
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) throw FormatError("Not a PNG image");
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (r.png == nullptr) throw StateError("libpng could not start");
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) throw StateError("libpng could not start");
  ReadCursor cursor{&png};
  // Everything with a destructor lives outside the jump's reach.
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(r.png))) throw FormatError("Corrupt PNG image");
  png_set_read_fn(r.png, &cursor, [](png_structp p, png_bytep bytes, png_size_t n) {
    auto* c = static_cast<ReadCursor*>(png_get_io_ptr(p));
    // Comparing with what is left avoids the overflow that at + n could have. png_error does not
    // return: it jumps to the setjmp above and ends as a FormatError.
    if (n > c->data->size() - c->at) png_error(p, "truncated");
    std::memcpy(bytes, c->data->data() + c->at, n);
    c->at += n;
  });
  png_read_info(r.png, r.info);
  const png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
  // Tested before the pixel buffer is sized from these header values; a side of 32768 still
  // passes.
  if (w == 0 || h == 0 || w > 1u << 15 || h > 1u << 15) throw FormatError("PNG image too large");
  // These steps bring every PNG colour type to 8-bit RGBA: palettes, low bit depths and
  // transparency entries are expanded, 16-bit samples cut to 8, grey made RGB, and an opaque alpha
  // added where there is none. They must all precede png_read_update_info, which applies them to
  // the row layout.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  rgba.resize(static_cast<std::size_t>(w) * h * 4);
  rows.resize(h);
  // The row pointers aim into rgba, so it must have its final size first; a later resize could
  // move it.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(r.png, rows.data());
  // The caller's width and height are written only after the whole image was read, so a failed
  // decode leaves them unchanged.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return rgba;
}

void HeadlessView::dispatchPointer(PointerEventData data) {
  // Replaces whatever view id the caller filled in; data is a copy, so the caller's own stays as
  // it was.
  data.viewId = viewId();
  PointerDispatcher::instance().handlePointerEvent(PointerEvent::make(data));
}

}  // namespace tk
