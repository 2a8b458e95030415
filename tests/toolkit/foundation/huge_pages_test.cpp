// Huge-page regions: whole pages, aligned to a page, writable end to end,
// and moved without being unmapped twice (ASan and the kernel check that).
#include "toolkit/foundation/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace tk {
namespace {

TEST(HugeRegionTest, IsWholeAlignedPagesAndWritable) {
  for (const std::size_t asked : {std::size_t{1}, HugeRegion::kPage, HugeRegion::kPage + 1}) {
    HugeRegion region(asked);
    ASSERT_NE(region.data(), nullptr);
    EXPECT_GE(region.size(), asked);
    EXPECT_EQ(region.size() % HugeRegion::kPage, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.data()) % HugeRegion::kPage, 0u);
    std::memset(region.data(), 0x3C, region.size());
    EXPECT_EQ(region.data()[region.size() - 1], std::byte{0x3C});
  }
}

TEST(HugeRegionTest, MovesItsPagesAndEmptyHasNone) {
  EXPECT_EQ(HugeRegion().data(), nullptr);
  EXPECT_EQ(HugeRegion(0).size(), 0u);
  HugeRegion a(1);
  std::byte* const at = a.data();
  HugeRegion b(std::move(a));
  EXPECT_EQ(b.data(), at);
  EXPECT_EQ(a.data(), nullptr);
  HugeRegion c(1);
  c = std::move(b);
  EXPECT_EQ(c.data(), at);
  c.data()[0] = std::byte{1};
}

}  // namespace
}  // namespace tk
