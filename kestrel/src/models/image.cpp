/*
 * Looks images up by id in the current engine context's cache, which the free functions below
 * reach through current(). rememberOrResolve both fills and reads the table, while forget only
 * schedules a removal, so an id still resolves until that later turn runs.
 */
#include "kestrel/src/models/image.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

HostImageCache& HostImageCache::current() { return tk::EngineContext::current().get<HostImageCache>(); }

bool hasContent(const VImage& image) { return image.imageData || image.svgContent || image.remoteRef; }

// An unheld reference comes back unchanged, and a non-reference without content leaves the held
// entry alone.
std::shared_ptr<VImage> HostImageCache::rememberOrResolve(const std::shared_ptr<VImage>& image) {
  if (!image || !image->id) return image;
  if (image->isReference.value_or(false)) {
    const auto it = held_.find(*image->id);
    return it == held_.end() ? image : it->second;
  }
  if (hasContent(*image)) held_[*image->id] = image;
  return image;
}

void HostImageCache::forget(int64_t id) {
  const auto it = held_.find(id);
  if (it == held_.end()) return;
  // Held weakly, so the waiting task does not keep the image alive.
  std::weak_ptr<VImage> forgotten = it->second;
  tk::EngineContext* context = &tk::EngineContext::current();
  // A later turn: references read by the rest of this batch still resolve.
  tk::Loop::current().post([this, context, id, forgotten] {
    // Checked before held_ is touched, because the task may run after its engine context has gone.
    if (tk::EngineContext::currentOrNull() != context) return;
    const auto now = held_.find(id);
    if (now != held_.end() && now->second == forgotten.lock()) held_.erase(now);
  });
}

std::shared_ptr<VImage> HostImageCache::heldAt(int64_t id) const {
  const auto it = held_.find(id);
  return it == held_.end() ? nullptr : it->second;
}

std::shared_ptr<VImage> rememberOrResolveImage(const std::shared_ptr<VImage>& image) {
  return HostImageCache::current().rememberOrResolve(image);
}

void forgetImage(int64_t id) { HostImageCache::current().forget(id); }

}  // namespace kestrel
