// Small JPEG files written by libjpeg-turbo's encoder for tests of the
// decoders and of what reads image files.
#pragma once

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kestrel {

enum class JpegKind {
  baseline,
  progressive,
  grey,  // the red channel alone, as one component
  cmyk,  // four inks, stored inverted behind an Adobe marker as libjpeg writes them
};

// Encodes straight RGBA (alpha dropped) at full chroma resolution, so that
// flat 8 x 8 blocks come back within a few levels.
inline std::vector<uint8_t> jpegOf(int w, int h, const std::vector<uint8_t>& rgba, JpegKind kind = JpegKind::baseline) {
  const bool grey = kind == JpegKind::grey, cmyk = kind == JpegKind::cmyk;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = grey ? 1 : cmyk ? 4 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (kind == JpegKind::progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(w) * 4);
  while (c.next_scanline < c.image_height) {
    const uint8_t* from = rgba.data() + std::size_t{c.next_scanline} * w * 4;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = from + std::size_t(x) * 4;
      uint8_t* to = row.data() + std::size_t(x) * c.input_components;
      if (grey) {
        to[0] = p[0];
      } else {
        // Inverted inks without black are the colour's own channels.
        for (int i = 0; i < 3; ++i) to[i] = p[i];
        if (cmyk) to[3] = 255;
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

}  // namespace kestrel
