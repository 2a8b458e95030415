/*
 * Checks drag images sent by the host and leads a drop target through a drag from another window.
 * handle takes each report: it first updates the image and cursor, then hit-tests the shell and
 * passes enter, over, leave and drop to the negotiator it finds. An image waits in pending_ until
 * an over or feedback report with a position takes it, and other reports discard it. The widgets
 * from layer read the receiver's fields when changes_ notifies, so fields are set before the
 * notification. They point into the receiver, which has to outlive them.
 */
#include "kestrel/src/shells/shell_remote_drag.h"

#include <cmath>

#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_widgets.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/log.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// Missing values, other types, NaN and infinities all become 0, so the comparisons in dragImageOf
// see finite numbers only.
double numberOf(const TaggedValue* value) {
  if (value == nullptr) return 0;
  if (value->isInt()) return static_cast<double>(value->asInt());
  if (value->isDouble() && std::isfinite(value->asDouble())) return value->asDouble();
  return 0;
}

}  // namespace

std::optional<PendingDragImage> dragImageOf(const TaggedValue& body) {
  if (!body.isMap()) return std::nullopt;
  const TaggedValue* segments = body.find("segments");
  if (segments == nullptr || !segments->isList() || segments->asList().empty()) return std::nullopt;
  PendingDragImage image;
  image.bytes.reserve(segments->asList().size());
  for (const TaggedValue& byte : segments->asList()) {
    // One bad entry rejects the whole image; the range test also keeps the cast to a byte from
    // wrapping.
    if (!byte.isInt() || byte.asInt() < 0 || byte.asInt() > 255) return std::nullopt;
    image.bytes.push_back(static_cast<std::uint8_t>(byte.asInt()));
  }
  image.size = {numberOf(body.find("width")), numberOf(body.find("height"))};
  image.offset = {numberOf(body.find("x")), numberOf(body.find("y"))};
  // Tested before decoding, so an oversized claim costs no decode. Negative sizes pass here and
  // are refused after it.
  if (image.size.width > kMaxRemoteDragImageSide || image.size.height > kMaxRemoteDragImageSide) {
    tk::logLine("[remote-drag] drag image ignored: larger than " +
                std::to_string(static_cast<int>(kMaxRemoteDragImageSide)) + " a side");
    return std::nullopt;
  }
  // The host's size is trusted only as far as the bytes bear it out.
  int width = 0, height = 0;
  try {
    // A decoder exception ends here as a logged refusal and does not reach the caller.
    image.image = decodeImage(image.bytes);
    width = image.image.width();
    height = image.image.height();
  } catch (const std::exception& e) {
    tk::logLine(std::string("[remote-drag] drag image ignored: ") + e.what());
    return std::nullopt;
  }
  // A 32 x 32 image may claim 16 x 16 but not 64 x 64. A size of 0 passes, and showImage later
  // treats it as no image.
  if (image.size.width < 0 || image.size.height < 0 || image.size.width > width || image.size.height > height) {
    tk::logLine("[remote-drag] drag image ignored: its size exceeds its " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
    return std::nullopt;
  }
  return image;
}

// Prefers the overlay's own hit test and falls back to the shell's render box, which has to be
// attached and laid out. With neither, the path stays empty.
std::shared_ptr<DropTargetNegotiatorState> RemoteDragReceiver::targetAt(tk::BuildContext& shell, tk::Offset position) {
  ControlOverlayState* overlay = ControlOverlayState::of(shell);
  tk::HitTestResult hits;
  if (overlay != nullptr) {
    hits = overlay->hitTestContent(position);
  } else if (const auto* box = dynamic_cast<const tk::RenderBox*>(shell.renderObject());
             box != nullptr && box->attached() && box->hasSize()) {
    const std::optional<tk::Matrix> toLocal = box->getTransformTo(nullptr).invert();
    // A transform without an inverse cannot map the window position into the box, so there is no
    // target.
    if (!toLocal) return nullptr;
    // Pushed for the duration of the hit test so that the path records how window positions map
    // into the box; the pop below has to match it.
    hits.pushTransform(*toLocal);
    const_cast<tk::RenderBox*>(box)->hitTest(hits, toLocal->mapPoint(position));
    hits.popTransform();
  }
  return negotiatorOnPath(hits, /*needsTargetId=*/true);
}

void RemoteDragReceiver::changeTarget(const std::shared_ptr<DropTargetNegotiatorState>& target, tk::Offset position) {
  const std::shared_ptr<DropTargetNegotiatorState> current = current_.lock();
  // Staying on the same target sends no second enter. An expired current target locks to null and
  // so equals having none.
  if (target == current) return;
  // The old target is left before the new one is entered. It may have been unmounted during the
  // drag, and then gets no call.
  if (current && current->mounted()) current->remoteLeave();
  current_ = target;
  if (target) target->remoteEnter(position);
}

// Feedback returns early and touches neither hit test nor target. Over, leave and drop settle the
// image first and the target afterwards.
bool RemoteDragReceiver::handle(tk::BuildContext& shell, std::int64_t kind, std::optional<tk::Offset> position,
                                std::int64_t feedback) {
  if (kind == kFeedback) {
    if (position) {
      feedback_ = feedback;
      // The exchange empties pending_, so each pending image is handed on once; later reports only
      // move it.
      std::optional<PendingDragImage> image = std::exchange(pending_, std::nullopt);
      showImage(*position, std::move(image), /*always=*/true);
      changes_.notifyListeners();
    }
    return true;
  }
  if (kind == kOver && position) {
    std::optional<PendingDragImage> image = std::exchange(pending_, std::nullopt);
    showImage(*position, std::move(image), /*always=*/false);
  } else {
    // Leave, drop and an over without a position all clear the image and cursor, before any target
    // hears of the drop.
    pending_.reset();
    removeEntries();
  }
  if (kind == kLeave || !position) {
    if (const auto current = current_.lock(); current && current->mounted()) current->remoteLeave();
    current_.reset();
    // A lost position is treated like a leave; only a drop then answers false, because it reached
    // no target.
    return kind != kDrop;
  }
  if (kind != kOver && kind != kDrop) return true;
  // A drop is hit-tested afresh, so it can still change the target: the old one gets leave, the
  // new one enter, over and then drop.
  const std::shared_ptr<DropTargetNegotiatorState> target = targetAt(shell, *position);
  changeTarget(target, *position);
  if (target) target->remoteOver(*position);
  if (kind == kOver) return true;
  // Cleared before remoteDrop, so a report handled during the drop no longer finds this target and
  // sends it no leave. The local pointer keeps it alive for the call.
  current_.reset();
  if (!target) return false;
  target->remoteDrop(*position);
  return true;
}

void RemoteDragReceiver::showImage(tk::Offset position, std::optional<PendingDragImage> image, bool always) {
  if (image && (image->size.width <= 0 || image->size.height <= 0)) image.reset();
  // Without a new image, an existing entry only moves, and none is created unless always is set. A
  // new image falls through and replaces the one shown.
  if (!image && (imageEntry_ || !always)) {
    // An image already shown follows the pointer.
    if (imageEntry_ && shown_)
      imagePosition_.setValue(tk::Offset{position.dx + shown_->offset.dx, position.dy + shown_->offset.dy});
    if (imageEntry_) changes_.notifyListeners();
    return;
  }
  imageEntry_ = true;
  shown_ = std::move(image);
  // The offset is added to the pointer: pointer (200, 100) and offset (-8, -8) place the corner at
  // (192, 92). An entry without an image has no position.
  imagePosition_.setValue(
      shown_ ? std::optional(tk::Offset{position.dx + shown_->offset.dx, position.dy + shown_->offset.dy})
             : std::nullopt);
  changes_.notifyListeners();
}

void RemoteDragReceiver::removeEntries() {
  // Read before the fields are cleared, so that a call with nothing shown causes no rebuild.
  const bool had = imageEntry_ || feedback_;
  imageEntry_ = false;
  shown_.reset();
  feedback_.reset();
  imagePosition_.setValue(std::nullopt);
  if (had) changes_.notifyListeners();
}

tk::WidgetPtr RemoteDragReceiver::layer(std::function<tk::RenderObject*()> shellBox) {
  // Shares the pointer without owning it: changes_ is a member, and a normal shared_ptr would try
  // to delete it.
  const std::shared_ptr<tk::Listenable> changes(std::shared_ptr<void>{}, &changes_);
  // The targets under the drag framed, under its image.
  tk::WidgetPtr frames = tk::Positioned::fill(dropBorderLayer(
      [this] {
        std::vector<std::shared_ptr<DropTargetNegotiatorState>> mine;
        const auto current = current_.lock();
        for (auto& target : DropBorders::instance().framed(/*remote=*/true)) {
          // The list comes from a shared instance and may hold other targets; only the one this
          // receiver is over gets a frame here.
          if (target == current) mine.push_back(std::move(target));
        }
        return mine;
      },
      &changes_));
  tk::WidgetPtr image = tk::make<tk::ListenableBuilder>(changes, [this,
                                                                  shellBox = std::move(shellBox)](tk::BuildContext&) {
    std::vector<tk::WidgetPtr> layers;
    const auto* box = dynamic_cast<const tk::RenderBox*>(shellBox ? shellBox() : nullptr);
    // Image positions are in window coordinates, so the shell's transform is inverted at each
    // build. Until the box is attached and laid out, the image is left out, but the cursor still
    // shows.
    const auto inverse =
        box != nullptr && box->attached() && box->hasSize() ? box->getTransformTo(nullptr).invert() : std::nullopt;
    if (const auto& at = imagePosition_.value(); at && shown_ && inverse) {
      const tk::Offset local = inverse->mapPoint(*at);
      layers.push_back(tk::make<tk::Positioned>(
          tk::Positioned::Edges{local.dx, local.dy, std::nullopt, std::nullopt, shown_->size.width,
                                shown_->size.height},
          tk::make<tk::IgnorePointer>(tk::make<RawImageBox>(shown_->image, shown_->size.width, shown_->size.height))));
    }
    if (feedback_) {
      // The cursor the other window answered, over the whole shell.
      layers.push_back(tk::Positioned::fill(tk::make<tk::MouseRegion>(
          tk::MouseRegion::Callbacks{}, nullptr, DndDropAnswer::cursorFor(*feedback_), /*opaque=*/false)));
    }
    if (layers.empty()) return tk::WidgetPtr(tk::make<tk::SizedBox>(0.0, 0.0));
    return tk::WidgetPtr(tk::make<tk::Stack>(std::move(layers)));
  });
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(frames), std::move(image)});
}

// Clears the state without notifying, so teardown asks for no rebuild, and the current target is
// forgotten without a remoteLeave.
void RemoteDragReceiver::dispose() {
  pending_.reset();
  imageEntry_ = false;
  shown_.reset();
  feedback_.reset();
  current_.reset();
}

void installShellDragHooks() {
  setShellConversionLookup([](tk::BuildContext& context) -> std::optional<DisplayConversion> {
    ShellImpl* shell = context.findAncestorStateOfType<ShellImpl>();
    if (shell == nullptr) return std::nullopt;
    // The conversion can outlive the shell, so it holds only a weak reference. Once the shell is
    // gone or unmounted, points come back unchanged.
    std::weak_ptr<tk::State> weak = shell->weak_from_this();
    return DisplayConversion([weak](tk::Offset p) {
      const auto state = weak.lock();
      return state && state->mounted() ? static_cast<ShellImpl&>(*state).toDisplay(p) : p;
    });
  });
}

}  // namespace kestrel
