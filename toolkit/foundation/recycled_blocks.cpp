#include "toolkit/foundation/recycled_blocks.h"

#include <utility>

namespace tk::recycled_blocks {

namespace {

constexpr std::size_t kClasses = kMaxBytes / kStep;

struct FreeBlock {
  FreeBlock* next;
};

// Constant-initialised and trivially destructible, so reaching it takes no
// guard, and it is still readable while the thread's other objects end.
struct Lists {
  FreeBlock* heads[kClasses];
  std::size_t kept;
  bool reaperSet;
  bool ended;  // the thread is ending: blocks go straight back
};
thread_local Lists lists{};

struct Reaper {
  ~Reaper() {
    lists.ended = true;
    for (FreeBlock*& head : lists.heads) {
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
    lists.kept = 0;
  }
};

void setReaper() {
  lists.reaperSet = true;
  thread_local Reaper reaper;
  (void)reaper;
}

constexpr std::size_t classOf(std::size_t bytes) { return (bytes - 1) / kStep; }

}  // namespace

void* allocate(std::size_t bytes) {
  if (!kRecycles || bytes > kMaxBytes || lists.ended) return ::operator new(bytes);
  const std::size_t c = classOf(bytes);
  if (FreeBlock* block = lists.heads[c]) {
    lists.heads[c] = block->next;
    lists.kept -= (c + 1) * kStep;
    return block;
  }
  return ::operator new((c + 1) * kStep);
}

void deallocate(void* block, std::size_t bytes) noexcept {
  const std::size_t size = (classOf(bytes) + 1) * kStep;
  if (!kRecycles || bytes > kMaxBytes || lists.ended || lists.kept + size > kMaxKeptBytes) {
    ::operator delete(block);
    return;
  }
  if (!lists.reaperSet) setReaper();
  const std::size_t c = classOf(bytes);
  lists.heads[c] = ::new (block) FreeBlock{lists.heads[c]};
  lists.kept += size;
}

std::size_t keptBytes() { return lists.kept; }

}  // namespace tk::recycled_blocks
