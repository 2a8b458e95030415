// ModelReader: reads model records and their values from "wire" bytes, every
// read bounds-checked against a limit (the end of the record or frame being
// read), and resolves references between models: single refs, ref lists,
// item lists with inline descriptions, list changes and image references.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/models/model_base.h"
#include "kestrel/src/models/v_change.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

// The list checksum of a list of models: h = n, then h = (31h + id) mod 2^30.
template <class T>
int64_t wireListChecksum(const std::vector<std::shared_ptr<T>>& list);

class ModelReader : public WidgetWireReader {
 public:
  using ClassTest = bool (*)(const VWidget&);
  using Resolve = std::function<std::shared_ptr<VWidget>(int64_t id, ClassTest test)>;
  using Describe = std::function<std::shared_ptr<VWidget>(ModelReader& r, int64_t type, int64_t id, int64_t version)>;
  using ImageCache = std::function<std::shared_ptr<VImage>(const std::shared_ptr<VImage>& pending)>;
  // Loads ahead what resolving ids soon will read: the table slot of the
  // farthest, the node of a nearer one, the model of the nearest, so that
  // each step finds what the step before brought in. kNoId stands for none.
  using LoadAhead = std::function<void(int64_t slotOf, int64_t nodeOf, int64_t modelOf)>;
  static constexpr int64_t kNoId = INT64_MIN;

  ModelReader() = default;
  explicit ModelReader(std::span<const uint8_t> bytes, size_t start = 0) : WidgetWireReader(bytes, start) {}

  // The model reader behind a reader handed to readWire; reference fields
  // can only be read through one.
  static ModelReader& of(WidgetWireReader& r);

  // Points the reader at new bytes; clears the per-message lists and maps.
  void resetMessage(std::span<const uint8_t> bytes, size_t start, size_t end);
  // Reads stop at `end` from now on (never beyond the bytes given).
  void narrow(size_t start, size_t end) { WidgetWireReader::reset(data(), start, end); }

  void readProperties(WireReadable& model, size_t end, WireKeys* keys) {
    WidgetWireReader::readProperties(model, end, keys ? &keys->raw() : nullptr);
  }
  using WidgetWireReader::readProperties;

  // --- references ---
  template <class T>
  std::shared_ptr<T> ref();
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> refs(const OptionalList<std::shared_ptr<T>>& held);
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> items(int64_t itemType, const OptionalList<std::shared_ptr<T>>& held);
  std::shared_ptr<VImage> image();
  // The image model of this message for an id (made pending on first use).
  std::shared_ptr<VImage> imageFor(int64_t id);

  // Installed by the owner (the registry).
  Resolve resolve;
  Describe describe;
  ImageCache imageCache;
  LoadAhead loadAhead;

  int64_t version = 0;
  int64_t currentRecordId = 0;
  std::vector<int64_t> enteredKeys;
  std::vector<int64_t> enteredVersions;
  std::vector<int64_t> missingIds;
  std::unordered_map<int64_t, std::shared_ptr<VImage>> images;
  std::vector<std::pair<int64_t, int64_t>> imageOwners;  // image id -> record id, first met

  static constexpr uint64_t kListChangeMarker = 0x80000001ULL;

 private:
  template <class T>
  static bool accepts(const VWidget& m) {
    // Most references name a model of exactly the field's class.
    return typeid(m) == typeid(T) || dynamic_cast<const T*>(&m) != nullptr;
  }
  std::shared_ptr<VWidget> resolveId(int64_t id, ClassTest test);
  std::shared_ptr<VWidget> readItem(int64_t itemType, ClassTest test);
  // The ids of a list's coming entries, read ahead of the reader for as long
  // as every entry before is a plain reference (one varint).
  class ListAhead {
   public:
    // `items`: entries of an item list, else of a reference list.
    ListAhead(const ModelReader& r, uint64_t entries, bool items)
        : r_(r), at_(r.position()), entries_(entries), items_(items) {}
    // Before entry i is read.
    void step(uint64_t i);

   private:
    static constexpr uint64_t kSpan = 16;
    const ModelReader& r_;
    size_t at_;
    uint64_t entries_;
    bool items_;
    uint64_t read_ = 0;
    bool stopped_ = false;
    int64_t ids_[2 * kSpan];
  };
  template <class T, class Element>
  std::vector<std::shared_ptr<T>> listChange(const OptionalList<std::shared_ptr<T>>& held, Element element);
};

// --- templates ---

template <class T>
int64_t wireListChecksum(const std::vector<std::shared_ptr<T>>& list) {
  uint64_t h = list.size();
  for (const auto& m : list) h = (31 * h + static_cast<uint64_t>(m ? m->id : 0)) & 0x3FFFFFFFULL;
  return static_cast<int64_t>(h);
}

template <class T>
std::shared_ptr<T> ModelReader::ref() {
  const uint64_t r = varint();
  if (r == 0) return nullptr;
  // resolveId answers only models that passed the class test.
  return std::static_pointer_cast<T>(resolveId(zigzagDecode(r - 1), &accepts<T>));
}

template <class T, class Element>
std::vector<std::shared_ptr<T>> ModelReader::listChange(const OptionalList<std::shared_ptr<T>>& held, Element element) {
  static const std::vector<std::shared_ptr<T>> kEmpty;
  const auto& list = held ? *held : kEmpty;
  const uint64_t checksum = varint();
  const uint64_t start = varint();
  const uint64_t removed = varint();
  const uint64_t added = varint();
  if (start > list.size() || removed > list.size() - start)
    throw tk::FormatError("a list change past the end of the " + std::to_string(list.size()) + " held, at " +
                          std::to_string(position()));
  need(added);
  std::vector<std::shared_ptr<T>> out(list.begin(), list.begin() + static_cast<ptrdiff_t>(start));
  for (uint64_t i = 0; i < added; ++i) {
    if (auto m = element()) out.push_back(std::move(m));
  }
  out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(start + removed), list.end());
  if (static_cast<uint64_t>(wireListChecksum(out)) != checksum)
    throw tk::FormatError("a list change made against another list, at " + std::to_string(position()));
  return out;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ModelReader::refs(const OptionalList<std::shared_ptr<T>>& held) {
  const uint64_t v = varint();
  if (v == 0) return std::nullopt;
  if (v == kListChangeMarker) return listChange<T>(held, [this] { return ref<T>(); });
  const uint64_t n = v - 1;
  need(n);
  std::vector<std::shared_ptr<T>> out;
  out.reserve(static_cast<size_t>(n));
  ListAhead ahead(*this, n, false);
  for (uint64_t i = 0; i < n; ++i) {
    ahead.step(i);
    if (auto m = ref<T>()) out.push_back(std::move(m));
  }
  return out;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ModelReader::items(int64_t itemType,
                                                                  const OptionalList<std::shared_ptr<T>>& held) {
  const uint64_t v = varint();
  if (v == 0) return std::nullopt;
  auto one = [&]() -> std::shared_ptr<T> { return std::static_pointer_cast<T>(readItem(itemType, &accepts<T>)); };
  if (v == kListChangeMarker) return listChange<T>(held, one);
  const uint64_t n = v - 1;
  need(n);
  std::vector<std::shared_ptr<T>> out;
  out.reserve(static_cast<size_t>(n));
  ListAhead ahead(*this, n, true);
  for (uint64_t i = 0; i < n; ++i) {
    ahead.step(i);
    if (auto m = one()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kestrel
