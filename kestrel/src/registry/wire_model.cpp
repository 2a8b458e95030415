// The "swt.tessel.wire" message: record headers first (so references between
// records resolve in any order), then each record under the delivery gate.
// Every read is bounded by the message's end and by each record's length.
#include <algorithm>
#include <cstring>
#include <string>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/node_map.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrel {

namespace {
enum RecordKind : int64_t { kWhole = 1, kChange = 2, kImage = 3, kHolder = 4 };

int64_t checkedVersion(int64_t sum, uint64_t delta) {
  if (delta > uint64_t(INT64_MAX) - uint64_t(sum < 0 ? 0 : sum))
    throw tk::FormatError("a version beyond 64 bits in a wire message");
  return sum + static_cast<int64_t>(delta);
}
}  // namespace

void VRegistry::Scratch::ensure(size_t count) {
  if (slots >= count) return;
  // Every slot that a message reads is written by its first pass first.
  slots = count < 16 ? 16 : count * 2;
  records = std::make_unique_for_overwrite<RecordHeader[]>(slots);
}

void VRegistry::installCallbacks(ModelReader& reader) {
  reader.resolve = [this](int64_t id, ModelReader::ClassTest test) { return heldById(id, test); };
  reader.describe = [this](ModelReader& r, int64_t type, int64_t id, int64_t version) {
    return enterInPlace(r, type, id, version);
  };
  reader.loadAhead = [this](int64_t slotOf, int64_t nodeOf, int64_t modelOf) { loadAheadIds(slotOf, nodeOf, modelOf); };
  reader.imageCache = [this](const std::shared_ptr<VImage>& pending) {
    return imageCache_ ? imageCache_(pending) : rememberOrResolveImage(pending);
  };
}

void VRegistry::applyWire(std::span<const uint8_t> bytes, size_t start, std::optional<size_t> end) {
  const size_t stop = std::min(end.value_or(bytes.size()), bytes.size());
  if (start > stop) throw tk::FormatError("a wire message that starts past its end");
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  if (depth_ == 1) {
    if (!wireReader_) {
      wireReader_ = std::make_unique<ModelReader>();
      installCallbacks(*wireReader_);
    }
    wireReader_->resetMessage(bytes, start, stop);
    applyMessage(*wireReader_, scratch_, stop);
  } else {
    ModelReader nested;
    installCallbacks(nested);
    nested.resetMessage(bytes, start, stop);
    Scratch scratch;
    applyMessage(nested, scratch, stop);
  }
}

namespace {
// A varint of at most nine bytes that ends before `limit`; false for any
// other, which the checked reader then reads or reports.
inline bool boundedVarint(const uint8_t* bytes, size_t& pos, size_t limit, uint64_t& value) {
  uint64_t v = 0;
  size_t p = pos;
  for (int shift = 0; shift < 63; shift += 7) {
    if (p >= limit) return false;
    const uint8_t b = bytes[p++];
    v |= uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) {
      pos = p;
      value = v;
      return true;
    }
  }
  return false;
}

// A varint at p, unchecked (the caller knows nine bytes are there), p moved
// past it; false past nine bytes. Each byte after the first is added less
// one, which takes off the continuation bit of the byte before it: a short
// varint is a load, a branch and an add a byte.
[[gnu::always_inline]] inline bool farVarint(const uint8_t*& p, uint64_t& value) {
  uint64_t v = p[0];
  if (v < 0x80) {
    value = v;
    ++p;
    return true;
  }
  const uint8_t* const at = p;
  const auto byteEnds = [&](int i) {
    const uint64_t b = at[i];
    v += (b - 1) << (7 * i);
    return b < 0x80;
  };
  // Unrolled, so that each way out moves p by a constant.
  if (byteEnds(1)) {
    p = at + 2;
  } else if (byteEnds(2)) {
    p = at + 3;
  } else if (byteEnds(3)) {
    p = at + 4;
  } else {
    int i = 4;
    while (i < 9 && !byteEnds(i)) ++i;
    if (i == 9) return false;
    p = at + i + 1;
  }
  value = v;
  return true;
}

// The most an unbounded quick header reads: its kind and a change's five
// varints of nine bytes.
constexpr size_t kQuickHeaderBytes = 1 + 5 * 9;

// sum + delta, false when it goes beyond 64 bits.
inline bool addVersion(int64_t sum, uint64_t delta, int64_t& version) {
  return static_cast<int64_t>(delta) >= 0 && !__builtin_add_overflow(sum, static_cast<int64_t>(delta), &version);
}
}  // namespace

// The checked reader costs a call or two per value; most headers are a
// handful of short varints, read here straight from the bytes. Unbounded,
// kQuickHeaderBytes are there, varints are read unchecked and a header that
// overran its record is found after. Never throws: whatever is
// wrong is left to the checked reader to report.
template <bool kBounded>
[[gnu::always_inline]] inline bool VRegistry::quickHeader(std::span<const uint8_t> bytes, size_t& pos,
                                                          size_t messageEnd, int64_t& sum, RecordHeader& h) {
  const uint8_t* const data = bytes.data();
  if constexpr (!kBounded) {
    const uint8_t* p = data + pos;
    const uint8_t kind = *p++;
    uint64_t length = 0;
    if (!farVarint(p, length) || length > static_cast<size_t>(data + messageEnd - p)) return false;
    const uint8_t* const end = p + length;
    int64_t type = 0, id = 0, version = sum;
    if (kind == kWhole || kind == kChange || kind == kHolder) {
      uint64_t code = 0, rawId = 0, delta = 0;
      if (!farVarint(p, code) || !farVarint(p, rawId) || !farVarint(p, delta)) return false;
      // The running sum is never negative, so the version goes beyond 64
      // bits just when the delta or the sum has the top bit set.
      const uint64_t total = static_cast<uint64_t>(sum) + delta;
      if (code % 2 == 0 || static_cast<int64_t>(total | delta) < 0) return false;
      version = static_cast<int64_t>(total);
      uint64_t distance = 0;
      if ((kind == kChange && !farVarint(p, distance)) || p > end) return false;
      if (kind == kChange) h.base = version - static_cast<int64_t>(distance);
      type = static_cast<int64_t>(code / 2);
      id = zigzagDecode(rawId);
    } else if (kind == kImage) {
      uint64_t rawId = 0;
      if (!farVarint(p, rawId) || p > end) return false;
      id = zigzagDecode(rawId);
    }
    // A base is read of changes alone.
    h.kind = kind;
    h.entered = false;
    h.end = end - data;
    h.node = nullptr;
    h.id = id;
    h.type = type;
    h.version = version;
    h.start = p - data;
    sum = version;
    pos = static_cast<size_t>(end - data);
    return true;
  }
  const auto next = [&](size_t& p, size_t limit, uint64_t& value) { return boundedVarint(data, p, limit, value); };
  size_t p = pos;
  uint64_t length = 0;
  if (p >= messageEnd) return false;
  const uint8_t kind = data[p++];
  if (!next(p, messageEnd, length) || length > messageEnd - p) return false;
  const size_t end = p + static_cast<size_t>(length);
  int64_t type = 0, id = 0, base = 0, version = sum;
  if (kind == kWhole || kind == kChange || kind == kHolder) {
    uint64_t code = 0, rawId = 0, delta = 0;
    if (!next(p, end, code) || code % 2 == 0 || !next(p, end, rawId) || !next(p, end, delta)) return false;
    uint64_t distance = 0;
    if (kind == kChange && !next(p, end, distance)) return false;
    if (!addVersion(sum, delta, version)) return false;
    type = static_cast<int64_t>(code / 2);
    id = zigzagDecode(rawId);
    if (kind == kChange) base = version - static_cast<int64_t>(distance);
  } else if (kind == kImage) {
    uint64_t rawId = 0;
    if (!next(p, end, rawId)) return false;
    id = zigzagDecode(rawId);
  }
  h.kind = kind;
  h.entered = false;
  h.end = static_cast<int64_t>(end);
  h.node = nullptr;
  h.id = id;
  h.type = type;
  h.base = base;
  h.version = version;
  h.start = static_cast<int64_t>(p);
  sum = version;
  pos = end;
  return true;
}

size_t VRegistry::readHeaders(ModelReader& reader, Scratch& s, size_t count, size_t messageEnd, size_t& read) {
  int64_t sum = 0;
  size_t wholes = 0;
  size_t pos = reader.position();
  // Locals, so that the byte stores into the headers make nothing reload.
  const std::span<const uint8_t> bytes = reader.data();
  RecordHeader* const records = s.records.get();
  size_t i = 0;
  for (; i < count; ++i) {
    RecordHeader& h = records[i];
    const bool quick = messageEnd - pos >= kQuickHeaderBytes ? quickHeader<false>(bytes, pos, messageEnd, sum, h)
                                                             : quickHeader<true>(bytes, pos, messageEnd, sum, h);
    if (!quick) {
      // What throws below leaves the headers before this one read.
      read = i;
      reader.narrow(pos, messageEnd);
      const uint8_t kind = reader.u8();
      const uint64_t length = reader.varint();
      reader.need(length);
      const size_t end = reader.position() + static_cast<size_t>(length);
      h.kind = kind;
      h.end = static_cast<int64_t>(end);
      h.entered = false;
      h.node = nullptr;
      h.id = 0;
      h.type = 0;
      h.base = 0;
      h.version = sum;
      // A header may not run past its own record.
      reader.narrow(reader.position(), end);
      if (kind == kWhole || kind == kChange || kind == kHolder) {
        const uint64_t code = reader.varint();
        if (code % 2 == 0)
          throw tk::FormatError("a widget type without a number at " + std::to_string(reader.position()));
        h.type = static_cast<int64_t>(code / 2);
        h.id = reader.zigzag();
        sum = checkedVersion(sum, reader.varint());
        h.version = sum;
        if (kind == kChange) h.base = sum - static_cast<int64_t>(reader.varint());
      } else if (kind == kImage) {
        h.id = reader.zigzag();
      }
      h.start = static_cast<int64_t>(reader.position());
      pos = end;
    }
    if (h.kind == kWhole) ++wholes;
  }
  read = i;
  reader.narrow(pos, messageEnd);
  return wholes;
}

void VRegistry::enterWholeRecords(Scratch& s, size_t count) {
  const auto entersNode = [](const RecordHeader& h) {
    return h.kind == kWhole && h.type >= 0 && h.type <= 0xFFFF && WidgetKey::idFits(h.id);
  };
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < count; ++i) {
    const RecordHeader& next = s.records[i + kAhead < count ? i + kAhead : i];
    __builtin_prefetch(entersNode(next) ? nodeMap_->homeAddress(WidgetKey::of(next.type, next.id)) : &next);
    RecordHeader& h = s.records[i];
    if (!entersNode(h)) continue;
    h.node = enter(h.type, h.id);
    h.entered = h.node != nullptr;
  }
}

namespace {
#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i alike32(const uint8_t* a, const uint8_t* b) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

// From 32 to 256 bytes: windows of 32 from both ends, overlapping in the
// middle, and one test for them all.
[[gnu::target("avx2")]] bool sameBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
  const uint8_t* const aEnd = a + n;
  const uint8_t* const bEnd = b + n;
  __m256i all = _mm256_and_si256(alike32(a, b), alike32(aEnd - 32, bEnd - 32));
  if (n > 64) {
    all = _mm256_and_si256(all, _mm256_and_si256(alike32(a + 32, b + 32), alike32(aEnd - 64, bEnd - 64)));
    if (n > 128) {
      all = _mm256_and_si256(all, _mm256_and_si256(alike32(a + 64, b + 64), alike32(a + 96, b + 96)));
      all = _mm256_and_si256(all, _mm256_and_si256(alike32(aEnd - 128, bEnd - 128), alike32(aEnd - 96, bEnd - 96)));
    }
  }
  return _mm256_movemask_epi8(all) == -1;
}
#endif

// Whether n bytes at a and at b are alike. A value record resent unchanged
// is compared whole each time, and most are a few hundred bytes at most.
inline bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
#if defined(__x86_64__)
  if (n - 32 <= 256 - 32 && __builtin_cpu_supports("avx2")) return sameBytesAvx2(a, b, n);
#endif
  return n == 0 || std::memcmp(a, b, n) == 0;
}
}  // namespace

// What applyHolder would do with a holder met lately, when that is nothing:
// a version not newer, or a value record byte for byte the last one read.
inline bool VRegistry::holderRecordTaken(int64_t type, int64_t id, int64_t version, std::span<const uint8_t> fields) {
  const RecentHolder* holder = recentHolder(type, id);
  if (holder == nullptr) return false;
  HolderState& state = *holder->state;
  if (state.version >= version) return true;
  if (!holder->values || state.readGeneration != idGeneration_ || state.fields.size() != fields.size() ||
      !sameBytes(state.fields.data(), fields.data(), fields.size()))
    return false;
  state.version = version;
  return true;
}

void VRegistry::applyMessage(ModelReader& reader, Scratch& s, size_t messageEnd) {
  // First pass: headers only; bodies are jumped over by their lengths.
  const uint32_t count = reader.u32();
  // Every record takes at least its kind byte and its length.
  reader.need(uint64_t(count) * 2);
  s.ensure(count);
  reserveNodes(count);
  gate_->reserveMore(count);
  // The nodes are entered once the headers are read, so that the table
  // slots of the next records can be loaded ahead; a header that fails
  // still leaves the records before it entered.
  size_t read = 0;
  size_t wholes = 0;
  try {
    wholes = readHeaders(reader, s, count, messageEnd, read);
  } catch (...) {
    enterWholeRecords(s, read);
    // Those records are never applied.
    for (size_t i = 0; i < read; ++i)
      if (s.records[i].entered) evictFailedLater(WidgetKey::of(s.records[i].type, s.records[i].id));
    throw;
  }
  if (wholes != 0) enterWholeRecords(s, count);

  // Holder records taken as read at the message's start are taken here, as
  // the apply loop would (nothing runs between them); a message of nothing
  // else is done.
  uint32_t first = 0;
  const uint8_t* const data = reader.data().data();
  while (first < count && s.records[first].kind == kHolder) {
    const RecordHeader& h = s.records[first];
    if (!holderRecordTaken(h.type, h.id, h.version, {data + h.start, static_cast<size_t>(h.end - h.start)})) break;
    ++first;
  }
  if (first != 0 && !failedRun_.countLogged) failuresStopped();
  if (first == count) {
    reader.narrow(messageEnd, messageEnd);
    return;
  }

  // Second pass: the records in order. The slots the first pass entered are
  // used for as long as nothing was put into or removed from the map since.
  const int64_t enteredGeneration = generation_;
  const bool outer = unheard_ == nullptr;
  std::vector<NodePtr> ownBuffer;
  if (outer) {
    ++messageStamp_;
    flushEpoch_ = ++epochCounter_;
    if (&s == &scratch_) {
      nodeBuffer_.clear();
      // Room for one unheard node per record (up to a bound), so that a
      // large message does not grow the buffer step by step.
      nodeBuffer_.reserve(std::min<size_t>(count, size_t{1} << 16));
      unheard_ = &nodeBuffer_;
    } else {
      ownBuffer.reserve(16);
      unheard_ = &ownBuffer;
    }
  }
  struct EndOuter {
    bool outer;
    std::vector<NodePtr>*& unheard;
    ~EndOuter() {
      if (outer) unheard = nullptr;
    }
  } endOuter{outer, unheard_};

  for (uint32_t i = first; i < count; ++i) {
    // Nothing lies four records ahead of the last four.
    if (i + 4 < count && generation_ == enteredGeneration) loadAhead(s, i, count);
    const RecordHeader& h = s.records[i];
    const int64_t kind = h.kind;
    const size_t start = static_cast<size_t>(h.start);
    const size_t end = static_cast<size_t>(h.end);
    const int64_t id = h.id;
    try {
      // A holder record taken as read is never narrowed to, nor read.
      if (kind == kHolder && holderRecordTaken(h.type, id, h.version, {reader.data().data() + start, end - start})) {
        // Nothing was read, so nothing entered or went missing.
        if (!failedRun_.countLogged) failuresStopped();
        continue;
      }
      if (kind != kHolder) reader.narrow(start, end);
      reader.currentRecordId = (kind == kWhole || kind == kChange) ? id : 0;
      reader.version = h.version;
      switch (kind) {
        case kWhole:
          applyWhole(h.type, id, h.version, end, h.entered, generation_ == enteredGeneration ? h.node : nullptr,
                     reader);
          break;
        case kChange:
          if (const NodePtr node = find(WidgetKey::of(h.type, id))) applyChange(node, h.version, h.base, end, reader);
          break;
        case kImage: applyImage(id, end, reader); break;
        case kHolder:
          reader.narrow(start, end);
          applyHolder(h.type, id, h.version, end, reader);
          break;
        default: break;
      }
      if (!reader.enteredKeys.empty()) applyInPlace(reader);
      if (!failedRun_.countLogged) failuresStopped();
    } catch (const std::exception& error) {
      logFailedRecord(id, error.what());
      if (failureSink_) failureSink_(id, error.what());
      // Also a node entered earlier whose record never applied.
      if (h.entered || (kind == kWhole && h.type >= 0 && h.type <= 0xFFFF && WidgetKey::idFits(id)))
        evictFailedLater(WidgetKey::of(h.type, id));
      for (const int64_t entered : reader.enteredKeys) evictFailedLater(entered);
      reader.enteredKeys.clear();
      reader.enteredVersions.clear();
      if (kind == kWhole || kind == kChange) requestRefresh(id);
    }
    if (!reader.missingIds.empty()) {
      const auto missing = std::move(reader.missingIds);
      reader.missingIds.clear();
      for (int64_t m : missing) requestRefresh(m);
      requestRefresh(id);
    }
  }
  reader.narrow(messageEnd, messageEnd);
  if (!reader.imageOwners.empty()) askForUnheldImages(reader);
  if (outer) {
    unheard_ = nullptr;
    flushUnheard(&s == &scratch_ ? nodeBuffer_ : ownBuffer);
  }
}

// A message of many records spends most of its time waiting for table slots,
// nodes and models scattered over memory. While record i is applied, the
// slots of record i + 16, the node of i + 8 and the model of i + 4 are
// loaded, each stage reading what the one before it brought in. Only used
// while the slots that the first pass left are still good.
void VRegistry::loadAhead(const Scratch& s, size_t i, size_t count) const {
  const auto keyOfRecord = [](const RecordHeader& h) -> std::optional<int64_t> {
    if (h.kind != kWhole && h.kind != kChange) return std::nullopt;
    if (h.type < 0 || h.type > 0xFFFF || !WidgetKey::idFits(h.id)) return std::nullopt;
    return WidgetKey::of(h.type, h.id);
  };
  const auto nodeOf = [&](const RecordHeader& h) -> const VNode* {
    if (h.node != nullptr) return h.node->get();
    if (h.kind != kChange) return nullptr;
    const auto key = keyOfRecord(h);
    const NodePtr* slot = key ? nodeMap_->get(*key) : nullptr;
    return slot != nullptr ? slot->get() : nullptr;
  };
  // Each stage computes an address and loads it unconditionally, with the
  // scratch as a harmless stand-in when there is nothing to load.
  const void* const none = &s;
  if (i + 16 < count) {
    const RecordHeader& h = s.records[i + 16];
    const auto key = keyOfRecord(h);
    __builtin_prefetch(key ? gate_->homeAddress(*key) : none);
    __builtin_prefetch(h.node != nullptr ? static_cast<const void*>(h.node) : key ? nodeMap_->homeAddress(*key) : none);
  }
  if (i + 8 < count) {
    const char* node = reinterpret_cast<const char*>(nodeOf(s.records[i + 8]));
    __builtin_prefetch(node != nullptr ? node : none);
    __builtin_prefetch(node != nullptr ? node + 64 : none);
  }
  if (i + 4 < count) {
    const VNode* node = nodeOf(s.records[i + 4]);
    const char* model = node != nullptr ? reinterpret_cast<const char*>(node->model.get()) : nullptr;
    // The first four lines: the base classes' fields and most of a small model.
    for (int line = 0; line < 4; ++line) __builtin_prefetch(model != nullptr ? model + 64 * line : none);
  }
}

// What resolving ids reads: the table slot, the node, then the model (its
// class and, in the block's first line, its count).
void VRegistry::loadAheadIds(int64_t slotOf, int64_t nodeOf, int64_t modelOf) const {
  constexpr int64_t none = ModelReader::kNoId;
  if (slotOf != none) __builtin_prefetch(nodeMap_->idHomeAddress(slotOf));
  if (const VNode* node = nodeOf != none ? nodeMap_->firstNodeOf(nodeOf) : nullptr) __builtin_prefetch(node);
  if (const VNode* node = modelOf != none ? nodeMap_->firstNodeOf(modelOf) : nullptr) {
    if (const char* model = reinterpret_cast<const char*>(node->model.get())) {
      __builtin_prefetch(model);
      __builtin_prefetch(model + 48);
    }
  }
}

const NodePtr* VRegistry::enter(int64_t type, int64_t id) { return enter(typeInfo(type), WidgetKey::of(type, id), id); }

const NodePtr* VRegistry::enter(TypeInfo& info, int64_t key, int64_t id) {
  const NodePtr* placeholder = slotOf(key);
  if (placeholder && !(*placeholder)->awaiting) return nullptr;
  auto model = newModelOf(info);
  if (!model) return nullptr;
  model->id = id;
  auto node = makeNode();
  node->model = std::move(model);
  if (placeholder) {
    node->listeners = (*placeholder)->listeners;
    node->mounts = (*placeholder)->mounts;
  }
  return put(key, std::move(node));
}

std::shared_ptr<VWidget> VRegistry::emptyOf(int64_t type) {
  TypeInfo& info = typeInfo(type);
  if (!info.emptyMade) {
    info.empty = newModelOf(info);
    info.emptyMade = true;
  }
  return info.empty;
}

void VRegistry::applyWhole(int64_t type, int64_t id, int64_t version, size_t end, bool entered, const NodePtr* slot,
                           ModelReader& reader) {
  const int64_t key = WidgetKey::of(type, id);
  const NodePtr node = slot ? *slot : find(key);
  if (!node) return;
  DeliveryGate& gate = *gate_;
  if (!entered) {
    if (gate.decideWholeAt(key, version) != FrameAction::replace) return;
    const auto empty = emptyOf(type);
    if (!empty) return;
    node->model->copyFrom(*empty);
  }
  reader.readProperties(*node->model, end);
  // Only a record that was read through counts as applied; one that fails
  // leaves the gate as it was, so that its resend at this version applies.
  node->model->version = version;
  node->awaiting = false;
  gate.appliedAt(key, version);
  reconcile(node, version);
  notify(node, VChange::everyField());
}

void VRegistry::applyChange(const NodePtr& node, int64_t version, int64_t base, size_t end, ModelReader& reader) {
  DeliveryGate& gate = *gate_;
  const FrameAction decision = gate.decideChangeAt(node->key, version, base);
  if (decision == FrameAction::ignore) return;
  if (decision == FrameAction::recover) {
    gate.noteRecovery();
    requestRefresh(WidgetKey::idOfKey(node->key));
    return;
  }
  std::optional<std::vector<int64_t>> pending;
  VStyledText* styled = nullptr;
  const VWidget& model = *node->model;
  if (typeid(model) == typeid(VStyledText) && !node->heard()) {
    styled = static_cast<VStyledText*>(node->model.get());
    pending = styled->styleIndex.toOptional();
  }
  changeKeys_.clear();
  reader.readProperties(*node->model, end, &changeKeys_);
  if (pending) resolveUnshownStyleIndexChange(*styled, *pending);
  node->model->version = version;
  gate.appliedAt(node->key, version);
  std::optional<VChange> change;
  if (node->heard() || (!boundsTicks_.empty() && boundsTicks_.contains(node->key)))
    change = VChange::ofKeys(changeKeys_);
  if (changeKeys_.any()) reconcileChanged(node, changeKeys_.raw(), version);
  if (change) {
    notify(node, *change);
  } else if (node->heard()) {
    notify(node, VChange::everyField());
  } else {
    notifyUnheard(node);
  }
}

void VRegistry::applyImage(int64_t imageId, size_t end, ModelReader& reader) {
  // The image object of this message for the id: the one a reference of this
  // message already met, else the held image, else a new one.
  const auto image = reader.imageFor(imageId);
  int64_t tag = 0;
  while (reader.position() < end) {
    tag += reader.zigzag();
    if (!image->readWire(tag, reader)) throw WireUnknownProperty(tag, *image);
  }
  image->isReference = false;
  if (imageCache_) {
    imageCache_(image);
  } else {
    rememberOrResolveImage(image);
  }
}

const VRegistry::RecentHolder* VRegistry::holderOf(int64_t type, int64_t id) {
  if (const RecentHolder* recent = recentHolder(type, id)) return recent;
  const auto found = holderFactories_.find(type);
  const bool factory = found != holderFactories_.end() && found->second;
  if (!factory && !newHolderValue(type)) return nullptr;
  HolderType& holders = holderTypes_[type];
  RecentHolder& slot = recentHolders_[nextRecentHolder_];
  nextRecentHolder_ = (nextRecentHolder_ + 1) % kRecentHolders;
  slot = RecentHolder{type, id, &holders.holders[id], holders.values};
  lastHolder_ = &slot;
  return &slot;
}

void VRegistry::forgetRecentHolders() {
  for (RecentHolder& r : recentHolders_) r = RecentHolder{};
}

void VRegistry::applyHolder(int64_t type, int64_t id, int64_t version, size_t end, ModelReader& reader) {
  const RecentHolder* holder = holderOf(type, id);
  if (holder == nullptr) return;
  const size_t start = reader.position();
  const std::span<const uint8_t> fields = reader.data().subspan(start, end - start);
  if (holderRecordTaken(type, id, version, fields)) return;
  HolderState& state = *holder->state;
  const bool values = holder->values;
  state.version = version;
  state.readGeneration = kNoRead;
  const auto found = holderFactories_.find(type);
  const HolderFactory* factory = found != holderFactories_.end() && found->second ? &found->second : nullptr;
  const size_t missing = reader.missingIds.size(), entered = reader.enteredKeys.size(), images = reader.images.size();
  std::shared_ptr<WireReadable> object = factory ? (*factory)() : newHolderValue(type);
  reader.readProperties(*object, end);
  // A read that left a reference for later, or made models of its own, may
  // read otherwise next time.
  if (values && reader.missingIds.size() == missing && reader.enteredKeys.size() == entered &&
      reader.images.size() == images) {
    state.fields.assign(fields.begin(), fields.end());
    state.readGeneration = idGeneration_;
  }
  auto& held = heldHolders_[type];
  const auto it = std::find_if(held.begin(), held.end(), [&](const auto& e) { return e.first == id; });
  if (it != held.end()) {
    it->second = object;
  } else {
    held.emplace_back(id, object);
  }
  const auto listeners = holderListeners_[type];
  for (const auto& l : listeners) (*l)(id, object);
}

void VRegistry::holderRecordsAreValues(std::string_view typeName) {
  holderTypes_[WidgetKey::typeOf(typeName)].values = true;
  forgetRecentHolders();
}

std::function<void()> VRegistry::onHolder(std::string_view typeName, HolderFactory factory, HolderListener listener) {
  const int64_t type = WidgetKey::typeOf(typeName);
  holderFactories_[type] = std::move(factory);
  forgetRecentHolders();
  auto wrapped = std::make_shared<const HolderListener>(std::move(listener));
  holderListeners_[type].push_back(wrapped);
  if (const auto it = heldHolders_.find(type); it != heldHolders_.end()) {
    const auto copy = it->second;
    for (const auto& [id, object] : copy) (*wrapped)(id, object);
  }
  return life_.guard([this, type, wrapped] {
    auto& list = holderListeners_[type];
    const auto it = std::find(list.begin(), list.end(), wrapped);
    if (it != list.end()) list.erase(it);
  });
}

std::shared_ptr<VWidget> VRegistry::enterInPlace(ModelReader& reader, int64_t type, int64_t id, int64_t version) {
  if (type < 0 || type > 0xFFFF || !WidgetKey::idFits(id)) return nullptr;
  const NodePtr* slot = enter(type, id);
  const bool entered = slot != nullptr;
  const int64_t key = WidgetKey::of(type, id);
  const NodePtr node = entered ? *slot : find(key);
  if (!node) return nullptr;
  if (!entered) {
    if (gate_->decideWholeAt(key, version) != FrameAction::replace) {
      return newModelOf(type);
    }
    const auto empty = emptyOf(type);
    if (!empty) return nullptr;
    node->model->copyFrom(*empty);
  }
  reader.enteredKeys.push_back(key);
  reader.enteredVersions.push_back(version);
  return node->model;
}

void VRegistry::applyInPlace(ModelReader& reader) {
  if (reader.enteredKeys.empty()) return;
  DeliveryGate& gate = *gate_;
  const auto keys = std::move(reader.enteredKeys);
  const auto versions = std::move(reader.enteredVersions);
  reader.enteredKeys.clear();
  reader.enteredVersions.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    const NodePtr node = find(keys[i]);
    if (!node) continue;
    node->model->version = versions[i];
    node->awaiting = false;
    gate.appliedAt(keys[i], versions[i]);
    reconcile(node, versions[i]);
    notify(node, VChange::everyField());
  }
}

void VRegistry::askForUnheldImages(ModelReader& reader) {
  std::unordered_set<int64_t> asked;
  for (const auto& [imageId, owner] : reader.imageOwners) {
    if (owner == 0) continue;
    const auto it = reader.images.find(imageId);
    if (it == reader.images.end() || !it->second->isReference.value_or(false)) continue;
    if (asked.insert(owner).second) requestRefresh(owner);
  }
  reader.imageOwners.clear();
}

}  // namespace kestrel
