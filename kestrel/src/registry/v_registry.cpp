/*
 * Keeps the widget models in nodes by key and settles what happens when a model, a listener or a
 * failed record meets a node. A registered model enters a new node, fills an awaiting one or, when
 * newer, is copied into the model held; its children then pass through adopt, which can lead back
 * to registerModel, and its references are reconciled. Watching a key without a node enters an
 * awaiting placeholder, which the value lookups hide. The logging of failed records is separate
 * and turns on failedRun_, which folds repeats into a count.
 */
#include "kestrel/src/registry/v_registry.h"

#include <algorithm>
#include <iterator>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/node_map.h"
#include "kestrel/src/registry/style_index_change.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

namespace {
// Every new node starts with these. They own nothing (the empty objects
// live as long as the process), so copying them touches no shared count.
template <class T>
const std::shared_ptr<const T>& noneOf() {
  static const T* const empty = new T();
  // Aliasing an empty owner gives a pointer that is not null yet has no control block; the object
  // is never deleted, so it cannot dangle.
  static const std::shared_ptr<const T> unowned(std::shared_ptr<const T>(), empty);
  return unowned;
}
const std::shared_ptr<const std::vector<Listener>>& noListeners() { return noneOf<std::vector<Listener>>(); }
const std::shared_ptr<const KeySet>& noReferences() { return noneOf<KeySet>(); }
}  // namespace

// --- KeySet, VNode, ChannelTick ---

bool KeySet::add(int64_t k) {
  if (indexed_) {
    if (!index_.insert(k)) return false;
  } else {
    if (contains(k)) return false;
    // The ninth key builds the index, from the eight held and the new one; the set stays indexed
    // from then on, even if it shrinks again.
    if (order_.size() == kSearchedInPlace) {
      index_.reserveMore(order_.capacity() > kSearchedInPlace ? order_.capacity() : 2 * kSearchedInPlace);
      for (const int64_t m : order_) index_.insert(m);
      index_.insert(k);
      indexed_ = true;
    }
  }
  order_.push_back(k);
  return true;
}

void KeySet::remove(int64_t k) {
  if (indexed_ ? !index_.erase(k) : !contains(k)) return;
  // Searched from the end: the keys that come and go are the recent ones.
  order_.erase(std::prev(std::find(order_.rbegin(), order_.rend(), k).base()));
}

VNode::VNode() : listeners(noListeners()), references(noReferences()) {}

// The list is replaced, never changed in place: nodes share the empty one, and a notice under way
// goes on over the list it started with.
void VNode::listen(const Listener& listener) {
  auto next = std::make_shared<std::vector<Listener>>(*listeners);
  next->push_back(listener);
  listeners = std::move(next);
}

// Takes out one entry, so a listener added twice is still heard once more.
void VNode::unlisten(const Listener& listener) {
  const auto it = std::find(listeners->begin(), listeners->end(), listener);
  if (it == listeners->end()) return;
  auto next = std::make_shared<std::vector<Listener>>(*listeners);
  next->erase(next->begin() + (it - listeners->begin()));
  listeners = std::move(next);
}

void ChannelTick::removeListener(const Callback& c) {
  if (first_ == c) {
    first_.reset();
    // The next in line moves up, so first_ is empty only while more_ is too, which addListener and
    // notify rely on: A with [B, C] becomes B with [C].
    if (!more_.empty()) {
      first_ = std::move(more_.front());
      more_.erase(more_.begin());
    }
    return;
  }
  const auto it = std::find(more_.begin(), more_.end(), c);
  if (it != more_.end()) more_.erase(it);
}

void ChannelTick::notify() const {
  if (more_.empty()) {
    // The local copy keeps the callback alive if it removes itself while it runs.
    if (const Callback one = first_) (*one)();
    return;
  }
  // Callbacks may add or remove listeners, so the round runs over a copy; one removed by an
  // earlier callback is still called in this round.
  std::vector<Callback> copy;
  copy.reserve(1 + more_.size());
  if (first_) copy.push_back(first_);
  copy.insert(copy.end(), more_.begin(), more_.end());
  for (const auto& c : copy) (*c)();
}

// --- the registry ---

// The engine's buffers left by the registry that ended last.
struct VRegistry::SpareBuffers {
  // Each registry shares ownership of the buffers, so its destructor can still swap into them if
  // this struct has gone first.
  std::shared_ptr<Buffers> buffers = std::make_shared<Buffers>();
};

// The gate is the engine's, shared by every registry of the engine.
VRegistry::VRegistry()
    : pool_(ModelPool::current()),
      spare_(tk::EngineContext::current().get<SpareBuffers>().buffers),
      gate_(&DeliveryGate::current()) {
  // This leaves the new registry's own empty members in the spare place, so a second registry
  // built while the first lives finds no node map there and makes one below.
  swapBuffers(*spare_);
  if (!nodeMap_) nodeMap_ = std::make_unique<NodeMap>();
  nodeBuffer_.reserve(16);
  collected_.reserve(16);
}

// The buffers of the larger message stay for the next registry, emptied.
VRegistry::~VRegistry() {
  life_.end();
  // A count still waiting to be logged would be lost with the registry.
  logFailedRun();
  nodeBuffer_.clear();
  for (const NodePtr& node : nodeMap_->values()) letGoOfReferences(*node);
  // The larger set wins: with 256 slots here and 1024 in the spare, the spare stays and these
  // buffers go with the registry.
  if (scratch_.slots < spare_->scratch.slots) return;
  nodeMap_->clear();
  referrers_.clearKeepingRoom();
  swapBuffers(*spare_);
}

void VRegistry::swapBuffers(Buffers& other) {
  std::swap(nodeMap_, other.nodeMap);
  std::swap(referrers_, other.referrers);
  std::swap(scratch_, other.scratch);
  std::swap(nodeBuffer_, other.nodeBuffer);
  std::swap(collected_, other.collected);
}

VRegistry& VRegistry::instance() { return tk::EngineContext::current().get<VRegistry>(); }

std::unique_ptr<VRegistry> VRegistry::isolated() {
  auto registry = std::make_unique<VRegistry>();
  registry->ownGate_ = std::make_unique<DeliveryGate>();
  // Replaces the engine's gate that the constructor set, before the registry is handed out.
  registry->gate_ = registry->ownGate_.get();
  return registry;
}

int64_t VRegistry::keyOf(const VWidget& model) { return WidgetKey::of(model.wireType(), model.id); }

NodePtr VRegistry::makeNode() { return std::allocate_shared<VNode>(PoolAllocator<VNode>(*pool_)); }

const NodePtr* VRegistry::put(int64_t key, NodePtr node) {
  const NodePtr* slot = nodeMap_->put(key, std::move(node));
  // Raised also when the key already had a node, since its slot may now hold another one.
  ++generation_;
  if (WidgetKey::typeOfKey(key) != kGcType) ++idGeneration_;
  return slot;
}

void VRegistry::reserveNodes(size_t more) { nodeMap_->reserveMore(more); }

NodePtr VRegistry::removeNode(int64_t key) {
  NodePtr removed = nodeMap_->remove(key);
  // A key without a node changes nothing, so slots and reads remembered from before still count.
  if (removed) {
    ++generation_;
    if (WidgetKey::typeOfKey(key) != kGcType) ++idGeneration_;
  }
  return removed;
}

const NodePtr* VRegistry::slotOf(int64_t key) const { return nodeMap_->get(key); }

// Returns an owning copy, so the node outlives later changes of the map, unlike the slot that
// slotOf gives.
NodePtr VRegistry::find(int64_t key) const {
  const NodePtr* node = nodeMap_->get(key);
  return node ? *node : nullptr;
}

std::shared_ptr<VWidget> VRegistry::registerModel(const std::shared_ptr<VWidget>& model) {
  const int64_t key = keyOf(*model);
  const NodePtr node = find(key);
  if (node && !node->awaiting) return takeNewerOf(node, model);
  // From here on the node is either absent or awaiting its model.
  if (node && node->model == model) return model;
  auto fresh = makeNode();
  fresh->model = model;
  if (node) {
    if (isSameWidget(*node->model, *model)) return fill(node, model);
    // The fresh node replaces the awaiting one in the map, so whoever watched or mounted the key
    // early must be carried over.
    fresh->listeners = node->listeners;
    fresh->mounts = node->mounts;
  }
  // Entered before the children are adopted, so that a child referring back to this key finds the
  // node; put also sets fresh->key, which adoptSubtreeOf reads.
  put(key, fresh);
  gate_->appliedAt(key, model->version);
  adoptSubtreeOf(fresh, model);
  reconcile(fresh, model->version);
  return model;
}

std::shared_ptr<VWidget> VRegistry::fill(const NodePtr& node, const std::shared_ptr<VWidget>& model) {
  const std::shared_ptr<VWidget> held = node->model;
  // The values are copied into the object already held, so pointers to it stay good; the listeners
  // are told last, once children and references are in place.
  held->copyFrom(*model);
  held->version = model->version;
  node->awaiting = false;
  gate_->appliedAt(node->key, held->version);
  adoptSubtreeOf(node, held);
  reconcile(node, held->version);
  notify(node, VChange::everyField());
  return held;
}

std::shared_ptr<VWidget> VRegistry::takeNewerOf(const NodePtr& node, const std::shared_ptr<VWidget>& model) {
  const std::shared_ptr<VWidget> held = node->model;
  // An equal version counts as already held: with 5 held, another 5 is dropped and a 6 is copied
  // in.
  if (model == held || held->version >= model->version) return held;
  return fill(node, model);
}

// Returns the object the registry holds for the child's key, which may differ from the one passed
// in.
std::shared_ptr<VWidget> VRegistry::adopt(const std::shared_ptr<VWidget>& child) {
  const NodePtr node = find(keyOf(*child));
  if (!node || node->awaiting) return registerModel(child);
  return takeNewerOf(node, child);
}

void VRegistry::adoptSubtreeOf(const NodePtr& node, const std::shared_ptr<VWidget>& model) {
  const int64_t key = node->key;
  // Models can refer to each other in a ring; a key already on the stack is being adopted further
  // up, so the descent ends here.
  if (std::find(adopting_.begin(), adopting_.end(), key) != adopting_.end()) return;
  adopting_.push_back(key);
  // A destructor takes the key off the stack, so it also goes when adopting a child throws.
  struct Unmark {
    std::vector<int64_t>& stack;
    int64_t key;
    ~Unmark() { std::erase(stack, key); }
  } unmark{adopting_, key};
  model->adoptChildren([this](const std::shared_ptr<VWidget>& child) { return adopt(child); });
}

void VRegistry::letGoOfReferences(const VNode& node) {
  // The model of an awaiting node is the empty placeholder from watchAt, with no references to
  // drop.
  if (!node.awaiting) node.model->dropReferences();
}

void VRegistry::watchAt(int64_t key, const Listener& listener) {
  NodePtr node = find(key);
  if (!node) {
    node = makeNode();
    node->awaiting = true;
    node->model = std::allocate_shared<VWidget>(PoolAllocator<VWidget>(*pool_));
    put(key, node);
  }
  node->listen(listener);
}

void VRegistry::unwatchAt(int64_t key, const Listener& listener) {
  const NodePtr node = find(key);
  if (!node) return;
  node->unlisten(listener);
  if (node->heard()) return;
  // An awaiting node exists for its listeners alone, so it goes at once with the last of them.
  if (node->awaiting) {
    removeNode(key);
  } else if (!gate_->versionAt(key)) {
    evictFailedLater(key);  // entered by a record that failed
  }
}

void VRegistry::mountAt(int64_t key, const Listener& listener) {
  // Comes first because it makes a missing node, so the find below cannot return null.
  watchAt(key, listener);
  ++find(key)->mounts;
}

void VRegistry::unmountAt(int64_t key, const Listener& listener) {
  // Lowered before unwatchAt, which may remove the node; the test keeps an unmatched unmount from
  // taking the count below zero.
  if (const NodePtr node = find(key); node && node->mounts > 0) --node->mounts;
  unwatchAt(key, listener);
}

std::shared_ptr<VWidget> VRegistry::valueAt(int64_t key) const {
  const NodePtr node = find(key);
  return node && !node->awaiting ? node->model : nullptr;
}

std::shared_ptr<VWidget> VRegistry::valueOn(std::string_view name) const { return valueAt(WidgetKey::ofChannel(name)); }

NodePtr VRegistry::nodeAt(int64_t key) const {
  NodePtr node = find(key);
  return node && !node->awaiting ? node : nullptr;
}

NodePtr VRegistry::nodeById(int64_t id) const {
  // Without a class test this is the first node entered under the id, never a GC's.
  const Indexed* e = nodeMap_->indexedOf(id, nullptr);
  return e && !e->node->awaiting ? e->node : nullptr;
}

std::vector<NodePtr> VRegistry::nodes() const {
  std::vector<NodePtr> out = nodeMap_->values();
  std::erase_if(out, [](const NodePtr& n) { return n->awaiting; });
  return out;
}

bool VRegistry::isAwaitingAt(int64_t key) const {
  const NodePtr node = find(key);
  return node && node->awaiting;
}

std::shared_ptr<MergedTicks> VRegistry::boundsChangesAt(const std::vector<int64_t>& keys) {
  std::vector<std::shared_ptr<ChannelTick>> ticks;
  ticks.reserve(keys.size());
  for (int64_t key : keys) {
    // Ticks are made on demand and shared by key. A key listed twice puts its tick in twice, so a
    // listener of the merged ticks is then called twice per change.
    auto& tick = boundsTicks_[key];
    if (!tick) tick = std::make_shared<ChannelTick>();
    ticks.push_back(tick);
  }
  return std::make_shared<MergedTicks>(std::move(ticks));
}

void VRegistry::notify(const NodePtr& node, const VChange& change) {
  if (!boundsTicks_.empty() && change.touchesBounds()) {
    if (const std::shared_ptr<ChannelTick>* found = boundsTicks_.find(node->key)) {
      const std::shared_ptr<ChannelTick> tick = *found;  // the map may change while it runs
      tick->notify();
    }
  }
  if (node->heard()) {
    // The list as it stood when the notice began.
    const auto listeners = node->listeners;
    for (const auto& l : *listeners) (*l)(change);
  }
  // Asked again rather than in an else: the listeners may have left while they ran, and the change
  // then passes up as unheard.
  if (!node->heard()) notifyUnheard(node);
}

std::shared_ptr<VWidget> VRegistry::heldById(int64_t id, ModelReader::ClassTest test) const {
  // When no node of the id passes the test, indexedOf falls back to the first one, so the model
  // returned may be of a class the test refused.
  const Indexed* e = nodeMap_->indexedOf(id, test);
  if (!e || e->node->awaiting) return nullptr;
  return e->node->model;
}

void VRegistry::clear() {
  // keys() returns a copy, so evictions may change the map during the loop.
  for (int64_t key : nodeMap_->keys()) evictAt(key);
  nodeMap_->clear();
  ++generation_;
  ++idGeneration_;
  adopting_.clear();
  referrers_.clearKeepingRoom();
  holdings_.clear();
  pendingEvictions_.clear();
  failedKeys_.clear();
  pendingIndex_.clear();
  // Merged ticks share these objects, so emptying the map alone would leave their listeners
  // attached.
  boundsTicks_.forEach([](int64_t, const std::shared_ptr<ChannelTick>& tick) { tick->dispose(); });
  boundsTicks_.clear();
}

VRegistry::TypeInfo& VRegistry::typeInfo(int64_t type) {
  // The pointer stays good while types are added, as an unordered_map does not move its elements
  // when it grows.
  if (type == lastType_) return *lastTypeInfo_;
  auto [it, added] = types_.try_emplace(type);
  TypeInfo& info = it->second;
  if (added) {
    info.name = WidgetKey::typeName(type);
    info.make = pooledWidgetMakerOf(info.name);
    if (info.make) {
      // One model is made just to compare names, so later ones are renamed only where the maker's
      // name differs.
      info.renamed = info.make(*pool_)->widgetName != info.name;
      try {
        info.wireType = WidgetKey::typeOf(info.name);
      } catch (const tk::ArgumentError&) {
        // left to the model, which reports it when its type is first read
      }
    }
  }
  lastType_ = type;
  lastTypeInfo_ = &info;
  return info;
}

std::shared_ptr<VWidget> VRegistry::newModelOf(TypeInfo& info) {
  if (!info.make) return nullptr;
  std::shared_ptr<VWidget> model = info.make(*pool_);
  if (info.renamed) model->widgetName = info.name;
  if (info.wireType) model->setWireType(*info.wireType);
  return model;
}

namespace {
// Errors that differ only in their numbers (positions, sizes) are the same.
std::string withoutNumbers(std::string_view error) {
  // Each run of digits becomes one mark: "short by 12 at 4096" turns into "short by # at #".
  std::string out;
  out.reserve(error.size());
  for (const char c : error) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) {
      out.push_back(c);
    } else if (out.empty() || out.back() != '#') {
      out.push_back('#');
    }
  }
  return out;
}
}  // namespace

// The first record of a run is logged whole; its repeats are counted, and
// the count is logged at every power of ten, at another error and when the
// failures stop, so that a host whose records keep failing fills the log
// slowly and the last repeats still show soon after they happened.
void VRegistry::logFailedRecord(int64_t id, const char* error) {
  FailedRun& run = failedRun_;
  std::string kind = withoutNumbers(error);
  // The kind is unset before the first failure and then equals no string, so that failure takes
  // the path below and is logged whole.
  if (run.kind == kind) {
    ++run.count;
    run.lastId = id;
    run.lastError = error;
    run.countLogged = false;
    // Finds the first power of ten, from 10 up, that is not below the count: 10 repeats match and
    // are logged, 11 are measured against 100 and wait.
    int64_t power = 10;
    while (power < run.count) power *= 10;
    if (power == run.count) {
      logFailedRun();
      return;
    }
    tk::Loop* loop = tk::Loop::currentOrNull();
    // Without a loop there is no timer, so the count waits for the next power of ten, another
    // error or the registry's end.
    if (loop == nullptr) return;
    run.lastAt = loop->nowMicros();
    if (run.quiet && run.quiet->isActive()) return;
    // One timer per count: when it fires early it waits out the rest.
    std::function<void()> check = [this, loop] {
      // With the timer started at 0 s and the last repeat at 0.4 s, it fires at 1 s after only 0.6
      // s of quiet and waits 0.4 s more.
      const tk::Micros quietFor = loop->nowMicros() - failedRun_.lastAt;
      if (quietFor >= kQuietMicros) {
        failuresStopped();
      } else {
        failedRun_.quiet = loop->startTimer(kQuietMicros - quietFor, life_.guard([this] { failuresStopped(); }));
      }
    };
    run.quiet = loop->startTimer(kQuietMicros, life_.guard(std::move(check)));
    return;
  }
  // Logs what the previous run still has waiting, before the lines below overwrite its count and
  // error.
  logFailedRun();
  run.kind = std::move(kind);
  run.lastError = error;
  run.count = 0;
  run.lastId = id;
  run.countLogged = true;
  tk::logLine("[comm] The record of id " + std::to_string(id) + " failed: " + run.lastError);
}

void VRegistry::logFailedRun() {
  FailedRun& run = failedRun_;
  // Lets callers ask at any time: nothing is logged unless a repeat came since the last line. The
  // number is a running total, so 14 repeats and then quiet log 10 and later 14.
  if (run.countLogged) return;
  run.countLogged = true;
  if (run.quiet) run.quiet->cancel();
  run.quiet.reset();
  tk::logLine("[comm] " + std::to_string(run.count) + " more records failed the same way (the last of id " +
              std::to_string(run.lastId) + "): " + run.lastError);
}

// Repeats after this count from zero again, still as the same run.
void VRegistry::failuresStopped() {
  if (failedRun_.countLogged) return;
  logFailedRun();
  failedRun_.count = 0;
}

void VRegistry::requestRefresh(int64_t id) {
  // A sink takes the place of the channel message; the request does not go both ways.
  if (refreshSink_) {
    refreshSink_(id);
    return;
  }
  sendRefreshRequest(id);
}

void VRegistry::sendRefreshRequest(int64_t id) {
  const std::string text = std::to_string(id);
  // Decimal text is plain ASCII, so widening it char by char gives valid UTF-16.
  VintraCommService::sendOn(kRefreshChannel, std::u16string(text.begin(), text.end()));
}

}  // namespace kestrel
