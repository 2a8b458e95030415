// ModelPool: the memory that the registry's nodes and models live in, one
// pool per engine. What a cleared or destroyed registry lets go of waits in
// the pool for the next models, so that a large message reuses blocks that
// are mapped and warm instead of going through malloc for each node and
// model. Blocks are cut in order from slabs, so that a node and the model
// made next to it share neighbouring cache lines. The first slabs are 64 KiB
// of the heap; once a pool has 256 KiB, it grows by huge pages, so that
// walking the models of a large message does not miss the TLB at every
// model. A freed block waits on a stack of its size (16-byte steps up to
// 2 KiB; larger blocks and over-aligned ones go to operator new). The
// stacks are arrays rather than links through the free blocks, so that
// taking a block never waits for the block before it to come in from memory.
//
// A pool serves one engine thread. It lives while a handle to it or a block
// of it does: the engine's handle, each registry's, every block given out.
// Its slabs go back to the system only then.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "toolkit/foundation/huge_pages.h"

namespace kestrel {

class ModelPool {
 public:
  // A counted handle; copies are cheap (no atomics: one thread per pool).
  class Ref {
   public:
    Ref() = default;
    explicit Ref(ModelPool* pool) noexcept : pool_(pool) {
      if (pool_ != nullptr) pool_->hold();
    }
    Ref(const Ref& other) noexcept : Ref(other.pool_) {}
    Ref(Ref&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
      std::swap(pool_, other.pool_);
      return *this;
    }
    ~Ref() {
      if (pool_ != nullptr) pool_->release();
    }
    ModelPool& operator*() const { return *pool_; }
    ModelPool* operator->() const { return pool_; }
    explicit operator bool() const { return pool_ != nullptr; }

   private:
    ModelPool* pool_ = nullptr;
  };

  // The current engine's pool.
  static Ref current();
  // A pool of its own.
  static Ref make();

  void* allocate(std::size_t size, std::size_t alignment);
  void deallocate(void* block, std::size_t size, std::size_t alignment) noexcept;

  // Blocks given out and not yet returned.
  std::size_t blocksInUse() const { return blocks_; }

  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kLargestPooled = 2048;
  static constexpr std::size_t kSlabBytes = 64 * 1024;
  // Slab bytes a pool takes from the heap before it grows by huge pages.
  static constexpr std::size_t kHeapSlabBytes = 256 * 1024;

  struct Made {};  // only make() constructs
  explicit ModelPool(Made) {}
  ~ModelPool();
  ModelPool(const ModelPool&) = delete;
  ModelPool& operator=(const ModelPool&) = delete;

 private:
  struct SizeClass {
    // Room for every block cut since the pool last started over, so that a
    // free never allocates.
    std::vector<void*> free;
    std::size_t cut = 0;
  };
  struct Slab {
    std::byte* begin;
    std::byte* end;
    std::size_t bytes() const { return static_cast<std::size_t>(end - begin); }
  };
  static constexpr std::size_t kClasses = kLargestPooled / kStep;
  static bool pooled(std::size_t size, std::size_t alignment) { return size <= kLargestPooled && alignment <= kStep; }
  static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }

  void* cut(SizeClass& sizes, std::size_t bytes);
  void nextSlab();
  void startOver() noexcept;
  void hold() noexcept { ++users_; }
  void release() noexcept;

  // Handles and blocks out; the pool ends when this reaches zero.
  std::size_t users_ = 0;
  std::size_t blocks_ = 0;
  std::array<SizeClass, kClasses> classes_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  // Every slab in the order it is cut from; `slab_` is the one being cut.
  std::vector<Slab> slabs_;
  std::size_t slab_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> heapMemory_;
  std::vector<tk::HugeRegion> hugeMemory_;
  // The pool owns itself until its last user is gone.
  std::unique_ptr<ModelPool> self_;
};

// A standard allocator over a pool: std::allocate_shared<T>(PoolAllocator<T>(pool))
// puts an object and its count in one pooled block.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(ModelPool& pool) noexcept : pool_(&pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool_) {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pool_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { pool_->deallocate(p, n * sizeof(T), alignof(T)); }

  template <class U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool_;
  }

 private:
  template <class>
  friend class PoolAllocator;
  ModelPool* pool_;
};

}  // namespace kestrel
