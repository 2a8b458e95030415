#include "toolkit/foundation/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace tk {

HugeRegion::HugeRegion(std::size_t bytes) {
  if (bytes == 0) return;
  if (bytes > SIZE_MAX - 2 * kPage) throw std::bad_alloc();
  const std::size_t size = (bytes + kPage - 1) / kPage * kPage;
  // Map one page more than asked and trim both ends, so that the region
  // starts on a page boundary.
  const std::size_t mapped = size + kPage;
  void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t aligned = (start + kPage - 1) / kPage * kPage;
  if (aligned > start) munmap(at, aligned - start);
  if (const std::uintptr_t tail = start + mapped - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<std::byte*>(aligned);
  size_ = size;
  // Only a hint: without it (or without the kernel's support) the region
  // still works with small pages.
  madvise(data_, size_, MADV_HUGEPAGE);
}

HugeRegion::~HugeRegion() {
  if (data_ != nullptr) munmap(data_, size_);
}

HugeRegion::HugeRegion(HugeRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HugeRegion& HugeRegion::operator=(HugeRegion&& other) noexcept {
  HugeRegion moved(std::move(other));
  std::swap(data_, moved.data_);
  std::swap(size_, moved.size_);
  return *this;
}

}  // namespace tk
