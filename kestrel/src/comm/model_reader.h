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
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/comm/v_change.h"
#include "kestrel/src/gen/model_base.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

// A field number that the model's class chain does not read.
struct WireUnknownProperty : tk::FormatError {
  // As a tk::FormatError this is also caught by handlers for malformed input, so a handler that
  // treats unknown fields differently must come before those.
  WireUnknownProperty(int64_t tag, const WireReadable& model);
  int64_t tag;
  std::string modelClass;
};

// The list checksum of a list of models: h = n, then h = (31h + id) mod 2^30.
template <class T>
int64_t wireListChecksum(const std::vector<std::shared_ptr<T>>& list);

// Reads move pos_ forward up to limit_, and a null, an absent value and an empty list are kept
// apart on the wire by sending counts and ids shifted by one. References go through the callbacks
// that the owner installs, so those must be set before records with references are read.
class ModelReader {
 public:
  using ClassTest = bool (*)(const VWidget&);
  using Resolve = std::function<std::shared_ptr<VWidget>(int64_t id, ClassTest test)>;
  using Describe = std::function<std::shared_ptr<VWidget>(ModelReader& r, int64_t type, int64_t id, int64_t version)>;
  using ImageCache = std::function<std::shared_ptr<VImage>(const std::shared_ptr<VImage>& pending)>;

  ModelReader() = default;
  explicit ModelReader(std::span<const uint8_t> bytes, size_t start = 0);

  // Points the reader at new bytes; clears the per-message lists and maps.
  void reset(std::span<const uint8_t> bytes, size_t start = 0, std::optional<size_t> end = std::nullopt);

  size_t position() const { return pos_; }
  void setPosition(size_t pos);
  size_t limit() const { return limit_; }
  // Narrows reads to [position, limit); never beyond the bytes given.
  void setLimit(size_t limit);
  // The subtraction is unsigned and relies on pos_ staying at or below limit_. Past it the result
  // would wrap to a huge number, and the count checks in refs(), items() and listChange() would no
  // longer stop anything.
  size_t remaining() const { return limit_ - pos_; }

  // --- primitive forms ---
  uint8_t u8();
  uint32_t u32();
  uint64_t varint();
  int64_t varintValue();  // a varint that must fit a signed 64-bit value
  int64_t zigzag();
  bool boolean() { return u8() != 0; }
  std::optional<bool> boolBoxed();
  std::optional<int64_t> intBoxed();
  double float32();
  double float64();
  std::optional<std::u16string> string();
  std::optional<std::vector<uint8_t>> bytes();
  std::optional<std::vector<int64_t>> ints();
  std::optional<std::vector<std::optional<std::u16string>>> strings();
  std::optional<std::vector<std::u16string>> stringsAbsentAsEmpty();
  std::optional<std::vector<double>> floats();
  std::optional<std::vector<char16_t>> chars();
  std::optional<std::vector<int64_t>> runs();
  std::optional<uint32_t> colorBits();
  std::vector<uint8_t> bytesSince(size_t start) const;

  // --- records ---
  // A record ended by a zero delta.
  void fields(WireReadable& model);
  // Fields up to `end` (no end byte); each field number goes to `keys` when given.
  void readProperties(WireReadable& model, size_t end, WireKeys* keys = nullptr);

  // One byte comes first: 0 gives null, any other value is followed by a record that fields()
  // reads up to its zero delta.
  template <class T>
  std::shared_ptr<T> object() {
    if (!boolean()) return nullptr;
    auto model = std::make_shared<T>();
    fields(*model);
    return model;
  }
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> objects(bool dropAbsent);
  template <class E, class F>
  std::optional<std::vector<E>> list(F element, bool dropAbsent);

  // --- references ---
  template <class T>
  std::shared_ptr<T> ref();
  // held is the list as it stands before this read. It is needed only when the wire brings a list
  // change; it is not modified, and the result is a new list.
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> refs(const std::optional<std::vector<std::shared_ptr<T>>>& held);
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> items(int64_t itemType,
                                                      const std::optional<std::vector<std::shared_ptr<T>>>& held);
  std::shared_ptr<VImage> image();
  // The image model of this message for an id (made pending on first use).
  std::shared_ptr<VImage> imageFor(int64_t id);

  // Installed by the owner (the registry).
  Resolve resolve;
  Describe describe;
  ImageCache imageCache;

  int64_t version = 0;
  int64_t currentRecordId = 0;
  std::vector<int64_t> enteredKeys;
  std::vector<int64_t> enteredVersions;
  std::vector<int64_t> missingIds;
  std::unordered_map<int64_t, std::shared_ptr<VImage>> images;
  std::vector<std::pair<int64_t, int64_t>> imageOwners;  // image id -> record id, first met

  // Stands where a plain list has its count plus one, so a plain list of exactly 2^31 elements
  // cannot be expressed.
  static constexpr uint64_t kListChangeMarker = 0x80000001ULL;
  static constexpr int kMaxDepth = 64;

 private:
  template <class T>
  static bool accepts(const VWidget& m) {
    // Subclasses of T pass too. Being a static function without captures, each instance fits the
    // plain ClassTest pointer.
    return dynamic_cast<const T*>(&m) != nullptr;
  }
  const uint8_t* take(size_t n);
  // A count sent as n + 1 (0 = null); n checked against the bytes left.
  std::optional<size_t> count(size_t minBytesEach);
  std::shared_ptr<VWidget> resolveId(int64_t id, ClassTest test);
  std::shared_ptr<VWidget> readItem(int64_t itemType, ClassTest test, bool& present);
  // Never returns, so the checks that call it need no return of their own.
  [[noreturn]] void fail(const std::string& what) const;
  // Scope guard for one level of nesting. The destructor gives the level back on every way out,
  // including an exception thrown while a nested record is read.
  struct Depth {
    explicit Depth(ModelReader& r);
    ~Depth() { --r.depth_; }
    ModelReader& r;
  };
  template <class T, class Element>
  std::vector<std::shared_ptr<T>> listChange(const std::optional<std::vector<std::shared_ptr<T>>>& held,
                                            Element element);

  // A plain pointer that owns nothing: the bytes must outlive the reads. A default-made reader has
  // a limit of 0 and so nothing left to read.
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  size_t limit_ = 0;
  int depth_ = 0;
};

// --- templates ---

template <class T>
int64_t wireListChecksum(const std::vector<std::shared_ptr<T>>& list) {
  // The order of the ids matters, and a null element counts as id 0. Ids 5 and 7 give 2, then 31 x
  // 2 + 5 = 67, then 31 x 67 + 7 = 2084. The mask at each step keeps the product small; an empty
  // list gives 0.
  uint64_t h = list.size();
  for (const auto& m : list) h = (31 * h + static_cast<uint64_t>(m ? m->id : 0)) & 0x3FFFFFFFULL;
  return static_cast<int64_t>(h);
}

// Each slot starts with a byte: 0 is one empty slot, 2 is a run of empty slots with its length
// after it, and any other value starts a record. With n = 4, the bytes 2, 3, 1 and then a record
// leave slots 0 to 2 null and fill slot 3.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ModelReader::objects(bool dropAbsent) {
  const auto n = count(1);
  if (!n) return std::nullopt;
  Depth depth(*this);
  std::vector<std::shared_ptr<T>> slots(*n);
  size_t i = 0;
  while (i < *n) {
    const uint8_t b = u8();
    if (b == 0) {
      ++i;
    } else if (b == 2) {
      const uint64_t skip = varint();
      // Compared with the slots left rather than by adding to i, since a huge run length could
      // wrap the sum.
      if (skip > *n - i) fail("a run of empty slots past the end of the list");
      i += static_cast<size_t>(skip);
    } else {
      auto model = std::make_shared<T>();
      fields(*model);
      slots[i++] = std::move(model);
    }
  }
  // Done last, because the runs above count positions in the full list.
  if (dropAbsent) std::erase(slots, nullptr);
  return slots;
}

// The element function gets this reader and must consume its own bytes. The test of e is compiled
// whatever dropAbsent says, so E must support operator!; with dropAbsent, a plain number 0 or
// false would be dropped as absent.
template <class E, class F>
std::optional<std::vector<E>> ModelReader::list(F element, bool dropAbsent) {
  const auto n = count(1);
  if (!n) return std::nullopt;
  std::vector<E> out;
  out.reserve(*n);
  for (size_t i = 0; i < *n; ++i) {
    E e = element(*this);
    if (dropAbsent && !e) continue;
    out.push_back(std::move(e));
  }
  return out;
}

template <class T>
std::shared_ptr<T> ModelReader::ref() {
  const uint64_t r = varint();
  if (r == 0) return nullptr;
  // One is taken off so that 0 can mean null while id 0 stays usable; the rest is zigzag. So 1 is
  // id 0, 2 is id -1, 3 is id 1 and 21 is id 10.
  const uint64_t z = r - 1;
  const int64_t id = static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
  // The class test goes along to the resolver, and the cast still checks the answer: a model of
  // another class comes out as null.
  return std::dynamic_pointer_cast<T>(resolveId(id, &accepts<T>));
}

// Builds the new list from three parts: the held elements before start, the added ones, and the
// held ones after the removed range. Held ids 10, 20, 30 with start 1, removed 1 and one added id
// 25 give 10, 25, 30, whose checksum is 99788.
template <class T, class Element>
std::vector<std::shared_ptr<T>> ModelReader::listChange(const std::optional<std::vector<std::shared_ptr<T>>>& held,
                                                        Element element) {
  // Lets list be a reference in both cases. Without a held list, only start 0 and removed 0 pass
  // the check below.
  static const std::vector<std::shared_ptr<T>> kEmpty;
  const auto& list = held ? *held : kEmpty;
  const uint64_t checksum = varint();
  const uint64_t start = varint();
  const uint64_t removed = varint();
  const uint64_t added = varint();
  // start is tested first so that the subtraction cannot wrap. With 3 held and start 2, at most 1
  // can be removed.
  if (start > list.size() || removed > list.size() - start)
    fail("a list change past the end of the " + std::to_string(list.size()) + " held, at " + std::to_string(pos_));
  if (added > remaining()) fail("a list change adding more elements than bytes left");
  std::vector<std::shared_ptr<T>> out(list.begin(), list.begin() + static_cast<ptrdiff_t>(start));
  for (uint64_t i = 0; i < added; ++i) {
    // Null elements are left out, so the checksum below covers the list without them.
    if (auto m = element()) out.push_back(std::move(m));
  }
  out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(start + removed), list.end());
  // Detects a change that was made against a different list than the one held. Since out is a
  // copy, a failure leaves the held list as it was.
  if (static_cast<uint64_t>(wireListChecksum(out)) != checksum)
    fail("a list change made against another list, at " + std::to_string(pos_));
  return out;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ModelReader::refs(
    const std::optional<std::vector<std::shared_ptr<T>>>& held) {
  const uint64_t v = varint();
  // 0 is a null list, while 1 is an empty one (n = 0).
  if (v == 0) return std::nullopt;
  if (v == kListChangeMarker) return listChange<T>(held, [this] { return ref<T>(); });
  const uint64_t n = v - 1;
  // Checked before reserve(), so that a corrupt count cannot ask for a huge allocation.
  if (n > remaining()) fail("a list of " + std::to_string(n) + " references with " + std::to_string(remaining()) + " bytes left");
  std::vector<std::shared_ptr<T>> out;
  out.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    // References that give null are skipped, so the result can be shorter than n.
    if (auto m = ref<T>()) out.push_back(std::move(m));
  }
  return out;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ModelReader::items(
    int64_t itemType, const std::optional<std::vector<std::shared_ptr<T>>>& held) {
  const uint64_t v = varint();
  if (v == 0) return std::nullopt;
  // Shared by the plain form and the list change. present only satisfies readItem(): an item that
  // yields null is dropped whatever the flag says.
  auto one = [&]() -> std::shared_ptr<T> {
    bool present = false;
    return std::dynamic_pointer_cast<T>(readItem(itemType, &accepts<T>, present));
  };
  if (v == kListChangeMarker) return listChange<T>(held, one);
  const uint64_t n = v - 1;
  if (n > remaining()) fail("a list of " + std::to_string(n) + " items with " + std::to_string(remaining()) + " bytes left");
  std::vector<std::shared_ptr<T>> out;
  out.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    if (auto m = one()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kestrel
