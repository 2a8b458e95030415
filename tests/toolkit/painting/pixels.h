// Pixel checks shared by the painting tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "toolkit/painting/canvas.h"

namespace tk::testing {

inline std::string hex(Color c) {
  std::ostringstream s;
  s << "0x" << std::hex << std::setw(8) << std::setfill('0') << c;
  return s.str();
}

// Every channel of the unpremultiplied colour at (x, y) within `tolerance`;
// colour channels are not compared where both are fully transparent.
inline ::testing::AssertionResult colorNear(const Surface& s, int x, int y, Color expected, int tolerance = 2) {
  const Color got = Image::wrap(s).pixelColor(x, y);
  const int shifts[4] = {24, 16, 8, 0};
  const bool bothClear = colorAlpha(got) == 0 && colorAlpha(expected) == 0;
  for (int i = 0; i < (bothClear ? 1 : 4); ++i) {
    const int a = (got >> shifts[i]) & 0xff, b = (expected >> shifts[i]) & 0xff;
    if (std::abs(a - b) > tolerance)
      return ::testing::AssertionFailure()
             << "pixel (" << x << ", " << y << ") is " << hex(got) << ", expected " << hex(expected);
  }
  return ::testing::AssertionSuccess();
}

// Every pixel of got within `tolerance` of the same pixel of expected.
inline ::testing::AssertionResult pixelsNear(const Surface& got, const Surface& expected, int tolerance) {
  if (got.width() != expected.width() || got.height() != expected.height())
    return ::testing::AssertionFailure() << "the sizes differ";
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      auto near = colorNear(got, x, y, Image::wrap(expected).pixelColor(x, y), tolerance);
      if (!near) return near;
    }
  }
  return ::testing::AssertionSuccess();
}

inline int alphaAt(const Surface& s, int x, int y) {
  return static_cast<int>(colorAlpha(Image::wrap(s).pixelColor(x, y)));
}

}  // namespace tk::testing
