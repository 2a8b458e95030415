// Gaussian blur approximated by three successive box blurs per axis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/painting/cairo_util.h"

namespace tk {

namespace {

// Box widths whose three passes give about the requested sigma.
std::vector<int> boxSizes(double sigma) {
  const int n = 3;
  // For sigma 2 the ideal width is sqrt(17), about 4.12. The odd widths around it are 3 and 5, as
  // only an odd box has a middle pixel; mIdeal is 1.5, m rounds to 2, and the result is 3, 3 and
  // 5.
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::vector<int> sizes;
  for (int i = 0; i < n; ++i) sizes.push_back(i < m ? wl : wu);
  return sizes;
}

// One box pass over `count` pixels spaced `step` words apart, every channel.
void boxLine(uint32_t* base, int count, int step, int radius, std::vector<uint32_t>& scratch) {
  if (radius <= 0 || count <= 0) return;
  scratch.resize(static_cast<std::size_t>(count));
  // Works from a copy, because the loop overwrites base while the window still needs the old
  // values.
  for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = base[static_cast<std::ptrdiff_t>(i) * step];
  const int window = 2 * radius + 1;
  uint32_t sum[4] = {0, 0, 0, 0};
  // Pixels past either end count as transparent, so the blur fades out at the edges.
  auto at = [&](int i) -> uint32_t { return (i < 0 || i >= count) ? 0u : scratch[static_cast<std::size_t>(i)]; };
  auto addPixel = [&sum](uint32_t p, int sign) {
    // For a sign of -1 the factor wraps to 2^32 - 1; unsigned sums wrap the same way, so the
    // subtraction comes out exact.
    for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint32_t>(sign) * ((p >> (8 * c)) & 0xff);
  };
  for (int i = -radius; i <= radius; ++i) addPixel(at(i), 1);
  for (int i = 0; i < count; ++i) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (8 * c);
    base[static_cast<std::ptrdiff_t>(i) * step] = out;
    addPixel(at(i + radius + 1), 1);
    addPixel(at(i - radius), -1);
  }
}

}  // namespace

void blurPixels(uint8_t* data, int width, int height, int stride, double sigma) {
  if (sigma <= 0 || width <= 0 || height <= 0) return;
  const int words = stride / 4;
  auto* pixels = reinterpret_cast<uint32_t*>(data);
  std::vector<uint32_t> scratch;
  for (const int size : boxSizes(sigma)) {
    const int radius = (size - 1) / 2;
    for (int y = 0; y < height; ++y)
      boxLine(pixels + static_cast<std::ptrdiff_t>(y) * words, width, 1, radius, scratch);
    // Columns use the same pass with a step of one row, on the result of the rows.
    for (int x = 0; x < width; ++x) boxLine(pixels + x, height, words, radius, scratch);
  }
}

}  // namespace tk
