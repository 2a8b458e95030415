// Drags that started in another native window and move over a shell. The
// host relays them to the shell under the pointer; the shell's receiver
// keeps the drag image the host sent, shows it at each "over" report and
// hands a drop to the drop target under the point. A drop with no target
// answers false, and the shell tells the host so (235).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"

namespace kestrel {

// The drag image of the host: PNG bytes, its logical size and the offset
// of its top-left corner from the pointer.
struct PendingDragImage {
  std::vector<std::uint8_t> bytes;
  tk::Image image;  // the bytes decoded
  tk::Size size;
  tk::Offset offset;
};

// The image record of operation 237, checked: a map whose "segments" are
// bytes (integers 0 to 255, at least one) forming a PNG whose pixels are at
// least the given logical size; sizes and offsets that are absent or not
// numbers count as 0. None for anything else.
std::optional<PendingDragImage> dragImageOf(const TaggedValue& body);

class RemoteDragReceiver {
 public:
  enum Kind : std::int64_t { kOver = 1, kLeave = 2, kDrop = 3, kFeedback = 4 };
  // Hands a drop at a global position to the target there; false without one.
  using DropAt = std::function<bool(tk::Offset global)>;

  explicit RemoteDragReceiver(DropAt dropAt) : dropAt_(std::move(dropAt)) {}

  void setPendingImage(PendingDragImage image) { pending_ = std::move(image); }
  const std::optional<PendingDragImage>& pendingImage() const { return pending_; }
  // Where the drag image shows (global), none while hidden.
  tk::ValueNotifier<std::optional<tk::Offset>>& imagePosition() { return imagePosition_; }
  std::int64_t dropOperation() const { return operation_; }

  // One report of the source; false for a drop that found no target.
  bool handle(std::int64_t kind, std::optional<tk::Offset> position, std::int64_t operation);
  void dispose();

 private:
  DropAt dropAt_;
  std::optional<PendingDragImage> pending_;
  tk::ValueNotifier<std::optional<tk::Offset>> imagePosition_{std::nullopt};
  std::int64_t operation_ = 0;
};

}  // namespace kestrel
