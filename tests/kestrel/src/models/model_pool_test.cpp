// The pool behind the registry's nodes and models: freed blocks come back,
// blocks of every size are usable and apart, and the pool outlives its
// handles for as long as a block of it is out (ASan checks the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/model_pool.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

TEST(ModelPoolTest, AFreedBlockIsGivenOutAgainForItsSize) {
  const ModelPool::Ref pool = ModelPool::make();
  const auto make = pooledWidgetMakerOf("TreeItem");
  ASSERT_NE(make, nullptr);
  auto first = make(*pool);
  auto second = make(*pool);
  EXPECT_EQ(pool->blocksInUse(), 2u);
  // The raw address is only compared later, never followed, as the model behind it is destroyed on
  // the next line.
  const VWidget* firstAt = first.get();
  first.reset();
  EXPECT_EQ(pool->blocksInUse(), 1u);
  const auto again = make(*pool);
  EXPECT_EQ(again.get(), firstAt);
  EXPECT_EQ(again->widgetName, "TreeItem");
  EXPECT_NE(std::dynamic_pointer_cast<VTreeItem>(again), nullptr);
}

struct Shape {
  std::size_t size, alignment;
};

class ModelPoolSizes : public ::testing::TestWithParam<std::vector<Shape>> {};

// Runs each set of sizes through three rounds of allocate, fill, compare and free. Blocks that
// bypass the pool's lists, being too large or over-aligned, are counted in blocksInUse all the
// same: the last two sets have three shapes, so 40 copies make 120 blocks.
TEST_P(ModelPoolSizes, BlocksAreAlignedWritableAndApart) {
  const ModelPool::Ref pool = ModelPool::make();
  struct Block {
    std::uint8_t* at;
    Shape shape;
  };
  std::vector<Block> blocks;
  // Three rounds, the second and third reusing what the one before freed.
  for (int round = 0; round < 3; ++round) {
    for (int copy = 0; copy < 40; ++copy) {
      for (const Shape& s : GetParam()) {
        auto* at = static_cast<std::uint8_t*>(pool->allocate(s.size, s.alignment));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % s.alignment, 0u);
        std::memset(at, 0xA5, s.size);
        blocks.push_back({at, s});
      }
    }
    // Sorting a copy by address makes it enough to compare neighbours: if each block ends at or
    // before the start of the next, no two overlap.
    std::vector<Block> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
      EXPECT_LE(sorted[i - 1].at + sorted[i - 1].shape.size, sorted[i].at);
    EXPECT_EQ(pool->blocksInUse(), blocks.size());
    // The block is handed back with the same size and alignment it was asked for, since the call
    // tells the pool nothing else about it.
    for (const Block& b : blocks) pool->deallocate(b.at, b.shape.size, b.shape.alignment);
    blocks.clear();
    EXPECT_EQ(pool->blocksInUse(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModelPoolSizes,
                         ::testing::Values(std::vector<Shape>{{1, 1}, {16, 8}, {17, 8}, {100, 16}, {488, 16}},
                                           // the largest pooled size, just past it, and far past a slab
                                           std::vector<Shape>{{ModelPool::kLargestPooled, 16},
                                                              {ModelPool::kLargestPooled + 1, 16},
                                                              {3 * ModelPool::kSlabBytes, 16}},
                                           // over-aligned blocks go around the lists
                                           std::vector<Shape>{{64, 64}, {24, 32}, {4096, 4096}}));

TEST(ModelPoolTest, BlocksOutliveEveryHandle) {
  std::shared_ptr<VWidget> kept;
  {
    // When this scope ends the handle and the label are gone, and only the tree model still holds
    // a block of the pool.
    const ModelPool::Ref pool = ModelPool::make();
    kept = pooledWidgetMakerOf("Tree")(*pool);
    auto other = pooledWidgetMakerOf("Label")(*pool);
  }
  // The pool lives on in the last block; ASan reports any use after it ends.
  kept->style = 7;
  EXPECT_EQ(kept->widgetName, "Tree");
  kept.reset();
}

// Every record here is well formed: a refresh request means one failed.
void failOnRefresh(int64_t id) { ADD_FAILURE() << "unexpected refresh request for " << id; }

// The inner scope tears down the registry first and the engine last, while node and model stay
// out. Reading and releasing them afterwards shows that neither needs the registry or the engine
// any more.
TEST(ModelPoolTest, RegistryNodesOutliveTheirRegistryAndEngine) {
  NodePtr node;
  std::shared_ptr<VWidget> model;
  {
    tk::Engine engine({}, tk::ClockMode::fake);
    tk::Engine::Scope scope(engine);
    auto registry = std::make_unique<VRegistry>();
    registry->setRefreshSink(failOnRefresh);
    registry->applyWire(WireMessage().whole(130, 7, 1, RecordBytes().field(2881).string("kept")).bytes());
    node = registry->nodeAt(WidgetKey::of(type::kTreeItem, 7));
    ASSERT_NE(node, nullptr);
    model = node->model;
  }
  EXPECT_EQ(model->id, 7);
  EXPECT_EQ(std::dynamic_pointer_cast<VTreeItem>(model)->text, u"kept");
  node.reset();
  model.reset();
}

TEST(ModelPoolTest, TheNextRegistryStartsEmptyOnTheTablesTheLastOneLeft) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  // The list count 2 announces one child, written as 4 * id + 1, so item 1000 goes out as 4001.
  const auto tree = [](int64_t id, int64_t item) {
    RecordBytes fields;
    fields.field(5958).varint(2).varint(4 * uint64_t(item) + 1);
    return WireMessage()
        .whole(126, id, 1, fields)
        .whole(130, item, 0, RecordBytes().field(2881).string("item"))
        .bytes();
  };
  {
    auto first = std::make_unique<VRegistry>();
    first->setRefreshSink(failOnRefresh);
    first->applyWire(tree(1, 1000));
    ASSERT_NE(first->valueAt(WidgetKey::of(type::kTreeItem, 1000)), nullptr);
  }
  // The first registry was destroyed at the end of the block above, so the second can pick up its
  // tables.
  auto second = std::make_unique<VRegistry>();
  second->setRefreshSink(failOnRefresh);
  // Checked before anything is applied, so entries left over from item 1000 would show here.
  EXPECT_TRUE(second->nodes().empty());
  EXPECT_TRUE(second->referrersOf(WidgetKey::of(type::kTreeItem, 1000)).empty());
  second->applyWire(tree(2, 2000));
  EXPECT_EQ(second->nodes().size(), 2u);
  EXPECT_EQ(second->valueAt(WidgetKey::of(type::kTreeItem, 1000)), nullptr);
  EXPECT_EQ(second->referrersOf(WidgetKey::of(type::kTreeItem, 2000)),
            std::vector<int64_t>{WidgetKey::of(type::kTree, 2)});
}

TEST(ModelPoolTest, OnceEveryBlockIsBackBlocksAreCutInOrderAgain) {
  const ModelPool::Ref pool = ModelPool::make();
  // Past the heap slabs, into huge-page slabs.
  const std::size_t count = (ModelPool::kHeapSlabBytes + 2 * tk::HugeRegion::kPage) / 480;
  const auto cutAll = [&] {
    std::vector<void*> out;
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(pool->allocate(480, 16));
      std::memset(out.back(), 0x5A, 480);
    }
    return out;
  };
  const std::vector<void*> first = cutAll();
  // Freeing in another order than that of allocation, half reversed and then turned by seven,
  // leaves the free blocks jumbled. The second cut can match the first only if the pool starts
  // over from its slabs once the last block is back.
  std::vector<void*> shuffled = first;
  std::reverse(shuffled.begin(), shuffled.begin() + static_cast<std::ptrdiff_t>(count / 2));
  std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
  for (void* b : shuffled) pool->deallocate(b, 480, 16);
  EXPECT_EQ(pool->blocksInUse(), 0u);
  const std::vector<void*> again = cutAll();
  EXPECT_EQ(again, first);
  // With blocks still out, a freed one is reused where it is.
  pool->deallocate(again[5], 480, 16);
  EXPECT_EQ(pool->allocate(480, 16), again[5]);
  // Block 5 was handed out again at the same address, so each pointer in the list is still freed
  // exactly once.
  for (void* b : again) pool->deallocate(b, 480, 16);
}

#if defined(__SANITIZE_ADDRESS__)
// The pool keeps the freed memory, so the expected report is a use after poison, not the heap's
// use after free; it depends on the pool poisoning blocks it gets back. The write runs in the
// child process of the death test.
TEST(ModelPoolDeathTest, AUseAfterFreeIsReported) {
  const ModelPool::Ref pool = ModelPool::make();
  auto model = pooledWidgetMakerOf("TreeItem")(*pool);
  VWidget* freed = model.get();
  model.reset();
  EXPECT_DEATH({ freed->style = 1; }, "use-after-poison");
}
#endif

}  // namespace
}  // namespace kestrel
