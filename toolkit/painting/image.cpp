/*
 * Creates Cairo pixel surfaces and converts between their premultiplied words and plain RGBA
 * bytes. Large surfaces draw on a process-wide, mutex-guarded pool: the buffer hangs on the
 * surface as user data, returns to the pool when Cairo destroys the surface, and is cleared before
 * the next surface of that byte size uses it. Image builds on Surface for its pixel access. Direct
 * access to pixels follows one order: flush, read or write, then mark dirty after writing, so that
 * Cairo's view and the memory agree.
 */
#include "toolkit/painting/image.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/foundation/errors.h"

namespace tk {

namespace {

// Keeps width * height * 4 well inside int and size_t arithmetic.
constexpr int maxSide = 32768;

// Zero sides pass, so empty surfaces can be made. Callers run this before doing any size
// arithmetic.
void checkSize(int width, int height) {
  if (width < 0 || height < 0 || width > maxSide || height > maxSide)
    throw ArgumentError("image size out of range: " + std::to_string(width) + "x" + std::to_string(height));
}

// Pixel buffers of large surfaces that ended, kept for the next surface of
// the same byte size (a view or raster made again at its size): clearing
// pages already mapped costs far less than faulting in fresh ones. Bounded
// to a few buffers and kPoolMaxBytes in all; the oldest go first.
constexpr std::size_t kPooledMinBytes = 256 * 1024;
// With eight buffers allowed, this limit takes effect first only when they average more than 6
// MiB; for smaller ones the count does.
constexpr std::size_t kPoolMaxBytes = 48u << 20;
constexpr std::size_t kPoolMaxBuffers = 8;

struct PixelPool {
  struct Buffer {
    std::size_t bytes;
    void* data;
  };
  std::mutex mutex;
  std::vector<Buffer> free;  // oldest first
  // Sum of the sizes in free; both must change together under the mutex, or eviction miscounts.
  std::size_t bytes = 0;
};

// Never destroyed: surfaces may end during static destruction.
PixelPool& pixelPool() {
  static PixelPool* pool = new PixelPool;
  return *pool;
}

// Cairo tells user data apart by the key's address, so this must stay one object with static
// lifetime.
const cairo_user_data_key_t pooledKey{};

// Travels with a surface as its user data, because the destroy callback gets a single pointer and
// needs the size as well.
struct PooledPixels {
  std::size_t bytes;
  void* data;
};

// Returns the newest buffer of exactly this size, or null. The old pixels are still in it, so the
// caller has to clear it.
void* takePooled(std::size_t bytes) {
  PixelPool& pool = pixelPool();
  const std::lock_guard lock(pool.mutex);
  for (auto it = pool.free.rbegin(); it != pool.free.rend(); ++it) {
    if (it->bytes != bytes) continue;
    void* data = it->data;
    pool.bytes -= bytes;
    // A reverse iterator's base() is one past its element, so stepping on first gives the forward
    // iterator to the element itself.
    pool.free.erase(std::next(it).base());
    return data;
  }
  return nullptr;
}

// Cairo's destroy callback for pooled surfaces. It takes ownership of the record and hands the
// buffer to the pool.
void givePooled(void* p) {
  auto* pixels = static_cast<PooledPixels*>(p);
  // Evicted buffers are collected here and freed after the lock is released, so other threads
  // don't wait on free().
  std::vector<void*> dropped;
  {
    PixelPool& pool = pixelPool();
    const std::lock_guard lock(pool.mutex);
    pool.free.push_back({pixels->bytes, pixels->data});
    pool.bytes += pixels->bytes;
    // The new buffer is last in line, so one larger than the whole byte limit pushes out every
    // other buffer and then itself.
    while (pool.bytes > kPoolMaxBytes || pool.free.size() > kPoolMaxBuffers) {
      dropped.push_back(pool.free.front().data);
      pool.bytes -= pool.free.front().bytes;
      pool.free.erase(pool.free.begin());
    }
  }
  for (void* data : dropped) std::free(data);
  delete pixels;
}

}  // namespace

Surface Surface::make(int width, int height) {
  checkSize(width, height);
  Surface s;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  // The stride test comes first because Cairo reports an unusable width as -1, which would turn
  // into a huge byte count. A 256x256 surface is exactly 262144 bytes and takes the pooled path;
  // 256x255 does not.
  if (stride <= 0 || bytes < kPooledMinBytes) {
    s.handle_ = SurfaceHandle::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(s.handle_.get()) != CAIRO_STATUS_SUCCESS)
      throw ArgumentError("could not create an image surface");
    return s;  // Cairo clears new image surfaces
  }
  // Matching by bytes lets shapes differ: a 512x256 buffer can serve a 256x512 surface.
  void* data = takePooled(bytes);
  if (data != nullptr) {
    std::memset(data, 0, bytes);
  } else {
    data = std::calloc(bytes, 1);  // fresh pages read as zero
    if (data == nullptr) throw ArgumentError("could not create an image surface");
  }
  // Cairo only borrows this memory and won't free it, hence the user data attached below.
  s.handle_ = SurfaceHandle::adopt(cairo_image_surface_create_for_data(static_cast<unsigned char*>(data),
                                                                       CAIRO_FORMAT_ARGB32, width, height, stride));
  auto* pixels = new PooledPixels{bytes, data};
  if (cairo_surface_status(s.handle_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s.handle_.get(), &pooledKey, pixels, givePooled) != CAIRO_STATUS_SUCCESS) {
    // The callback was not attached, so record and buffer are released by hand. The surface goes
    // first, as it still points into the buffer.
    delete pixels;
    s.handle_ = SurfaceHandle();
    std::free(data);
    throw ArgumentError("could not create an image surface");
  }
  return s;
}

Surface Surface::share(cairo_surface_t* surface) {
  // The null test must come first, since the type query reads the surface.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
    throw ArgumentError("not an image surface");
  // Pixel access reads 32-bit words.
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
    throw ArgumentError("image surfaces must be ARGB32 or RGB24");
  Surface s;
  s.handle_ = SurfaceHandle::share(surface);
  return s;
}

int Surface::width() const { return cairo_image_surface_get_width(raw()); }
int Surface::height() const { return cairo_image_surface_get_height(raw()); }
int Surface::stride() const { return cairo_image_surface_get_stride(raw()); }
void Surface::flush() const { cairo_surface_flush(raw()); }
void Surface::markDirty() const { cairo_surface_mark_dirty(raw()); }
uint8_t* Surface::data() const { return cairo_image_surface_get_data(raw()); }

uint32_t Surface::pixel(int x, int y) const {
  // Testing the handle first keeps width() and height() from querying a missing surface.
  if (!handle_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  flush();
  // The stride is in bytes, so the row offset is added before the cast, while x counts 32-bit
  // words.
  return reinterpret_cast<const uint32_t*>(data() + static_cast<std::ptrdiff_t>(y) * stride())[x];
}

void Surface::clear(Color color) const {
  cairo_t* cr = cairo_create(raw());
  // SOURCE replaces the pixels; with the default OVER, painting a transparent colour would change
  // nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, colorRed(color) / 255.0, colorGreen(color) / 255.0, colorBlue(color) / 255.0,
                        colorOpacity(color));
  cairo_paint(cr);
  cairo_destroy(cr);
}

Image Image::wrap(Surface surface) {
  if (!surface) throw ArgumentError("no surface to wrap");
  return Image(std::move(surface));
}

Image Image::fromRgba(int width, int height, std::span<const uint8_t> rgba) {
  checkSize(width, height);
  // The cast makes the whole product std::size_t; at the largest size it is 2^32, too big for int.
  // An exact match also keeps the loops below inside the input.
  if (rgba.size() != static_cast<std::size_t>(width) * height * 4)
    throw ArgumentError("RGBA data of " + std::to_string(rgba.size()) + " bytes does not match " +
                        std::to_string(width) + "x" + std::to_string(height));
  Surface s = Surface::make(width, height);
  s.flush();
  uint8_t* base = s.data();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * s.stride());
    const uint8_t* in = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4) {
      const uint32_t a = in[3];
      // Adding 127 rounds to nearest: v = 200 at a = 128 gives 25727 / 255 = 100. With a = 255 the
      // value is unchanged.
      auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
      // Shifts build the word as a number, so the result doesn't depend on the machine's byte
      // order.
      row[x] = (a << 24) | (pm(in[0]) << 16) | (pm(in[1]) << 8) | pm(in[2]);
    }
  }
  s.markDirty();
  return Image(std::move(s));
}

Image Image::clone() const {
  if (!surface_) return {};
  Surface copy = Surface::make(width(), height());
  surface_.flush();
  copy.flush();
  // Copies row by row because a shared surface may have a different stride; only width * 4 bytes
  // of each row are pixels.
  for (int y = 0; y < height(); ++y)
    std::memcpy(copy.data() + static_cast<std::ptrdiff_t>(y) * copy.stride(),
                surface_.data() + static_cast<std::ptrdiff_t>(y) * surface_.stride(),
                static_cast<std::size_t>(width()) * 4);
  copy.markDirty();
  return Image(std::move(copy));
}

namespace {

Color unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  // Avoids dividing by zero; a fully transparent pixel has no colour left to recover.
  if (a == 0) return 0;
  // The cap handles words whose channel exceeds their alpha. Rounding loses detail: 200 at alpha
  // 128 is stored as 100 and comes back as 199.
  auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
  return colorFromARGB(a, un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff));
}

}  // namespace

std::vector<uint8_t> Image::toRgba() const {
  std::vector<uint8_t> out(static_cast<std::size_t>(width()) * height() * 4);
  if (!surface_) return out;
  surface_.flush();
  // Runs through the output without row padding, while the source rows are found by stride.
  uint8_t* o = out.data();
  for (int y = 0; y < height(); ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(surface_.data() + static_cast<std::ptrdiff_t>(y) * surface_.stride());
    for (int x = 0; x < width(); ++x, o += 4) {
      const Color c = unpremultiply(row[x]);
      o[0] = colorRed(c);
      o[1] = colorGreen(c);
      o[2] = colorBlue(c);
      o[3] = colorAlpha(c);
    }
  }
  return out;
}

Color Image::pixelColor(int x, int y) const { return unpremultiply(surface_ ? surface_.pixel(x, y) : 0); }

}  // namespace tk
