#include "kestrel/src/models/model_pool.h"

#include "toolkit/embedder/engine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block on a free list is poisoned, so that a use after free is reported
// as it would be for malloc's blocks.
#define KESTREL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KESTREL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KESTREL_POISON(p, n) ((void)(p), (void)(n))
#define KESTREL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kestrel {

namespace {
// The engine context's hold on its pool.
struct EnginePool {
  ModelPool::Ref pool = ModelPool::make();
};
}  // namespace

ModelPool::Ref ModelPool::current() { return tk::EngineContext::current().get<EnginePool>().pool; }

ModelPool::Ref ModelPool::make() {
  auto owned = std::make_unique<ModelPool>(Made{});
  ModelPool* pool = owned.get();
  pool->self_ = std::move(owned);
  return Ref(pool);
}

ModelPool::~ModelPool() {
  for (const Slab& slab : slabs_) KESTREL_UNPOISON(slab.begin, slab.bytes());
}

void* ModelPool::allocate(std::size_t size, std::size_t alignment) {
  void* block;
  if (!pooled(size, alignment)) {
    block = ::operator new(size, std::align_val_t(alignment));
  } else if (SizeClass& sizes = classes_[classOf(size)]; !sizes.free.empty()) {
    block = sizes.free.back();
    sizes.free.pop_back();
    KESTREL_UNPOISON(block, (classOf(size) + 1) * kStep);
  } else {
    block = cut(sizes, (classOf(size) + 1) * kStep);
  }
  ++blocks_;
  ++users_;
  return block;
}

void ModelPool::deallocate(void* block, std::size_t size, std::size_t alignment) noexcept {
  if (!pooled(size, alignment)) {
    ::operator delete(block, size, std::align_val_t(alignment));
  } else {
    classes_[classOf(size)].free.push_back(block);
    KESTREL_POISON(block, (classOf(size) + 1) * kStep);
  }
  if (--blocks_ == 0) startOver();
  release();
}

// With every block back, the next blocks are cut in order from the first
// slab again: a registry filled after one that was cleared gets its nodes
// and models side by side instead of wherever the frees left them.
void ModelPool::startOver() noexcept {
  for (SizeClass& sizes : classes_) {
    sizes.free.clear();
    sizes.cut = 0;
  }
  if (slabs_.empty()) return;
  for (const Slab& slab : slabs_) KESTREL_POISON(slab.begin, slab.bytes());
  slab_ = 0;
  next_ = slabs_.front().begin;
  end_ = slabs_.front().end;
}

void ModelPool::nextSlab() {
  if (slab_ + 1 < slabs_.size()) {
    ++slab_;
  } else {
    Slab made;
    if (heapMemory_.size() * kSlabBytes < kHeapSlabBytes) {
      heapMemory_.push_back(std::make_unique_for_overwrite<std::byte[]>(kSlabBytes));
      made = {heapMemory_.back().get(), heapMemory_.back().get() + kSlabBytes};
    } else {
      hugeMemory_.emplace_back(tk::HugeRegion::kPage);
      made = {hugeMemory_.back().data(), hugeMemory_.back().data() + hugeMemory_.back().size()};
    }
    KESTREL_POISON(made.begin, made.bytes());
    slabs_.push_back(made);
    slab_ = slabs_.size() - 1;
  }
  next_ = slabs_[slab_].begin;
  end_ = slabs_[slab_].end;
}

void* ModelPool::cut(SizeClass& sizes, std::size_t bytes) {
  if (sizes.free.capacity() <= sizes.cut) sizes.free.reserve(sizes.cut < 32 ? 64 : 2 * sizes.cut);
  // The rest of the slab is left unused: less than one of the largest blocks.
  if (static_cast<std::size_t>(end_ - next_) < bytes) nextSlab();
  void* block = next_;
  next_ += bytes;
  ++sizes.cut;
  KESTREL_UNPOISON(block, bytes);
  return block;
}

void ModelPool::release() noexcept {
  if (--users_ != 0) return;
  // The last statement that touches the pool: it ends here.
  std::unique_ptr<ModelPool> last = std::move(self_);
}

}  // namespace kestrel
