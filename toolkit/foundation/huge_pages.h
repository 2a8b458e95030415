// Memory for large tables that are walked in no particular order (the
// registry's models and slots). It is mapped in whole 2 MiB pages and marked
// for the kernel's transparent huge pages: one TLB entry then covers what
// would take 512, and a walk over megabytes of models stops missing the TLB
// on nearly every model. Where the kernel gives no huge pages the memory is
// plain pages, as good as malloc's.
#pragma once

#include <cstddef>

namespace tk {

class HugeRegion {
 public:
  static constexpr std::size_t kPage = std::size_t{2} << 20;

  HugeRegion() = default;
  // At least `bytes`, rounded up to whole pages, aligned to one; throws
  // std::bad_alloc when the system has no room.
  explicit HugeRegion(std::size_t bytes);
  ~HugeRegion();
  HugeRegion(HugeRegion&& other) noexcept;
  HugeRegion& operator=(HugeRegion&& other) noexcept;
  HugeRegion(const HugeRegion&) = delete;
  HugeRegion& operator=(const HugeRegion&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tk
