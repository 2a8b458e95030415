/*
 * Reads references to widgets and images out of a message and turns them into shared models. The
 * outside world comes in through optional callbacks: resolve finds a model by id, describe
 * supplies one to fill, imageCache finds held images and loadAhead is told of coming ids. Ids that
 * could not be resolved are gathered until resetMessage clears them for the next message.
 */
#include "kestrel/src/models/model_reader.h"

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/models/image_record.h"

namespace kestrel {

ModelReader& ModelReader::of(WidgetWireReader& r) {
  auto* model = dynamic_cast<ModelReader*>(&r);
  if (model == nullptr) throw tk::StateError("a reference field read outside a model reader");
  return *model;
}

void ModelReader::resetMessage(std::span<const uint8_t> bytes, size_t start, size_t end) {
  if (start > bytes.size()) throw tk::FormatError("a start position past the end of the bytes");
  WidgetWireReader::reset(bytes, start, end);
  enteredKeys.clear();
  enteredVersions.clear();
  missingIds.clear();
  images.clear();
  imageOwners.clear();
}

// Only an id that finds nothing is listed as missing; a model that fails the class test gives null
// without being listed.
std::shared_ptr<VWidget> ModelReader::resolveId(int64_t id, ClassTest test) {
  std::shared_ptr<VWidget> found = resolve ? resolve(id, test) : nullptr;
  if (!found) {
    missingIds.push_back(id);
    return nullptr;
  }
  if (!test(*found)) return nullptr;
  return found;
}

std::shared_ptr<VWidget> ModelReader::readItem(int64_t itemType, ClassTest test) {
  // Zero is null, odd a bare reference, even an item described in place. Both 5 and 6 carry zigzag
  // 2, id 1; after 6 a version step and the fields follow.
  const uint64_t a = varint();
  if (a == 0) return nullptr;
  const int64_t id = zigzagDecode((a - 1) >> 1);
  if (a % 2 == 0) {
    // Steps add up across items, so describe must be called after this.
    version += static_cast<int64_t>(varint());
    std::shared_ptr<VWidget> into = describe ? describe(*this, itemType, id, version) : nullptr;
    if (!into)
      throw tk::FormatError("no " + WidgetKey::typeName(itemType) + " to describe " + std::to_string(id) + " into at " +
                            std::to_string(position()));
    readFields(*into);
  }
  return resolveId(id, test);
}

void ModelReader::ListAhead::step(uint64_t i) {
  if (!r_.loadAhead || entries_ < kSpan) return;
  // Both forms of a plain reference are one varint: 2 x zigzag(id) + 1 for
  // an item, zigzag(id) + 1 for a ref; 0 is null, and an item described in
  // place (even) ends the reading ahead, as its fields cannot be skipped.
  const auto bytes = r_.data().first(r_.end());
  while (!stopped_ && read_ < entries_ && read_ <= i + kSpan) {
    const auto v = readVarint(bytes, at_);
    if (!v) {
      stopped_ = true;
      break;
    }
    int64_t id = kNoId;
    if (*v != 0) {
      if (items_ && *v % 2 == 0) {
        stopped_ = true;
        break;
      }
      id = zigzagDecode(items_ ? (*v - 1) >> 1 : *v - 1);
    }
    // A ring of 2 x kSpan slots is enough, as reading stops at entry i + kSpan.
    ids_[read_ % (2 * kSpan)] = id;
    ++read_;
  }
  const auto idAt = [&](uint64_t entry) { return entry < read_ ? ids_[entry % (2 * kSpan)] : kNoId; };
  r_.loadAhead(idAt(i + kSpan), idAt(i + kSpan / 2), idAt(i + kSpan / 4));
}

// Within a message, each use of an id gets the same object.
std::shared_ptr<VImage> ModelReader::imageFor(int64_t id) {
  if (auto it = images.find(id); it != images.end()) return it->second;
  auto pending = std::make_shared<VImage>();
  pending->id = id;
  pending->isReference = true;
  std::shared_ptr<VImage> held = imageCache ? imageCache(pending) : nullptr;
  if (!held) held = pending;
  // Still pending means no cache held it, so the record being read is noted as waiting for this
  // image.
  if (held == pending) imageOwners.emplace_back(id, currentRecordId);
  images.emplace(id, held);
  return held;
}

std::shared_ptr<VImage> ModelReader::image() {
  const uint64_t r = varint();
  if (r == 0) return nullptr;
  return imageFor(zigzagDecode(r - 1));
}

}  // namespace kestrel
