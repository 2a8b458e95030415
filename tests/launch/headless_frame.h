// What the renderer draws with no entry arguments in a headless view of a
// window's size, laid on a white window: the frame a window that shows the
// same engine must show. For the tests of the programs that open windows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/app/main.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

// Pixels as 0xRRGGBB, row by row.
using Pixels = std::vector<std::uint32_t>;

inline Pixels headlessFrame(int width, int height) {
  tk::Engine engine({});
  tk::Engine::Scope scope(engine);
  std::unique_ptr<tk::HeadlessView> view;
  engine.startOnThisThread([&](const std::vector<std::string>& arguments) {
    view = std::make_unique<tk::HeadlessView>(tk::Size{double(width), double(height)});
    kestrel::runMain(arguments);
  });
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  const bool drawn = engine.loop().runUntil(
      [&] { return view && binding.frameNumber() >= 1 && !binding.hasScheduledFrame(); }, 30'000'000);
  EXPECT_TRUE(drawn) << "the headless engine drew no frame";
  Pixels out;
  if (!view) return out;
  const std::vector<std::uint8_t> rgba = view->readRgba();
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c)
      pixel = (pixel << 8) | ((rgba[i + c] * rgba[i + 3] + 255 * (255 - rgba[i + 3]) + 127) / 255);
    out.push_back(pixel);
  }
  view.reset();
  engine.shutdown();
  return out;
}

// How many pixels differ by more than `tolerance` in a channel.
inline std::size_t differing(const Pixels& a, const Pixels& b, int tolerance = 3) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > tolerance) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace kestrel::testing
