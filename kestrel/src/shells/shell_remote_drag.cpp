#include "kestrel/src/shells/shell_remote_drag.h"

#include <cmath>

#include "kestrel/src/images/image_decode.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace {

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
    if (!byte.isInt() || byte.asInt() < 0 || byte.asInt() > 255) return std::nullopt;
    image.bytes.push_back(static_cast<std::uint8_t>(byte.asInt()));
  }
  image.size = {numberOf(body.find("width")), numberOf(body.find("height"))};
  image.offset = {numberOf(body.find("x")), numberOf(body.find("y"))};
  // The host's size is trusted only as far as the bytes bear it out.
  int width = 0, height = 0;
  try {
    image.image = decodeImage(image.bytes);
    width = image.image.width();
    height = image.image.height();
  } catch (const std::exception& e) {
    tk::logLine(std::string("[remote-drag] drag image ignored: ") + e.what());
    return std::nullopt;
  }
  if (image.size.width < 0 || image.size.height < 0 || image.size.width > width || image.size.height > height) {
    tk::logLine("[remote-drag] drag image ignored: its size exceeds its " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
    return std::nullopt;
  }
  return image;
}

bool RemoteDragReceiver::handle(std::int64_t kind, std::optional<tk::Offset> position, std::int64_t operation) {
  operation_ = operation;
  if (!position) {
    imagePosition_.setValue(std::nullopt);
    return kind != kDrop;
  }
  switch (kind) {
    case kOver:
      // An image of empty size is never drawn.
      if (pending_ && pending_->size.width > 0 && pending_->size.height > 0) {
        imagePosition_.setValue(tk::Offset{position->dx + pending_->offset.dx, position->dy + pending_->offset.dy});
      }
      return true;
    case kLeave: imagePosition_.setValue(std::nullopt); return true;
    case kDrop: imagePosition_.setValue(std::nullopt); return dropAt_ && dropAt_(*position);
    default: return true;
  }
}

// Nothing is told: whatever showed the image goes with the receiver's owner.
void RemoteDragReceiver::dispose() { pending_.reset(); }

}  // namespace kestrel
