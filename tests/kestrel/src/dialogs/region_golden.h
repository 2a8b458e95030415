// A region of a headless view against goldens/<name>.png (KESTREL_GOLDEN_DIR),
// each channel within a tolerance, a few anti-aliased pixels excepted. With
// KESTREL_UPDATE_GOLDENS set the region is written instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/views/headless_view.h"

namespace kestrel::testing {

// Cuts a rectangle out of the view's pixels and, by an environment variable, either writes it as a
// PNG or compares it with the stored one. The cut is clamped to the view first, and both branches
// use that clamped size. The sizes must match before the byte loop runs, because it indexes the
// decoded image by the length of the cut.
inline void expectRegionGolden(const tk::HeadlessView& view, tk::Rect region, const std::string& name,
                               int tolerance = 24) {
  const std::vector<uint8_t> rgba = view.readRgba();
  const int vw = static_cast<int>(view.logicalSize().width), vh = static_cast<int>(view.logicalSize().height);
  const int x0 = std::clamp(static_cast<int>(region.left), 0, vw), y0 = std::clamp(static_cast<int>(region.top), 0, vh);
  // The lower bound is x0, so a region with its sides swapped gives an empty cut, not a negative
  // width.
  const int x1 = std::clamp(static_cast<int>(region.right), x0, vw),
            y1 = std::clamp(static_cast<int>(region.bottom), y0, vh);
  std::vector<uint8_t> got;
  for (int y = y0; y < y1; ++y) {
    // Four bytes a pixel: at width 400, pixel (10, 2) starts at (2 * 400 + 10) * 4 = 3240.
    const auto row = rgba.begin() + (static_cast<std::ptrdiff_t>(y) * vw + x0) * 4;
    got.insert(got.end(), row, row + static_cast<std::ptrdiff_t>(x1 - x0) * 4);
  }
  const auto path = std::filesystem::path(KESTREL_GOLDEN_DIR) / (name + ".png");
  if (std::getenv("KESTREL_UPDATE_GOLDENS") != nullptr) {
    const auto png = tk::encodePng(x1 - x0, y1 - y0, got);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden " << path << "; run with KESTREL_UPDATE_GOLDENS=1";
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int ww = 0, wh = 0;
  const auto expected = tk::decodePng(want, ww, wh);
  ASSERT_EQ(ww, x1 - x0) << name;
  ASSERT_EQ(wh, y1 - y0) << name;
  size_t off = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(int(got[i]) - int(expected[i])) > tolerance) ++off;
  // Channels are counted, not pixels: a 40 x 40 cut has 6,400 and may differ in 12; below 500 none
  // may.
  EXPECT_LE(off, got.size() / 500) << name << ": " << off << " channels differ";
}

}  // namespace kestrel::testing
