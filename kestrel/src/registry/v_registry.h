// VRegistry: the engine's one store of the host's widget models. Every model
// lives in a VNode under its widget key (type + id x 65536); whatever arrives
// later for a key is copied into the same object. Live widgets watch and
// mount on keys (also before the model arrives) and hear a VChange per
// applied record. The registry applies the "swt.tessel.wire" message under
// the delivery gate, tracks references between models, passes changes that
// nobody heard up to the referring models, and drops models that lost their
// last referrer once the apply queue has drained. A record that fails is
// logged and answered with a refresh request; the node it entered goes too
// unless someone refers to, watches or mounts it.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrel/src/comm/flat_int_map.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/model_base.h"
#include "kestrel/src/models/model_pool.h"
#include "kestrel/src/models/model_reader.h"
#include "kestrel/src/models/v_change.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "toolkit/foundation/lifetime.h"

namespace tk {
class Timer;
}

namespace kestrel {

using ChangeListener = std::function<void(const VChange&)>;
// Listeners are compared by identity: keep the pointer to unlisten.
using Listener = std::shared_ptr<const ChangeListener>;
inline Listener makeListener(ChangeListener f) { return std::make_shared<const ChangeListener>(std::move(f)); }

// A set of keys that remembers the order keys were added in. Small sets are
// searched in place; a hash index is built once a set grows beyond that.
class KeySet {
 public:
  bool contains(int64_t k) const {
    if (indexed_) return index_.contains(k);
    for (const int64_t m : order_)
      if (m == k) return true;
    return false;
  }
  bool add(int64_t k);
  void remove(int64_t k);
  void reserve(size_t n) {
    order_.reserve(n);
    if (n > kSearchedInPlace) index_.reserveMore(n > index_.size() ? n - index_.size() : 0);
  }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const std::vector<int64_t>& keys() const { return order_; }

 private:
  static constexpr size_t kSearchedInPlace = 8;
  std::vector<int64_t> order_;
  // Every key of order_ once indexed_ is set.
  WidgetKeySet index_;
  bool indexed_ = false;
};

// What each reference field of a node referenced when the registry last
// counted, so that a change of one such field is reconciled without
// visiting the others (a Tree's selection beside its many items). Built on
// the first change of a reference field after a whole reconcile; a whole
// reconcile drops it.
struct FieldReferences {
  // Key -> how many references of all the node's fields name it.
  FlatIntMap<uint32_t, true> counts;
  // The fields changed alone since the count, with what they referenced.
  std::vector<std::pair<int64_t, std::vector<int64_t>>> byTag;
  std::vector<int64_t>* at(int64_t tag) {
    for (auto& [t, keys] : byTag)
      if (t == tag) return &keys;
    return nullptr;
  }
};

// The fields that a message's passes visit for every node come first, next
// to the node's count.
struct VNode {
  int64_t key = 0;
  int64_t epoch = 0;
  std::shared_ptr<VWidget> model;
  bool awaiting = false;
  // Where the node stands in the notices by reference being gathered (a
  // slot of VRegistry's told_ or passed_); checked before use.
  uint32_t flushSlot = 0;
  int64_t stamp = 0;
  std::shared_ptr<const std::vector<Listener>> listeners;
  std::shared_ptr<const KeySet> references;
  int64_t mounts = 0;
  std::unique_ptr<FieldReferences> fieldReferences;

  VNode();
  void listen(const Listener& listener);
  void unlisten(const Listener& listener);
  bool heard() const { return !listeners->empty(); }
};
using NodePtr = std::shared_ptr<VNode>;

// A notifier with no state of its own; one per key for bounds changes.
class ChannelTick {
 public:
  using Callback = std::shared_ptr<const std::function<void()>>;
  void addListener(const Callback& c) {
    if (!first_ && more_.empty())
      first_ = c;
    else
      more_.push_back(c);
  }
  void removeListener(const Callback& c);
  void notify() const;
  void dispose() {
    first_.reset();
    more_.clear();
  }

 private:
  // Nearly every tick has one listener (its layout): it needs no buffer.
  Callback first_;
  std::vector<Callback> more_;  // after first_, in the order they came
};

// Calls its listeners whenever one of the ticks it merges does.
class MergedTicks {
 public:
  explicit MergedTicks(std::vector<std::shared_ptr<ChannelTick>> ticks) : ticks_(std::move(ticks)) {}
  void addListener(const ChannelTick::Callback& c) {
    for (auto& t : ticks_) t->addListener(c);
  }
  void removeListener(const ChannelTick::Callback& c) {
    for (auto& t : ticks_) t->removeListener(c);
  }

 private:
  std::vector<std::shared_ptr<ChannelTick>> ticks_;
};

class VRegistry {
 public:
  using HolderFactory = std::function<std::shared_ptr<WireReadable>()>;
  using HolderListener = std::function<void(int64_t id, const std::shared_ptr<WireReadable>& object)>;
  using GoneListener = std::shared_ptr<const std::function<void(int64_t id)>>;
  using Decider = std::shared_ptr<const std::function<bool(int64_t changedKey)>>;

  VRegistry();
  ~VRegistry();
  VRegistry(const VRegistry&) = delete;
  VRegistry& operator=(const VRegistry&) = delete;

  // The engine's registry.
  static VRegistry& instance();
  // A registry that shares nothing with the engine's one: a delivery gate of
  // its own, and its evictions leave the comm's held widget operations alone.
  static std::unique_ptr<VRegistry> isolated();
  static int64_t keyOf(const VWidget& model);
  static bool isSameWidget(const VWidget& a, const VWidget& b) { return a.id == b.id && a.widgetName == b.widgetName; }

  // Enters a model built outside the wire; returns the object to keep using.
  std::shared_ptr<VWidget> registerModel(const std::shared_ptr<VWidget>& model);

  void watchAt(int64_t key, const Listener& listener);
  void unwatchAt(int64_t key, const Listener& listener);
  void mountAt(int64_t key, const Listener& listener);
  void unmountAt(int64_t key, const Listener& listener);

  std::shared_ptr<VWidget> valueAt(int64_t key) const;
  std::shared_ptr<VWidget> valueOn(std::string_view name) const;
  NodePtr nodeAt(int64_t key) const;
  NodePtr nodeById(int64_t id) const;
  std::vector<NodePtr> nodes() const;
  bool isAwaitingAt(int64_t key) const;
  std::shared_ptr<MergedTicks> boundsChangesAt(const std::vector<int64_t>& keys);
  // Raised on every put, removal and clear of the node map.
  int64_t generation() const { return generation_; }

  // References, holders and eviction.
  void holdsAt(int64_t holderKey, const std::vector<std::shared_ptr<VWidget>>& models);
  void evictAt(int64_t key);
  void addGoneListener(const GoneListener& listener);
  Decider drawsHeldAt(int64_t key, const Decider& decider);
  void forgetDrawsHeldAt(int64_t key, const Decider& decider);
  void clear();
  // The referrer keys of a key, in the order they were added.
  std::vector<int64_t> referrersOf(int64_t key) const;

  // The "swt.tessel.wire" message; reads never go past `end` (or the bytes).
  void applyWire(std::span<const uint8_t> bytes, size_t start = 0, std::optional<size_t> end = std::nullopt);
  // Subscribes to holder objects of one type; the result unsubscribes.
  std::function<void()> onHolder(std::string_view typeName, HolderFactory factory, HolderListener listener);
  template <class T>
  std::function<void()> onHolder(std::string_view typeName, std::function<std::shared_ptr<T>()> factory,
                                 std::function<void(int64_t, const std::shared_ptr<T>&)> listener) {
    return onHolder(
        typeName, [factory] { return std::shared_ptr<WireReadable>(factory()); },
        [listener](int64_t id, const std::shared_ptr<WireReadable>& object) {
          if (auto typed = std::dynamic_pointer_cast<T>(object)) listener(id, typed);
        });
  }

  // Records of this holder type are plain values: a newer record whose fields
  // are byte for byte those last read for its holder is taken as read, and
  // no listener hears it. The last read counts only while it resolved every
  // reference, described no model or image of its own, and no node that a
  // lookup by id finds (any but a GC's) has been put or removed since.
  void holderRecordsAreValues(std::string_view typeName);

  // Where refresh requests go: by default sendRefreshRequest.
  void setRefreshSink(std::function<void(int64_t id)> sink) { refreshSink_ = std::move(sink); }
  // A channel-only frame on "swt.tessel.widget.refresh" with the id as
  // decimal text.
  static void sendRefreshRequest(int64_t id);
  // Hears every record that fails to apply (its id and error), besides its
  // log line and refresh request, so that tests can count them.
  void setFailureSink(std::function<void(int64_t id, std::string_view error)> sink) { failureSink_ = std::move(sink); }
  // The host image cache's hook for image references.
  void setImageCache(ModelReader::ImageCache cache) { imageCache_ = std::move(cache); }

  static constexpr int64_t kWireChannel = channel::kSwtTesselWire;
  static constexpr int64_t kRefreshChannel = channel::kSwtTesselWidgetRefresh;
  static constexpr int64_t kGcType = type::kGC;

 private:
  struct Indexed {
    int64_t key = 0;
    NodePtr node;
    uint64_t sequence = 0;  // order of the key's first put
  };
  // One referrer inline; a set once there have been two different ones.
  struct Referrers {
    int64_t one = 0;
    std::unique_ptr<KeySet> many;
  };
  class NodeMap;
  // One record's header as the first pass read it.
  struct RecordHeader {
    int64_t start, end, id, version, base, type;
    // The node map's slot of an entered record, valid while the map's
    // generation is the one the first pass ended with.
    const NodePtr* node;
    uint8_t kind;
    bool entered;
  };
  struct Scratch {
    std::unique_ptr<RecordHeader[]> records;
    size_t slots = 0;
    void ensure(size_t count);
  };
  // The tables and buffers a message is applied through, which a registry
  // that ends leaves to the engine's next one (grown and in memory already).
  struct Buffers {
    std::unique_ptr<NodeMap> nodeMap;
    FlatIntMap<Referrers, true> referrers;
    Scratch scratch;
    std::vector<NodePtr> nodeBuffer;
    std::vector<int64_t> collected;
  };
  struct SpareBuffers;
  void swapBuffers(Buffers& other);
  // What the registry keeps per type number: how to make its models, and
  // the empty one that a whole record resets a held model to.
  struct TypeInfo {
    std::string name;
    std::shared_ptr<VWidget> (*make)(ModelPool& pool) = nullptr;
    // The maker's models carry another name than this type's ("Composite"
    // for "MainComposite").
    bool renamed = false;
    std::optional<int64_t> wireType;
    std::shared_ptr<VWidget> empty;
    bool emptyMade = false;
  };

  // store
  // A node and its count in one block of the pool.
  NodePtr makeNode();
  const NodePtr* put(int64_t key, NodePtr node);
  void reserveNodes(size_t more);
  NodePtr removeNode(int64_t key);
  NodePtr find(int64_t key) const;
  // The node map's slot of the key, good until the next put or removal.
  const NodePtr* slotOf(int64_t key) const;
  std::shared_ptr<VWidget> takeNewerOf(const NodePtr& node, const std::shared_ptr<VWidget>& model);
  std::shared_ptr<VWidget> fill(const NodePtr& node, const std::shared_ptr<VWidget>& model);
  std::shared_ptr<VWidget> adopt(const std::shared_ptr<VWidget>& child);
  void adoptSubtreeOf(const NodePtr& node, const std::shared_ptr<VWidget>& model);
  void notify(const NodePtr& node, const VChange& change);
  // A model whose node leaves the registry lets go of the models it refers
  // to, so that models referring to each other in a ring do not keep each
  // other (and the pool they live in) alive; its own values stay.
  void letGoOfReferences(const VNode& node);

  // references
  void reconcile(const NodePtr& node, std::optional<int64_t> version);
  // After a change: reconciles the reference fields among the changed keys.
  void reconcileChanged(const NodePtr& node, const std::vector<int64_t>& changed, std::optional<int64_t> version);
  void applyReferenceChange(int64_t referrer, const KeySet& old, const KeySet& now, std::optional<int64_t> version);
  void addReferrer(int64_t key, int64_t referrer);
  bool removeReferrer(int64_t key, int64_t referrer);
  bool letGo(int64_t referrer, int64_t key, std::optional<int64_t> version);
  // The referrer no longer names the key: it is evicted once the apply
  // queue drained, unless someone still holds it.
  void letGoLater(int64_t referrer, int64_t key, std::optional<int64_t> version);
  // Runs evictUnheld and evictFailed once the apply queue has drained;
  // called before either list grows.
  void evictLater();
  void evictUnheld();
  void evictIfUnheld(int64_t key, std::optional<int64_t> version);
  void notifyUnheard(const NodePtr& node);
  void flushUnheard(std::vector<NodePtr>& buffer);
  // Notices by reference are gathered first and told after: each heard
  // referrer once per epoch, with every origin that reached it.
  struct Told {
    NodePtr node;
    int64_t origin;
    // From a second origin on: all of them.
    std::shared_ptr<std::vector<int64_t>> all;
    void add(int64_t key);
  };
  // What an unheard node passed its notice on to: no heard model, one
  // (a slot of told_), or several or not known yet (walked again).
  struct Passed {
    const VNode* node;
    uint32_t reach;
  };
  static constexpr uint32_t kReachesNone = 0xFFFFFFFF, kReachesMany = 0xFFFFFFFE, kReachBusy = 0xFFFFFFFD;
  void notifyHolders(int64_t changedKey, int64_t epoch);
  uint32_t passUp(int64_t changedKey, int64_t epoch, int64_t origin);
  uint32_t reachReferrer(int64_t referrer, int64_t epoch, int64_t changedKey, int64_t origin);
  void tellGathered(int64_t epoch);

  // the wire message
  void applyMessage(ModelReader& reader, Scratch& scratch, size_t end);
  // The first pass: headers only, bodies jumped over; `read` counts
  // the headers read through; returns how many are of whole records.
  size_t readHeaders(ModelReader& reader, Scratch& s, size_t count, size_t messageEnd, size_t& read);
  // The header at `pos` decoded in place, for headers whose values are
  // plain: false (and nothing changed) for anything the checked reader must
  // read or report itself.
  template <bool kBounded>
  static bool quickHeader(std::span<const uint8_t> bytes, size_t& pos, size_t messageEnd, int64_t& sum,
                          RecordHeader& h);
  void enterWholeRecords(Scratch& s, size_t count);
  void loadAhead(const Scratch& s, size_t i, size_t count) const;
  void loadAheadIds(int64_t slotOf, int64_t nodeOf, int64_t modelOf) const;
  // The node map's slot of the new node, or null when nothing was entered.
  const NodePtr* enter(int64_t type, int64_t id);
  const NodePtr* enter(TypeInfo& info, int64_t key, int64_t id);
  void applyWhole(int64_t type, int64_t id, int64_t version, size_t end, bool entered, const NodePtr* slot,
                  ModelReader& reader);
  void applyChange(const NodePtr& node, int64_t version, int64_t base, size_t end, ModelReader& reader);
  void applyImage(int64_t imageId, size_t end, ModelReader& reader);
  void applyHolder(int64_t type, int64_t id, int64_t version, size_t end, ModelReader& reader);
  void applyInPlace(ModelReader& reader);
  void askForUnheldImages(ModelReader& reader);
  std::shared_ptr<VWidget> enterInPlace(ModelReader& reader, int64_t type, int64_t id, int64_t version);
  std::shared_ptr<VWidget> heldById(int64_t id, ModelReader::ClassTest test) const;
  std::shared_ptr<VWidget> emptyOf(int64_t type);
  // A new empty model of a type number (none without a model class).
  std::shared_ptr<VWidget> newModelOf(int64_t type) { return newModelOf(typeInfo(type)); }
  std::shared_ptr<VWidget> newModelOf(TypeInfo& info);
  TypeInfo& typeInfo(int64_t type);
  void installCallbacks(ModelReader& reader);
  void requestRefresh(int64_t id);

  // records that fail
  // One log line per failed record, with its id and the error; a run of
  // the same error is folded into a count, which is logged when the
  // failures stop: at the next record that applies or after a quiet second.
  void logFailedRecord(int64_t id, const char* error);
  void logFailedRun();
  void failuresStopped();
  static constexpr int64_t kQuietMicros = 1'000'000;
  // The nodes that failed records entered, to be evicted once the apply
  // queue has drained while nothing refers to, watches or mounts them.
  void evictFailedLater(int64_t key);
  void evictFailed(const std::vector<int64_t>& keys);

  // Where nodes and models are made; declared first, so that it goes last.
  ModelPool::Ref pool_;
  std::unique_ptr<NodeMap> nodeMap_;
  int64_t generation_ = 0;
  // Raised like generation_, but not for GC nodes: a lookup by id never
  // finds those, so a holder's last read still resolves as it did.
  int64_t idGeneration_ = 0;
  std::vector<GoneListener> goneListeners_;
  // The keys whose subtrees are being adopted: a short stack, searched in place.
  std::vector<int64_t> adopting_;
  FlatIntMap<Referrers, true> referrers_;
  std::unordered_map<int64_t, KeySet> holdings_;
  // A tick for every placed child of a layout: no node per key.
  FlatIntMap<std::shared_ptr<ChannelTick>, true> boundsTicks_;
  std::unordered_map<int64_t, HolderFactory> holderFactories_;
  std::unordered_map<int64_t, std::vector<std::shared_ptr<const HolderListener>>> holderListeners_;
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, std::shared_ptr<WireReadable>>>> heldHolders_;
  // What is kept per holder: the newest version applied and, for a type
  // whose records are plain values, the fields last read with the node map's
  // id generation then (kNoRead while no read counts).
  static constexpr int64_t kNoRead = -1;
  struct HolderState {
    int64_t version = 0;
    int64_t readGeneration = kNoRead;
    std::vector<uint8_t> fields;
  };
  struct HolderType {
    bool values = false;
    // Holder id -> its state; entries are never erased, so that pointers
    // to them stay good.
    std::unordered_map<int64_t, HolderState> holders;
  };
  std::unordered_map<int64_t, HolderType> holderTypes_;
  // The holders met last, searched before the maps: a host resends the same
  // few holders message after message. Emptied whenever a type's factory or
  // kind changes.
  struct RecentHolder {
    int64_t type = 0;
    int64_t id = 0;
    HolderState* state = nullptr;
    bool values = false;
  };
  static constexpr size_t kRecentHolders = 4;
  RecentHolder recentHolders_[kRecentHolders];
  size_t nextRecentHolder_ = 0;
  // The one met last, tried first: most messages resend a single holder.
  RecentHolder* lastHolder_ = &recentHolders_[0];
  const RecentHolder* recentHolder(int64_t type, int64_t id) {
    if (lastHolder_->type == type && lastHolder_->id == id && lastHolder_->state != nullptr) return lastHolder_;
    for (RecentHolder& r : recentHolders_) {
      if (r.type == type && r.id == id && r.state != nullptr) {
        lastHolder_ = &r;
        return &r;
      }
    }
    return nullptr;
  }
  // The state of a holder whose type can be read, or null.
  const RecentHolder* holderOf(int64_t type, int64_t id);
  // True when applyHolder would leave the record unread and tell no one.
  bool holderRecordTaken(int64_t type, int64_t id, int64_t version, std::span<const uint8_t> fields);
  void forgetRecentHolders();
  int depth_ = 0;
  std::unique_ptr<ModelReader> wireReader_;
  Scratch scratch_;
  std::vector<NodePtr> nodeBuffer_;
  int64_t messageStamp_ = 0;
  int64_t epochCounter_ = 0;
  // The epoch of the outer message being applied, which its flush tells with.
  int64_t flushEpoch_ = 0;
  std::vector<NodePtr>* unheard_ = nullptr;
  std::vector<Told> told_;
  std::vector<Passed> passed_;
  // The unheard nodes one origin went through again, when their reach was
  // not known: each once per origin.
  std::vector<const VNode*> walked_;
  WireKeys changeKeys_;
  std::vector<int64_t> collected_;
  // reconcileChanged's scratch: the changed reference fields' keys, by
  // field (tag, end in changedRefs_), and the keys that came and went.
  std::vector<int64_t> changedRefs_;
  std::vector<std::pair<int64_t, size_t>> changedRefTags_;
  std::vector<int64_t> cameRefs_;
  std::vector<int64_t> wentRefs_;
  std::vector<std::pair<int64_t, std::optional<int64_t>>> pendingEvictions_;
  std::unordered_map<int64_t, size_t> pendingIndex_;
  std::unordered_map<int64_t, Decider> deciders_;
  std::vector<int64_t> failedKeys_;
  // The run of one error (up to its numbers) that the log folds.
  struct FailedRun {
    std::optional<std::string> kind;  // none before the first failure
    std::string lastError;
    int64_t count = 0;  // repeats since the first one or since the failures last stopped
    int64_t lastId = 0;
    bool countLogged = true;
    int64_t lastAt = 0;  // loop micros
    // Runs while a count waits to be logged.
    std::shared_ptr<tk::Timer> quiet;
  } failedRun_;
  std::function<void(int64_t)> refreshSink_;
  std::function<void(int64_t, std::string_view)> failureSink_;
  ModelReader::ImageCache imageCache_;
  std::shared_ptr<Buffers> spare_;
  tk::Lifetime life_;
  DeliveryGate* gate_;
  std::unique_ptr<DeliveryGate> ownGate_;
  std::unordered_map<int64_t, TypeInfo> types_;
  // The entry of the type met last: records of one type come in runs.
  int64_t lastType_ = -1;
  TypeInfo* lastTypeInfo_ = nullptr;
};

}  // namespace kestrel
