// A view's PNG against its golden file: each channel within the tolerance,
// but for a few anti-aliased edge pixels that may differ between font
// builds. With KESTREL_UPDATE_GOLDENS set the file is written instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/views/headless_view.h"

namespace kestrel::testing {

inline void expectPngMatchesGolden(const std::vector<uint8_t>& png, const std::filesystem::path& path,
                                   const std::string& name, int tolerance = 24) {
  if (std::getenv("KESTREL_UPDATE_GOLDENS") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden " << path << "; run with KESTREL_UPDATE_GOLDENS=1";
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int ww = 0, wh = 0, gw = 0, gh = 0;
  const auto expected = tk::decodePng(want, ww, wh);
  const auto got = tk::decodePng(png, gw, gh);
  ASSERT_EQ(ww, gw) << name;
  ASSERT_EQ(wh, gh) << name;
  size_t off = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(int(got[i]) - int(expected[i])) > tolerance) ++off;
  EXPECT_LE(off, got.size() / 500) << name << ": " << off << " channels differ";
}

}  // namespace kestrel::testing
