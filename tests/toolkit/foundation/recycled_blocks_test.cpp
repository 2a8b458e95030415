#include "toolkit/foundation/recycled_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tk {
namespace {

namespace blocks = recycled_blocks;

// A freed block serves the next request of its size step, and only that;
// a large one goes straight back to the heap.
TEST(RecycledBlocks, AFreedBlockServesTheNextOfItsSize) {
  const std::size_t kept = blocks::keptBytes();
  void* a = blocks::allocate(100);
  blocks::deallocate(a, 100);
  if (!blocks::kRecycles) {
    EXPECT_EQ(blocks::keptBytes(), kept);
    return;
  }
  EXPECT_EQ(blocks::keptBytes(), kept + 112);
  void* other = blocks::allocate(120);  // another step
  EXPECT_NE(other, a);
  void* same = blocks::allocate(97);  // the same step
  EXPECT_EQ(same, a);
  EXPECT_EQ(blocks::keptBytes(), kept);
  blocks::deallocate(other, 120);
  blocks::deallocate(same, 97);

  const std::size_t before = blocks::keptBytes();
  blocks::deallocate(blocks::allocate(blocks::kMaxBytes + 1), blocks::kMaxBytes + 1);
  EXPECT_EQ(blocks::keptBytes(), before);
}

// Objects shared between threads may end on either; a thread's kept
// blocks end with it (the leak checker of the sanitizer build sees them).
TEST(RecycledBlocks, ObjectsMadeOnOneThreadEndOnAnother) {
  std::vector<std::shared_ptr<const std::string>> made;
  for (int i = 0; i < 1000; ++i) {
    made.push_back(std::allocate_shared<const std::string>(RecyclingAllocator<std::string>(), 40, 'x'));
  }
  std::size_t keptThere = 0;
  std::thread([&] {
    made.clear();
    keptThere = blocks::keptBytes();
    for (int i = 0; i < 1000; ++i) {
      made.push_back(std::allocate_shared<const std::string>(RecyclingAllocator<std::string>(), 40, 'y'));
    }
  }).join();
  if (blocks::kRecycles) {
    EXPECT_GE(keptThere, 1000u * 48);
  }
  ASSERT_EQ(made.size(), 1000u);
  EXPECT_EQ(*made.back(), std::string(40, 'y'));
  made.clear();
}

}  // namespace
}  // namespace tk
