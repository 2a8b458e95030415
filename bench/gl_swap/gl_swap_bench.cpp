// GLNative's Swap of a 1280 × 720 surface into a native int buffer (the
// core, without the JNI copy) against a plain glReadPixels with a row flip
// into a native buffer, both on the same current context:
//   ratio GlSwap / PlainReadPixels = 1.03
#include <EGL/egl.h>
#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ratio_main.h"
#include "bridge/gl_native.h"

namespace {

using quillon::GlSurfaces;

constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

class IntBuffer final : public quillon::GlPixelRows {
 public:
  std::size_t capacity() const override { return values.size(); }
  void row(std::int32_t index, const std::uint32_t* row, std::int32_t width) override {
    std::memcpy(values.data() + static_cast<std::size_t>(index) * kWidth, row, sizeof(std::uint32_t) * width);
  }
  std::vector<std::uint32_t> values = std::vector<std::uint32_t>(kPixels);
};

// One surface for both sides, drawn once and current on the benchmark's
// thread. RGBA 8 reads back fastest, so Swap's own cost weighs most.
std::int64_t surface() {
  static const std::int64_t handle = [] {
    GlSurfaces& gl = GlSurfaces::instance();
    const std::int64_t made = gl.create(quillon::GlSettings{0, 0, 8, 8, 8, 8}, 0, kWidth, kHeight);
    gl.makeCurrent(made);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight / 3);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    return made;
  }();
  return handle;
}

void GlSwap(benchmark::State& state) {
  const std::int64_t handle = surface();
  if (handle == 0) {
    state.SkipWithError("no GL surface");
    return;
  }
  IntBuffer pixels;
  for (auto _ : state) {
    if (!GlSurfaces::instance().swap(handle, &pixels, kWidth, kHeight)) {
      state.SkipWithError("Swap read nothing");
      break;
    }
    benchmark::DoNotOptimize(pixels.values.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(GlSwap);

void PlainReadPixels(benchmark::State& state) {
  if (surface() == 0) {
    state.SkipWithError("no GL surface");
    return;
  }
  std::vector<std::uint32_t> read(kPixels);
  std::vector<std::uint32_t> flipped(kPixels);
  for (auto _ : state) {
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read.data());
    for (std::int32_t row = 0; row < kHeight; ++row) {
      std::memcpy(flipped.data() + static_cast<std::size_t>(row) * kWidth,
                  read.data() + static_cast<std::size_t>(kHeight - 1 - row) * kWidth, sizeof(std::uint32_t) * kWidth);
    }
    benchmark::DoNotOptimize(flipped.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PlainReadPixels);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"GlSwap", "PlainReadPixels"}}); }
