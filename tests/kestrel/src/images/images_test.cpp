// Host images: decoding and its limits, glyph tones and tints, the source
// that wins for an image model, caches keyed by content and bounded.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "kestrel/src/images/bounded_cache.h"
#include "kestrel/src/images/glyph_tone.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "tests/kestrel/src/codecs/jpeg_fixture.h"
#include "tests/kestrel/src/images/images_fixture.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/painting/canvas.h"

// The fuzz entry of the image decoders (fuzz/image_inputs.cpp).
void fuzzImageDecoders(const uint8_t* data, size_t size);

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Follows host images from their encoded bytes to pixels on a view. The first tests build PNG,
// JPEG, GIF and SVG data in memory and hold the decoders to the expected pixels or to an error;
// the next ones look at the grey tone of a glyph and at tinting. After that whole image models go
// through ImageUtils and show(), and the pixel that comes out tells which source or cached entry
// was used. The caches, the tiled background and the SVG pictures come last. Config flags have to
// be set before the image that depends on them is built.
constexpr tk::Color kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
// The icon colour of light mode, which a grey icon takes when the caller names none.
constexpr tk::Color kIconLight = 0xFF1E1E1E;

// The rectangle fills the whole picture, so a sample well inside its raster is kRed at whatever
// size it is drawn.
std::string redSvg(int side = 16) {
  const std::string s = std::to_string(side);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s + "\"><rect width=\"" + s +
         "\" height=\"" + s + "\" fill=\"#ff0000\"/></svg>";
}

// Builds a model that has just the sources asked for. Null bytes leave imageData unset, which is
// not the same as an empty buffer. Other bytes are copied, so two models made from one SharedBytes
// hold equal content in separate buffers, and the tests of content keys build on that.
std::shared_ptr<VImage> imageWith(std::optional<std::u16string> filename, SharedBytes bytes,
                                  std::optional<std::u16string> svg = std::nullopt,
                                  std::optional<int64_t> remoteRef = std::nullopt) {
  auto image = std::make_shared<VImage>();
  image->filename = std::move(filename);
  image->svgContent = std::move(svg);
  image->remoteRef = remoteRef;
  if (bytes) {
    image->imageData = std::make_shared<VImageData>();
    image->imageData->data = *bytes;
  }
  return image;
}

// Compares the four channels one by one, alpha included, so a large error in one is not evened out
// by the others. With the default tolerance 0xFF808080 is near 0xFF8C8080, whose red differs by
// 12, but not near 0xFF8D8080, where it differs by 13.
bool near(tk::Color a, tk::Color b, int tolerance = 12) {
  for (int shift : {0, 8, 16, 24})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance)
      return false;
  return true;
}

// ------------------------------------------------------------------ decoding

TEST_F(ImagesTest, DecodesPngAndTheFirstGifFrame) {
  const tk::Image png = decodeImage(pngOf(3, 2, kGreen));
  EXPECT_EQ(png.width(), 3);
  EXPECT_EQ(png.height(), 2);
  // The far corner of a 3 x 2 image: swapped sides or a wrong row length would miss it.
  EXPECT_EQ(png.pixelColor(2, 1), kGreen);
  // Translucent pixels keep their colour through premultiplication.
  const tk::Image translucent = decodeImage(pngOf(2, 2, 0x80C86432));
  // Premultiplying rounds, hence the tolerance of 3: red 200 at alpha 128 is stored as about 100
  // and comes back as about 199.
  EXPECT_TRUE(near(translucent.pixelColor(1, 1), 0x80C86432, 3)) << std::hex << translucent.pixelColor(1, 1);

  const auto gif = gifOf(2, 2, {kRed, kBlue}, {0, 1, 1, 0}, true);
  const tk::Image frame = decodeImage(gif);
  ASSERT_EQ(frame.width(), 2);
  EXPECT_EQ(frame.pixelColor(0, 0), 0u);  // the transparent index
  EXPECT_EQ(frame.pixelColor(1, 0), kBlue);
  EXPECT_EQ(readImageInfo(gif).format, ImageFormat::gif);
}

// A PNG of the given colour type and interlacing; `samples` holds the rows
// in that type's layout (palette indices for a palette image, whose palette
// and transparency come from `palette`, RGBA).
std::vector<uint8_t> pngWith(int width, int height, int colorType, bool interlaced, const std::vector<uint8_t>& samples,
                             const std::vector<uint8_t>& palette = {}) {
  // Everything with a destructor is made before the jump target.
  std::vector<uint8_t> out;
  std::vector<png_color> colors;
  std::vector<png_byte> alphas;
  std::vector<png_bytep> rows;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back to this point. The failure is recorded and an empty file returned,
  // so the calling test goes on to its own checks.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "the test PNG could not be written";
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        // The io pointer is the output vector given to png_set_write_fn; libpng hands over its
        // data in pieces, and each is appended. There is nothing to flush in memory, so that
        // callback stays null.
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  // The depth is 8 bits for each colour type, so a sample is one byte and a pixel takes four bytes
  // as RGBA, three as RGB, two as grey with alpha and one as a palette index.
  png_set_IHDR(png, info, width, height, 8, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A PNG keeps palette colours and their alphas in separate chunks, so the RGBA quadruples are
  // split here. The bound i + 3 leaves out an incomplete last entry, and the default empty palette
  // adds nothing.
  for (std::size_t i = 0; i + 3 < palette.size(); i += 4) {
    colors.push_back({palette[i], palette[i + 1], palette[i + 2]});
    alphas.push_back(palette[i + 3]);
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  // Taking the row length from the total saves knowing the channels of the colour type: 70 x 9
  // RGBA pixels are 2520 bytes, and 2520 / 9 gives 280, or 70 * 4. The height must not be zero.
  const std::size_t rowBytes = samples.size() / static_cast<std::size_t>(height);
  // Pointers to all rows are gathered first because png_write_image makes the interlacing passes
  // itself and goes over the rows once for each pass. It does not write to them, so casting const
  // away does no harm.
  for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(samples.data() + y * rowBytes));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Every layout a PNG may come in decodes to Cairo's premultiplied words of
// the straight decode, whether its alpha comes in runs that are all opaque,
// mixed or none (rows wider than a run, interlaced passes, palettes with
// transparency, grey with alpha, no alpha at all).
TEST_F(ImagesTest, PngDecodesToThePremultipliedStraightPixels) {
  constexpr int w = 70, h = 9;  // a run and a part
  std::vector<uint8_t> rgba, grey, rgb, indices;
  std::vector<uint8_t> palette;
  // Entries 0 to 7 are opaque and entries 8 to 15 have alphas from 104 to 195, so a palette image
  // mixes both kinds within any 16 neighbouring pixels of a row.
  for (int i = 0; i < 16; ++i)
    palette.insert(palette.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(200 - i * 9),
                                   static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i < 8 ? 255 : i * 13)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // The first run of every other row is opaque; elsewhere alpha varies.
      const uint8_t a = (y % 2 == 0 && x < 64) ? 255 : static_cast<uint8_t>((i * 53) % 256);
      // Each channel follows its own ramp, so swapped channels show up. Red wraps when cut to a
      // byte, as pixel 100 gives 300 and is stored as 44; green falls to 117 at the right edge,
      // and blue rises to 200 in the last row.
      const uint8_t r = static_cast<uint8_t>(i * 3), g = static_cast<uint8_t>(255 - x * 2),
                    b = static_cast<uint8_t>(y * 25);
      rgba.insert(rgba.end(), {r, g, b, a});
      grey.insert(grey.end(), {g, a});
      rgb.insert(rgb.end(), {r, g, b});
      indices.push_back(static_cast<uint8_t>(i % 16));
    }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"RGBA", pngWith(w, h, PNG_COLOR_TYPE_RGBA, false, rgba)},
      {"RGBA interlaced", pngWith(w, h, PNG_COLOR_TYPE_RGBA, true, rgba)},
      {"grey and alpha", pngWith(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, false, grey)},
      {"RGB", pngWith(w, h, PNG_COLOR_TYPE_RGB, true, rgb)},
      {"palette with transparency", pngWith(w, h, PNG_COLOR_TYPE_PALETTE, false, indices, palette)},
  };
  for (const Case& c : cases) {
    // The straight decode is the reference here. The test holds the two decoders to each other and
    // not to the samples written above.
    const RgbaPixels straight = decodeRgba(c.bytes);
    const tk::Image image = decodeImage(c.bytes);
    ASSERT_EQ(image.width(), w) << c.what;
    ASSERT_EQ(image.height(), h) << c.what;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = straight.rgba.data() + (std::size_t(y) * w + x) * 4;
        const uint32_t a = p[3];
        // Divides by 255 with rounding to the nearest: 200 at alpha 128 gives (25600 + 127) / 255
        // = 100. The result has to match exactly, since the words are compared without a
        // tolerance.
        const auto pm = [a](uint32_t v) { return a == 255 ? v : (v * a + 127) / 255; };
        const uint32_t expected = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        // Each wrong pixel is counted, but just the first three are printed; a broken decoder
        // would otherwise report up to 630 of them per case.
        if (image.surface().pixel(x, y) != expected && wrong++ < 3)
          ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): " << std::hex << image.surface().pixel(x, y)
                        << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

// Flat quadrants of whole 8 x 8 blocks come back within JPEG's error, in the
// straight decode and in the raster, from every kind of file.
TEST_F(ImagesTest, JpegDecodesToItsPixels) {
  constexpr int w = 24, h = 16;
  const tk::Color quadrants[] = {0xFFD02010, 0xFF20B040, 0xFF3050E0, 0xFFF0F0F0, 0xFF000000, 0xFF808080};
  // Three blocks to a row: the pixel (17, 9) gives 1 * 3 + 2 = 5, the last colour. Keeping each
  // colour to whole 8 x 8 blocks keeps JPEG's ringing at edges out of the comparison.
  const auto colourAt = [&](int x, int y) { return quadrants[(y / 8) * 3 + x / 8]; };
  std::vector<uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const tk::Color c = colourAt(x, y);
      rgba.insert(rgba.end(), {static_cast<uint8_t>(tk::colorRed(c)), static_cast<uint8_t>(tk::colorGreen(c)),
                               static_cast<uint8_t>(tk::colorBlue(c)), 0xff});
    }
  struct Case {
    const char* what;
    JpegKind kind;
  };
  const Case cases[] = {
      {"baseline", JpegKind::baseline},
      {"progressive", JpegKind::progressive},
      {"greyscale", JpegKind::grey},
      {"CMYK", JpegKind::cmyk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = jpegOf(w, h, rgba, c.kind);
    const ImageInfo info = readImageInfo(bytes);
    EXPECT_EQ(info.format, ImageFormat::jpeg);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    const RgbaPixels straight = decodeRgba(bytes);
    const tk::Image image = decodeImage(bytes);
    ASSERT_EQ(straight.width, w);
    ASSERT_EQ(straight.height, h);
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const tk::Color given = colourAt(x, y);
        const uint32_t red = tk::colorRed(given);
        // The greyscale file is expected to carry the red channel, so 0xFFD02010 should come back
        // near 0xFFD0D0D0. The other kinds are compared with the colour that went in.
        const tk::Color expected = c.kind == JpegKind::grey ? 0xFF000000 | red << 16 | red << 8 | red : given;
        const uint8_t* p = straight.rgba.data() + (std::size_t(y) * w + x) * 4;
        const tk::Color read = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        // Both decodes must be within 6 of the expected colour in each channel. A pixel that is
        // wrong in both still counts once.
        if ((!near(read, expected, 6) || !near(image.pixelColor(x, y), expected, 6)) && wrong++ < 3)
          ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << read << " and " << image.pixelColor(x, y)
                        << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ImagesTest, BadOrOversizedBytesAreRefusedWithAClearError) {
  std::vector<uint8_t> png = pngOf(4, 4, kRed);
  // Overwrites the big-endian width and height of the PNG header, at bytes 16 and 20. The header's
  // checksum is left as it was, so the cases that expect the limits message need the size to be
  // judged before the checksum.
  auto withSize = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> out = png;
    for (int i = 0; i < 4; ++i) {
      out[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      out[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return out;
  };
  // Noise, so that most of each file is its coded pixels, where a cut
  // leaves libjpeg grey rows to make up for the missing ones.
  std::vector<uint8_t> noise(64 * 64 * 4);
  // The fixed seed gives the same noise, and so the same files, on each run.
  std::minstd_rand random(7);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
  const std::vector<uint8_t> jpeg = jpegOf(64, 64, noise, JpegKind::progressive);
  const std::vector<uint8_t> baselineJpeg = jpegOf(64, 64, noise);
  const auto cut = [](const std::vector<uint8_t>& b) {
    return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() * 3 / 4));
  };
  // Height and width follow the frame marker's length and precision.
  auto jpegWithSize = [&](uint16_t w, uint16_t h) {
    std::vector<uint8_t> out = jpeg;
    // The marker searched for starts the frame of a progressive JPEG, which is the kind made
    // above. The bound i + 9 keeps the last write, at i + 8, inside the buffer.
    for (std::size_t i = 2; i + 9 < out.size(); ++i)
      if (out[i] == 0xff && out[i + 1] == 0xc2) {
        out[i + 5] = static_cast<uint8_t>(h >> 8);
        out[i + 6] = static_cast<uint8_t>(h);
        out[i + 7] = static_cast<uint8_t>(w >> 8);
        out[i + 8] = static_cast<uint8_t>(w);
        return out;
      }
    ADD_FAILURE() << "no frame marker";
    return out;
  };
  std::vector<uint8_t> gif = gifOf(2, 2, {kRed, kBlue}, {0, 1, 1, 0}, false);
  std::vector<uint8_t> hugeGif = gif;
  // A GIF has its screen size at bytes 6 to 9, right after the signature. The 2 x 2 size of the
  // frame itself is not touched, so the refusal has to come from the screen size.
  hugeGif[6] = hugeGif[7] = 0xff;  // 65535 wide
  hugeGif[8] = hugeGif[9] = 0xff;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The two limits are tried apart. A side of 16385 is too long even with a height of 1, while
  // 16384 x 16384 at four bytes per pixel comes to 1 GiB and is too many bytes.
  const std::vector<Case> cases = {
      {"too wide", withSize(16385, 1), "exceeds the limits"},
      {"too many bytes", withSize(16384, 16384), "exceeds the limits"},
      {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + 40), "PNG"},
      {"corrupt PNG data",
       [&] {
         auto b = png;
         // The image header before byte 40 and the closing 12-byte chunk stay whole, so the size
         // is accepted and the error has to come from the damaged middle.
         for (std::size_t i = 40; i < b.size() - 12; ++i) b[i] ^= 0x5a;
         return b;
       }(),
       "PNG"},
      {"GIF too large", hugeGif, "exceeds the limits"},
      {"truncated GIF", std::vector<uint8_t>(gif.begin(), gif.begin() + 20), "GIF"},
      {"JPEG header cut short", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F'}, "JPEG"},
      {"JPEG too wide", jpegWithSize(16385, 1), "exceeds the limits"},
      {"JPEG of too many bytes", jpegWithSize(16384, 16384), "exceeds the limits"},
      {"truncated progressive JPEG", cut(jpeg), "JPEG: truncated data"},
      {"truncated baseline JPEG", cut(baselineJpeg), "JPEG: truncated data"},
      {"short", {0x89, 'P', 'N'}, "unknown image format"},
  };
  for (const Case& c : cases) {
    try {
      // Decoding has to throw, and a FormatError at that: another exception type would leave the
      // test body. The message is searched for a fragment, so its other words may change.
      decodeImage(c.bytes);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const tk::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(SvgDocument::parse("<svg"), tk::FormatError);
  EXPECT_THROW(SvgDocument::parse(std::string(kMaxSvgBytes + 1, ' ')), tk::FormatError);
}

// An SVG may name files and URLs; none of them is ever loaded.
TEST_F(ImagesTest, SvgLoadsNoExternalReference) {
  // The random part of the name keeps test runs that share a temporary directory apart.
  const fs::path file = fs::temp_directory_path() / ("images_test_" + std::to_string(std::random_device()()) + ".png");
  {
    const auto bytes = pngOf(8, 8, kRed);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before an SVG refers to it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  for (const std::string& href : {"file://" + file.string(), file.string()}) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"8\" height=\"8\"><image width=\"8\" height=\"8\" xlink:href=\"" +
        href + "\"/></svg>";
    const tk::Image raster = SvgDocument::parse(svg).rasterise(8, 8);
    // The file exists and is a valid red PNG, so loading it would turn this pixel red. Zero means
    // that it was not read, not that it was missing.
    EXPECT_EQ(raster.pixelColor(4, 4), 0u) << href;
  }
  fs::remove(file);
  // The counterpart: a red shape inside the SVG does show, so the empty pixels above are not down
  // to a rasteriser that draws nothing.
  EXPECT_EQ(SvgDocument::parse(redSvg()).rasterise(8, 8).pixelColor(4, 4), kRed);
}

// ------------------------------------------------------------------ glyph tone

TEST_F(ImagesTest, GlyphTonesOfRastersAndSvg) {
  std::vector<uint8_t> grey;
  for (int i = 0; i < 16 * 16; ++i) {
    const uint8_t level = i % 2 ? 40 : 200;
    grey.insert(grey.end(), {level, level, level, 255});
  }
  const auto tone = GlyphTone::ofEncoded(shared(tk::encodePng(16, 16, grey)));
  ASSERT_TRUE(tone);
  // The tone holds the darkest and the lightest grey of the alternating pixels, 40 and 200.
  EXPECT_EQ(*tone, (GlyphTone{40, 200}));
  EXPECT_TRUE(tone->inkMask());
  EXPECT_TRUE(tone->inkStencil(shared(tk::encodePng(16, 16, grey))));

  grey[0] = 200, grey[1] = 190, grey[2] = 200;  // one pixel off grey by 10
  EXPECT_FALSE(GlyphTone::ofEncoded(shared(tk::encodePng(16, 16, grey))));
  // A plain grey image, yet it has no tone: at 65 pixels wide its size alone rules it out.
  EXPECT_FALSE(GlyphTone::ofEncoded(shared(pngOf(65, 10, 0xFF808080))));
  const auto narrow = GlyphTone::ofEncoded(shared(gifOf(2, 1, {0xFF404040, 0xFF606060}, {0, 1}, false)));
  ASSERT_TRUE(narrow);
  EXPECT_EQ(*narrow, (GlyphTone{64, 96}));
  // The spread from 64 to 96 is too narrow for an ink mask, where the one from 40 to 200 above was
  // enough.
  EXPECT_FALSE(narrow->inkMask());

  struct SvgCase {
    std::string svg;
    std::optional<GlyphTone> tone;
  };
  // The short form #777 is 0x77, or 119, and the black stroke adds 0. A paint that refers to a
  // gradient leaves the tone unknown, a path without paint counts as SVG's default black, "none"
  // adds nothing, and the alpha of #FFFFFF80 does not enter into the tone.
  const std::vector<SvgCase> svgs = {
      {"<svg><path fill=\"#777\"/><path style=\"stroke: black\"/></svg>", GlyphTone{0, 119}},
      {"<svg><path fill=\"url(#g)\"/></svg>", std::nullopt},
      {"<svg><path d=\"M0 0\"/></svg>", GlyphTone{0, 0}},
      {"<svg><path fill=\"none\" stroke=\"#FFFFFF80\"/></svg>", GlyphTone{255, 255}},
  };
  for (const SvgCase& c : svgs) EXPECT_EQ(GlyphTone::ofSvg(c.svg), c.tone) << c.svg;
}

TEST_F(ImagesTest, SvgTintSubstitutesPaintsAndKeepsTheirOpacity) {
  // A root without a fill gets the default black written out, which gives the tint a paint to
  // replace. A root whose style already sets the fill is left alone, and a mask rules out
  // substitution altogether.
  EXPECT_EQ(SvgTint::source("<svg><path/></svg>"), "<svg fill=\"#000000\"><path/></svg>");
  EXPECT_EQ(SvgTint::source("<svg style=\"fill:red\"><path/></svg>"), "<svg style=\"fill:red\"><path/></svg>");
  EXPECT_FALSE(SvgTint::source("<svg><mask id=\"m\"/></svg>"));
  // Substitution takes opaque tints; this one has an alpha of 0x80 and yields nothing.
  EXPECT_FALSE(SvgTint::tinted("<svg><path/></svg>", 0x80FF0000));
  // The colour is replaced but the paint's own alpha 44 stays, and "none" stays none, so a shape
  // without a stroke does not gain one.
  EXPECT_EQ(SvgTint::tinted("<svg><path fill=\"#11223344\" stroke=\"none\"/></svg>", kRed),
            "<svg fill=\"#ff0000\"><path fill=\"#ff000044\" stroke=\"none\"/></svg>");
}

// Grey glyphs take the icon colour or the caller's; coloured images keep theirs.
TEST_F(ImagesTest, MonochromeIconsAreTintedOnPixels) {
  const std::vector<uint8_t> greyPng = pngOf(16, 16, 0xFF808080);
  const std::vector<uint8_t> greyGif = gifOf(2, 2, {0xFF808080}, {0, 0, 0, 0}, false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<tk::Color> color;
    tk::Color expected;
  };
  // The last row asks for red and still expects green: a caller's colour does not reach an image
  // that is not grey.
  const std::vector<Case> cases = {
      {"grey PNG", greyPng, std::nullopt, kIconLight},
      {"grey PNG in red", greyPng, kRed, kRed},
      {"grey GIF", greyGif, std::nullopt, kIconLight},
      {"green PNG", pngOf(16, 16, kGreen), kRed, kGreen},
  };
  for (const Case& c : cases) {
    show(ImageUtils::buildVImage(imageWith(std::nullopt, shared(c.bytes)), {.color = c.color, .size = 16}));
    EXPECT_TRUE(near(pixel(8, 8), c.expected)) << c.what << ": " << std::hex << pixel(8, 8);
  }
  show(
      ImageUtils::tintedSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect "
                            "width=\"16\" height=\"16\" fill=\"#777\"/></svg>",
                            kBlue, 16, 16));
  EXPECT_TRUE(near(pixel(8, 8), kBlue)) << std::hex << pixel(8, 8);
}

// Disabled: a caller's colour decides a recoloured icon; without one, and
// for an icon that keeps its colours, the disabled opacity dims it.
TEST_F(ImagesTest, DisabledIconsAreDimmedUnlessTheCallerColoursThem) {
  const SharedBytes grey = shared(pngOf(16, 16, 0xFF808080)), green = shared(pngOf(16, 16, kGreen));
  struct Case {
    const char* what;
    SharedBytes bytes;
    std::optional<tk::Color> color;
    int alpha;
  };
  const std::vector<Case> cases = {
      {"recoloured in the caller's colour", grey, kRed, 255},
      {"recoloured in the icon colour", grey, std::nullopt, 128},
      {"own colours", green, kRed, 128},
  };
  for (const Case& c : cases) {
    show(ImageUtils::buildVImage(imageWith(std::nullopt, c.bytes), {.color = c.color, .enabled = false, .size = 16}));
    // Alpha is the top byte of the pixel. Half opacity makes 127.5 of 255, hence 128 with a little
    // room for rounding.
    EXPECT_NEAR(static_cast<int>(pixel(8, 8) >> 24), c.alpha, 2) << c.what;
  }
}

// ------------------------------------------------------------------ source priority

TEST_F(ImagesTest, TheWinningSourceOfAnImageModel) {
  const fs::path assets = fs::temp_directory_path() / ("images_assets_" + std::to_string(std::random_device()()));
  fs::create_directories(assets);
  // The asset is found by the name without its extension, so the model asks for replaced.png and
  // gets this SVG.
  std::ofstream(assets / "replaced.svg") << redSvg();
  ConfigFlags flags;
  flags.preserve_icon_colors = true;  // so that every source shows its own colour
  flags.assets_path = tk::utf8ToUtf16(assets.string());
  setConfigFlags(flags);

  tk::PictureRecorder recorder;
  recorder.beginRecording().drawRect(tk::Rect::fromLTWH(0, 0, 16, 16), tk::Paint::fill(kBlue));
  // Registered under 5, the reference which the remote render case carries; this has to happen
  // before that case is shown.
  ImageUtils::registerRemotePicture(5, recorder.endRecording(), 16, 16, 0, 0);
  const SharedBytes green = shared(pngOf(16, 16, kGreen));

  struct Case {
    const char* what;
    std::shared_ptr<VImage> image;
    std::optional<tk::Color> expected;  // none: nothing drawn
  };
  // The rows run from the strongest source to the weakest, and the upper ones keep weaker sources
  // in the model, so the colour on screen tells which one won. The glyph row expects the icon
  // colour, as a glyph brings no colour of its own.
  const std::vector<Case> cases = {
      {"SVG over name and bytes", imageWith(u"save_edit.png", green, tk::utf8ToUtf16(redSvg())), kRed},
      {"replacement asset over glyph and bytes", imageWith(u"replaced.png", green), kRed},
      {"icon glyph over bytes", imageWith(u"save_edit.png", green), kIconLight},
      {"bytes under an unknown name", imageWith(u"unknown_pic.png", green), kGreen},
      {"bytes alone", imageWith(std::nullopt, green), kGreen},
      {"remote render", imageWith(std::nullopt, nullptr, std::nullopt, 5), kBlue},
      {"unknown name without bytes", imageWith(u"unknown_pic.png", nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    show(ImageUtils::buildVImage(c.image, {.size = 16}));
    if (!c.expected) {
      EXPECT_EQ(inked(), 0) << c.what;
      continue;
    }
    bool found = false;
    // The whole 16 x 16 square is searched, because a glyph need not cover its centre. The wide
    // tolerance of 40 also accepts softened edge pixels.
    for (int y = 0; y < 16 && !found; ++y)
      for (int x = 0; x < 16 && !found; ++x) found = near(pixel(x, y), *c.expected, 40);
    EXPECT_TRUE(found) << c.what << ": " << std::hex << pixel(8, 8);
  }
  fs::remove_all(assets);
}

// The asset of a named image is known once looked up: no build, the first
// included, flashes the fallback (its bytes) before it.
TEST_F(ImagesTest, ANamedImageShowsItsReplacementAssetFromTheFirstFrameOfEveryBuild) {
  const fs::path assets = fs::temp_directory_path() / ("images_late_" + std::to_string(std::random_device()()));
  fs::create_directories(assets);
  std::ofstream(assets / "late_arrival.svg") << redSvg();
  ConfigFlags flags;
  flags.preserve_icon_colors = true;
  flags.assets_path = tk::utf8ToUtf16(assets.string());
  setConfigFlags(flags);
  const auto image = imageWith(u"late_arrival.png", shared(pngOf(16, 16, kGreen)));
  // The first build meets a name not looked up before, and the two after it one that is known; all
  // must look the same.
  for (int build = 0; build < 3; ++build) {
    SCOPED_TRACE(build);
    // One frame, before any continuation of the lookup has run.
    view_.setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), ImageUtils::buildVImage(image, {.size = 16})));
    // A single frame, where show() would run three with the loop in between and so hide a brief
    // flash of the green bytes.
    tk::WidgetsBinding::instance().pump();
    EXPECT_TRUE(near(pixel(8, 8), kRed, 40)) << std::hex << pixel(8, 8);
    // Whatever the build left pending runs now, and the frame after it must not change the
    // picture.
    loop().runUntilIdle();
    tk::WidgetsBinding::instance().pump();
    EXPECT_TRUE(near(pixel(8, 8), kRed, 40)) << std::hex << pixel(8, 8);
  }
  fs::remove_all(assets);
}

TEST_F(ImagesTest, BrokenBytesShowThePlaceholderAndALogLine) {
  ::testing::internal::CaptureStdout();
  show(ImageUtils::buildVImage(imageWith(std::nullopt, shared({0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5})), {.size = 24}));
  // Ending the capture before the expectations lets their failure messages reach the real output.
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error decoding image bytes: "), std::string::npos) << out;
  EXPECT_GT(inked(), 0);  // the broken-image glyph
}

// The key is the content: a file name neither hides new bytes nor splits
// equal ones.
TEST_F(ImagesTest, NewBytesUnderAnOldNameAndOldBytesUnderANewName) {
  // Keeping the colours makes green and blue show as they are, so a pixel tells which bytes were
  // drawn.
  setKeepColors(true);
  const SharedBytes green = shared(pngOf(16, 16, kGreen)), blue = shared(pngOf(16, 16, kBlue));
  show(ImageUtils::buildVImage(imageWith(u"pic_one.png", green), {.size = 16}));
  EXPECT_EQ(pixel(8, 8), kGreen);
  // The old name with new bytes: a cache keyed by name would still show green here.
  show(ImageUtils::buildVImage(imageWith(u"pic_one.png", blue), {.size = 16}));
  EXPECT_EQ(pixel(8, 8), kBlue);
  show(ImageUtils::buildVImage(imageWith(u"pic_two.png", green), {.size = 16}));
  EXPECT_EQ(pixel(8, 8), kGreen);
  // The two models hold separate copies of the bytes, so equal keys show that neither the buffer's
  // address nor the name counts.
  EXPECT_EQ(ImageUtils::stableImageKey(imageWith(u"a.png", green).get()),
            ImageUtils::stableImageKey(imageWith(u"b.png", green).get()));
  EXPECT_NE(ImageUtils::stableImageKey(imageWith(u"a.png", green).get()),
            ImageUtils::stableImageKey(imageWith(u"a.png", blue).get()));
}

TEST_F(ImagesTest, LogicalSizeTakesTheFirstSizeOfAtLeastOne) {
  auto image = imageWith(std::nullopt, nullptr);
  // A zero is passed over, so the width comes from the next field, 16. No height is known yet, and
  // a size with one side missing counts as none.
  image->logicalWidth = 0;
  image->width = 16;
  EXPECT_FALSE(ImageUtils::logicalSize(image.get()));
  image->imageData = std::make_shared<VImageData>();
  // Each side is looked for on its own: the width still comes from the model and the height now
  // from its data, which makes 16 x 9.
  image->imageData->height = 9;
  EXPECT_EQ(ImageUtils::logicalSize(image.get()), (tk::Size{16, 9}));
  EXPECT_FALSE(ImageUtils::logicalSize(nullptr));
}

// ------------------------------------------------------------------ caches

TEST_F(ImagesTest, BoundedCachesEvictByEntriesAndBytesAndCountIt) {
  BoundedCache<std::string, int> cache("testCache", 2, 100);
  cache.put("a", 1, 10);
  cache.put("b", 2, 10);
  // The lookup counts as a use. Without it a would be the oldest, and c would push out a instead
  // of b.
  ASSERT_TRUE(cache.find("a"));  // b is now the oldest
  cache.put("c", 3, 10);
  EXPECT_FALSE(cache.find("b"));
  EXPECT_TRUE(cache.find("a") && cache.find("c"));
  // Three entries are one too many, so a goes first; c and d then hold 10 + 95 = 105 bytes, over
  // the limit of 100, so c goes as well.
  cache.put("d", 4, 95);  // over the byte limit: only d stays
  EXPECT_EQ(cache.size(), 1u);
  // The three are b, a and c: the count covers evictions by entries and by bytes.
  EXPECT_EQ(cacheEvictions("testCache"), 3);
}

TEST_F(ImagesTest, ContentKeysNeverConfuseContentsWithTheSameHash) {
  // a and c have equal bytes in separate buffers; b differs in its last byte.
  ContentKey a("p", shared({1, 2, 3})), b("p", shared({1, 2, 4})), c("p", shared({1, 2, 3}));
  // The equal hash is forced, so equality has to look at the bytes to tell the two keys apart.
  b.hash = a.hash;  // a collision
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == c);
  BoundedCache<ContentKey, int, ContentKeyHash> cache("collisions", 8, 1 << 20);
  cache.put(a, 1, 3);
  // b hashes like the stored key and must still miss; a cache that trusted the hash would hand out
  // a's value here.
  EXPECT_EQ(cache.find(b), nullptr);
  ASSERT_TRUE(cache.find(c));
  EXPECT_EQ(*cache.find(c), 1);
}

TEST_F(ImagesTest, EvictionsAreReportedInThePaintStatistics) {
  countCacheEviction("someCache");
  countCacheEviction("someCache");
  // The text searched for closes the object right after the count, so someCache has to be the sole
  // cache with evictions at this point.
  EXPECT_NE(paintStatsJson(3).find("\"evictions\":{\"someCache\":2}"), std::string::npos) << paintStatsJson(3);
}

TEST_F(ImagesTest, ManyImagesStayWithinTheElementCache) {
  const int64_t before = cacheEvictions("images");
  for (int i = 0; i < 600; ++i) {
    // 599 * 97 is 58103, which stays below the alpha bits, so the 600 colours are distinct and
    // opaque and each image has content of its own.
    const tk::Color c = 0xFF000000u | static_cast<uint32_t>(i * 97);
    // The element is dropped at once. Building it is enough to fill the cache, and no frame is
    // needed.
    ImageUtils::buildVImage(imageWith(std::nullopt, shared(pngOf(2, 2, c))), {.size = 4, .renderAsIcon = false});
  }
  // 600 different images in a cache of at most 512 entries must push out at least 88.
  EXPECT_GE(cacheEvictions("images") - before, 600 - 512);
}

// The fuzz entry over truncations and byte flips of valid images: each
// ends in an error or a picture, never in a crash.
TEST_F(ImagesTest, DecodersSurviveTruncatedAndFlippedBytes) {
  const std::string svg = redSvg();
  const std::vector<std::vector<uint8_t>> seeds = {pngOf(5, 3, kGreen), jpegOf(9, 5, solidRgba(9, 5, kBlue)),
                                                   jpegOf(9, 5, solidRgba(9, 5, kRed), JpegKind::progressive),
                                                   gifOf(3, 2, {kRed, kBlue}, {0, 1, 1, 0, 1, 0}, true),
                                                   std::vector<uint8_t>(svg.begin(), svg.end())};
  for (const auto& seed : seeds) {
    // The lengths go 0, 3, 6 and so on, so empty input is tried as well. No expectation follows
    // the calls, as the test passes when they all return.
    for (std::size_t n = 0; n <= seed.size(); n += 3) fuzzImageDecoders(seed.data(), n);
    for (std::size_t i = 0; i < seed.size(); ++i) {
      std::vector<uint8_t> flipped = seed;
      // One byte is changed per run, in a fresh copy of the seed. The mask grows with the
      // position, 0x55 for the first byte and 0x56 for the second, so the flips differ along the
      // file.
      flipped[i] ^= static_cast<uint8_t>(0x55 + i);
      fuzzImageDecoders(flipped.data(), flipped.size());
    }
  }
}

// The background repeats the image from the top-left corner; new bytes
// under the same name make a new background.
TEST_F(ImagesTest, TiledBackgroundsRepeatTheirImage) {
  auto image = imageWith(u"tile.png", shared(tk::encodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 255})));
  const auto background = ImageUtils::buildTiledBackgroundImage(image.get());
  ASSERT_TRUE(background);
  // The same bytes give back the very same object, since the pointers are compared, and not just
  // an equal one.
  EXPECT_EQ(ImageUtils::buildTiledBackgroundImage(image.get()), background);
  tk::Surface surface = tk::Surface::make(6, 2);
  {
    // The inner block ends the canvas before the surface is read.
    tk::Canvas canvas(surface);
    background->paint(canvas, tk::Rect::fromLTWH(0, 0, 6, 2));
  }
  const tk::Image painted = tk::Image::wrap(surface);
  // The tile is two wide and one high, so x = 4 begins the third repeat with red, x = 5 is its
  // blue half, and row 1 is already the second repeat downwards.
  EXPECT_EQ(painted.pixelColor(4, 1), kRed);
  EXPECT_EQ(painted.pixelColor(5, 0), kBlue);
  EXPECT_NE(ImageUtils::buildTiledBackgroundImage(imageWith(u"tile.png", shared(pngOf(2, 1, kGreen))).get()),
            background);
  EXPECT_EQ(ImageUtils::buildTiledBackgroundImage(imageWith(u"tile.png", nullptr).get()), nullptr);
}

TEST_F(ImagesTest, ReplacedByNameIsKnownOnceResolved) {
  // An empty answer means not known yet, which differs from false for a name known to have no
  // replacement.
  EXPECT_EQ(ImageUtils::replacedByName(u"save_edit.png"), std::nullopt);
  auto glyph = ImageUtils::resolveReplacedByName(u"save_edit.png");
  auto nothing = ImageUtils::resolveReplacedByName(u"no_such_thing_here.png");
  // Both lookups are started first, and one run of the loop completes them; the futures are read
  // after that.
  loop().runUntilIdle();
  EXPECT_TRUE(glyph.get());
  EXPECT_FALSE(nothing.get());
  EXPECT_EQ(ImageUtils::replacedByName(u"save_edit.png"), true);
  EXPECT_EQ(ImageUtils::replacedByName(std::u16string()), std::nullopt);
}

TEST_F(ImagesTest, SvgPicturesAreTintedBySubstitutionOrAskForAFilter) {
  // The loop has to run between load() and get(), since the picture may be finished by a task
  // still waiting on it.
  const auto loaded = [this](const std::string& svg, std::optional<tk::Color> tint) {
    auto f = SvgPictures::load(svg, tint);
    loop().runUntilIdle();
    return f.get();
  };
  const SvgPictures::Loaded plain = loaded(redSvg(), std::nullopt);
  EXPECT_FALSE(plain.needsFilter);
  EXPECT_EQ(loaded(redSvg(), std::nullopt).picture, plain.picture);  // kept
  // The same source with a tint is an entry of its own, red replaced by blue in the SVG text, so
  // the picture can be drawn without a colour filter.
  const SvgPictures::Loaded blue = loaded(redSvg(), kBlue);
  EXPECT_FALSE(blue.needsFilter);
  EXPECT_EQ(blue.picture->rasterise(4, 4).pixelColor(2, 2), kBlue);
  EXPECT_TRUE(loaded(redSvg(), 0x800000FF).needsFilter);  // not opaque
  const std::string masked =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><mask id=\"m\"/><rect width=\"4\" height=\"4\"/></svg>";
  // A mask rules out substitution, as in SvgTint above, so the picture comes back with the request
  // that the caller tint it by a filter.
  EXPECT_TRUE(loaded(masked, kBlue).needsFilter);
  auto broken = SvgPictures::load("<svg", std::nullopt);
  // The parse error arrives in the future instead of being thrown by load(), and it is there
  // without running the loop.
  EXPECT_TRUE(broken.hasError());
  tk::FontCollection::current().notifySystemFontsChanged();
  EXPECT_NE(loaded(redSvg(), std::nullopt).picture, plain.picture);  // emptied with the fonts
}

}  // namespace
}  // namespace kestrel
