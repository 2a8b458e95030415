// Small blocks kept for reuse, per thread, for objects made and dropped by
// the thousand each frame (widget configurations): a freed block waits in
// a list of its size (16-byte steps up to kMaxBytes) for the next object
// of that size, so neither side runs the general heap's slow paths, such
// as consolidating thousands of freed chunks when a large block is asked
// for. Blocks come from and go back to operator new and delete one by one,
// so any thread may free a block another made (it joins the freeing
// thread's lists); a thread's lists are freed when it ends, and are kept
// below kMaxKeptBytes.
//
//   auto w = std::allocate_shared<const W>(tk::RecyclingAllocator<W>(), ...);
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tk {

namespace recycled_blocks {

// Kept blocks would hide a use after free from the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRecycles = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kRecycles = false;
#else
inline constexpr bool kRecycles = true;
#endif
#else
inline constexpr bool kRecycles = true;
#endif

inline constexpr std::size_t kStep = 16;
inline constexpr std::size_t kMaxBytes = 512;
inline constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20;

// A block of at least `bytes` (not 0), aligned as operator new aligns.
void* allocate(std::size_t bytes);
// `bytes` as given to allocate.
void deallocate(void* block, std::size_t bytes) noexcept;
// What the calling thread keeps, for tests.
std::size_t keptBytes();

}  // namespace recycled_blocks

template <class T>
class RecyclingAllocator {
 public:
  using value_type = T;
  RecyclingAllocator() = default;
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}  // NOLINT: rebinding converts implicitly
  T* allocate(std::size_t n) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      return std::allocator<T>().allocate(n);
    } else {
      return static_cast<T*>(recycled_blocks::allocate(n * sizeof(T)));
    }
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      std::allocator<T>().deallocate(p, n);
    } else {
      recycled_blocks::deallocate(p, n * sizeof(T));
    }
  }
  template <class U>
  bool operator==(const RecyclingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tk
