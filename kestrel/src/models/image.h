// The host image cache: every image the host described with content, by id,
// so that a later bare reference resolves to the same VImage. An image is
// dropped one event-loop turn after the host says it is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "kestrel/src/models/image_record.h"

namespace kestrel {

class HostImageCache {
 public:
  static HostImageCache& current();

  std::shared_ptr<VImage> rememberOrResolve(const std::shared_ptr<VImage>& image);
  void forget(int64_t id);
  std::shared_ptr<VImage> heldAt(int64_t id) const;

 private:
  std::unordered_map<int64_t, std::shared_ptr<VImage>> held_;
};

bool hasContent(const VImage& image);
// The engine's cache: a reference resolves to the held image (or stays
// itself); an image with content is held under its id.
std::shared_ptr<VImage> rememberOrResolveImage(const std::shared_ptr<VImage>& image);
// Drops the image of an id in a later turn, unless it was replaced meanwhile.
void forgetImage(int64_t id);

}  // namespace kestrel
