// Drags that started in another native window and move over a shell. The
// host relays them to the shell under the pointer (234, kinds 1 over, 2
// leave, 3 drop, 4 feedback) with the drag image the source captured (237).
// The shell's receiver draws that image under the pointer, shows the drop
// cursor the host asks for (4), and drives the drop-target negotiator under
// the point through its remote entry points. A drop with no target answers
// false, and the shell tells the host so (235).
//
// installShellDragHooks lets drags inside a shell report themselves across
// windows in the shell's display coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The drag image of the host: PNG bytes, its logical size and the offset
// of its top-left corner from the pointer.
struct PendingDragImage {
  std::vector<std::uint8_t> bytes;
  tk::Image image;  // the bytes decoded
  tk::Size size;
  tk::Offset offset;
};

// The largest drag image drawn, in logical pixels a side.
inline constexpr double kMaxRemoteDragImageSide = 1024;

// The image record of operation 237, checked: a map whose "segments" are
// bytes (integers 0 to 255, at least one) forming a PNG whose pixels are at
// least the given logical size, at most kMaxRemoteDragImageSide a side;
// sizes and offsets that are absent or not numbers count as 0. None for
// anything else.
std::optional<PendingDragImage> dragImageOf(const TaggedValue& body);

class RemoteDragReceiver {
 public:
  enum Kind : std::int64_t { kOver = 1, kLeave = 2, kDrop = 3, kFeedback = 4 };

  void setPendingImage(PendingDragImage image) { pending_ = std::move(image); }
  void setPendingImage(std::nullopt_t) { pending_.reset(); }
  const std::optional<PendingDragImage>& pendingImage() const { return pending_; }
  // Where the drag image shows (window coordinates), none while none does.
  tk::ValueNotifier<std::optional<tk::Offset>>& imagePosition() { return imagePosition_; }
  // The operation the drop cursor shows, none while the host asked for none.
  const std::optional<std::int64_t>& feedback() const { return feedback_; }
  // The negotiator the drag is over, if any.
  std::shared_ptr<DropTargetNegotiatorState> currentTarget() const { return current_.lock(); }

  // One report of the host at a window position; `shell` is the receiving
  // shell's context (its hit test). False for a drop that found no target.
  bool handle(tk::BuildContext& shell, std::int64_t kind, std::optional<tk::Offset> position, std::int64_t feedback);
  // The image and the cursor over the shell's content, filling it.
  tk::WidgetPtr layer(std::function<tk::RenderObject*()> shellBox);
  void dispose();

 private:
  void showImage(tk::Offset position, std::optional<PendingDragImage> image, bool always);
  void removeEntries();
  void changeTarget(const std::shared_ptr<DropTargetNegotiatorState>& target, tk::Offset position);
  static std::shared_ptr<DropTargetNegotiatorState> targetAt(tk::BuildContext& shell, tk::Offset position);

  std::optional<PendingDragImage> pending_;
  bool imageEntry_ = false;
  std::optional<PendingDragImage> shown_;
  tk::ValueNotifier<std::optional<tk::Offset>> imagePosition_{std::nullopt};
  std::optional<std::int64_t> feedback_;
  std::weak_ptr<DropTargetNegotiatorState> current_;
  tk::ChangeNotifier changes_;
};

void installShellDragHooks();

}  // namespace kestrel
