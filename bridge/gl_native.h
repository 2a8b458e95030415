// Offscreen GL surfaces for the host's GLCanvas: a desktop GL context on an
// EGL pbuffer of Mesa's surfaceless platform (no window, no X display), in
// the pixel format of SWT's 14 settings, read back into the host's pixels
// at each swap. The JNI exports (gl_exports.cpp) sit on this core, which
// has no JNI of its own, so that tests and benchmarks drive it directly.
//
// Handles are ids from a table of live surfaces, never addresses: an id is
// not given out twice, so 0, negative, unknown and destroyed handles name
// nothing and the operations answer false or do nothing. Every operation
// may come from any thread; the GL ones use the calling thread's current
// context, as GL does.
//
//   const auto h = GlSurfaces::instance().create(glSettingsOf(data), 0, 640, 480);
//   GlSurfaces::instance().makeCurrent(h);  // ... the host draws ...
//   GlSurfaces::instance().swap(h, &rows, 640, 480);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quillon {

// SWT's pixel-format settings in the host's order: double buffer, stereo,
// red, green, blue, alpha, depth, stencil, accumulation red, green, blue
// and alpha, sample buffers, samples.
enum GlSetting : std::size_t {
  kGlDoubleBuffer,
  kGlStereo,
  kGlRedSize,
  kGlGreenSize,
  kGlBlueSize,
  kGlAlphaSize,
  kGlDepthSize,
  kGlStencilSize,
  kGlAccumRedSize,
  kGlAccumGreenSize,
  kGlAccumBlueSize,
  kGlAccumAlphaSize,
  kGlSampleBuffers,
  kGlSamples,
  kGlSettingCount,
};
using GlSettings = std::array<std::int32_t, kGlSettingCount>;

// The first 14 values; missing ones count as 0.
GlSettings glSettingsOf(std::span<const std::int32_t> values);

// The EGL config attributes (EGL_NONE-terminated) that the settings ask
// for: a GL-renderable pbuffer with each size above 0 as a minimum. Stereo
// has no EGL config: none. Double buffering and accumulation sizes ask for
// nothing, since a pbuffer has one colour buffer and EGL no accumulation.
std::optional<std::vector<std::int32_t>> glConfigAttributes(const GlSettings& settings);
bool glAsksForAccumulation(const GlSettings& settings);

// Where a read-back goes, the top row first (GL's last).
class GlPixelRows {
 public:
  virtual ~GlPixelRows() = default;
  // How many values the destination holds.
  virtual std::size_t capacity() const = 0;
  // Row `index` (0 at the top) of `width` 0xAARRGGBB values.
  virtual void row(std::int32_t index, const std::uint32_t* values, std::int32_t width) = 0;
};

namespace gl_detail {
class Surface;
}

class GlSurfaces {
 public:
  // Process-wide, as GL contexts are; never destroyed.
  static GlSurfaces& instance();

  // A surface of (max(width, 1), max(height, 1)) sharing objects with the
  // surface `share` names (when it names one); 0 when no config, context
  // or pbuffer of that size can be made.
  std::int64_t create(const GlSettings& settings, std::int64_t share, std::int32_t width, std::int32_t height);
  // A new pbuffer for the same context; false when none of that size can be made.
  bool setSize(std::int64_t handle, std::int32_t width, std::int32_t height);
  // Handle 0 leaves the calling thread without a current context.
  void makeCurrent(std::int64_t handle);
  bool isCurrent(std::int64_t handle) const;
  // Reads (0, 0, width, height) into `rows` (null for no destination) and
  // flushes, leaving the thread's current context as it was. False without
  // a read: no destination, a size not above 0, beyond the surface or the
  // destination, or a context that cannot be made current here.
  bool swap(std::int64_t handle, GlPixelRows* rows, std::int32_t width, std::int32_t height);
  void destroy(std::int64_t handle);

 private:
  std::shared_ptr<gl_detail::Surface> find(std::int64_t handle) const;

  mutable std::mutex lock_;
  std::map<std::int64_t, std::shared_ptr<gl_detail::Surface>> live_;
  std::int64_t lastHandle_ = 0;
};

}  // namespace quillon
