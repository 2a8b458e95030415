// The registry's reference bookkeeping: which keys each model references,
// who refers to each key, reference notices that travel up to a heard node,
// and the deferred eviction of models that lost their last referrer.
#include <algorithm>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/v_registry.h"

namespace kestrel {

void VRegistry::reconcile(const NodePtr& node, std::optional<int64_t> version) {
  node->fieldReferences.reset();
  collected_.clear();
  // Every reference counts here, also those adoption leaves alone: a model
  // named by any reference field stays while it is referenced.
  node->model->visitReferences([this](const std::shared_ptr<VWidget>& m) { collected_.push_back(keyOf(*m)); });
  // Compared in place: the set is only held (and its count touched) when it
  // is about to be replaced.
  const KeySet& held = *node->references;
  bool same = std::all_of(collected_.begin(), collected_.end(), [&](int64_t k) { return held.contains(k); });
  if (same && collected_.size() != held.size()) {
    std::unordered_set<int64_t> distinct(collected_.begin(), collected_.end());
    same = distinct.size() == held.size();
  }
  if (same) return;
  const std::shared_ptr<const KeySet> old = node->references;
  std::shared_ptr<const KeySet> now;
  if (collected_.empty()) {
    now = std::make_shared<const KeySet>();
  } else {
    auto set = std::make_shared<KeySet>();
    set->reserve(collected_.size());
    for (int64_t k : collected_) set->add(k);
    now = std::move(set);
  }
  node->references = now;
  applyReferenceChange(node->key, *old, *now, version);
}

void VRegistry::reconcileChanged(const NodePtr& node, const std::vector<int64_t>& changed,
                                 std::optional<int64_t> version) {
  changedRefs_.clear();
  changedRefTags_.clear();
  const VWidget& model = *node->model;
  const ReferenceVisitor collect = [this](const std::shared_ptr<VWidget>& m) { changedRefs_.push_back(keyOf(*m)); };
  for (const int64_t tag : changed) {
    // A field read twice in one change is taken once, as it ends.
    if (std::any_of(changedRefTags_.begin(), changedRefTags_.end(), [tag](const auto& t) { return t.first == tag; }))
      continue;
    if (model.visitReferencesAt(tag, collect)) changedRefTags_.emplace_back(tag, changedRefs_.size());
  }
  if (changedRefTags_.empty()) return;
  FieldReferences* fields = node->fieldReferences.get();
  const bool counted = fields != nullptr && std::all_of(changedRefTags_.begin(), changedRefTags_.end(),
                                                        [fields](const auto& t) { return fields->at(t.first); });
  size_t begin = 0;
  if (!counted) {
    // What these fields referenced before is not known: every field is
    // visited once more, and counted from now on.
    reconcile(node, version);
    auto built = std::make_unique<FieldReferences>();
    built->counts.reserveMore(collected_.size());
    for (const int64_t k : collected_) {
      const auto [count, added] = built->counts.tryEmplace(k);
      *count = added ? 1 : *count + 1;
    }
    for (const auto& [tag, end] : changedRefTags_) {
      built->byTag.emplace_back(tag, std::vector<int64_t>(changedRefs_.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          changedRefs_.begin() + static_cast<std::ptrdiff_t>(end)));
      begin = end;
    }
    node->fieldReferences = std::move(built);
    return;
  }
  // Counted up before down, so that a key moving between two changed
  // fields neither comes nor goes.
  cameRefs_.clear();
  wentRefs_.clear();
  for (const int64_t k : changedRefs_) {
    const auto [count, added] = fields->counts.tryEmplace(k);
    if (added) cameRefs_.push_back(k);
    *count = added ? 1 : *count + 1;
  }
  for (const auto& [tag, end] : changedRefTags_) {
    std::vector<int64_t>& before = *fields->at(tag);
    for (const int64_t k : before) {
      uint32_t* count = fields->counts.find(k);
      if (count != nullptr && --*count == 0) {
        fields->counts.erase(k);
        wentRefs_.push_back(k);
      }
    }
    before.assign(changedRefs_.begin() + static_cast<std::ptrdiff_t>(begin),
                  changedRefs_.begin() + static_cast<std::ptrdiff_t>(end));
    begin = end;
  }
  if (cameRefs_.empty() && wentRefs_.empty()) return;
  // Changed in place when nobody else holds the set (an eviction walking
  // it holds it too), so that a large set is not copied for a key or two.
  if (node->references.use_count() != 1) node->references = std::make_shared<const KeySet>(*node->references);
  auto& now = const_cast<KeySet&>(*node->references);
  for (const int64_t k : wentRefs_) now.remove(k);
  for (const int64_t k : cameRefs_) now.add(k);
  for (const int64_t k : cameRefs_) addReferrer(k, node->key);
  for (const int64_t k : wentRefs_) letGoLater(node->key, k, version);
}

void VRegistry::applyReferenceChange(int64_t referrer, const KeySet& old, const KeySet& now,
                                     std::optional<int64_t> version) {
  if (old.empty()) referrers_.reserveMore(now.size());
  const std::vector<int64_t>& added = now.keys();
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < added.size(); ++i) {
    __builtin_prefetch(referrers_.homeAddress(added[i + kAhead < added.size() ? i + kAhead : i]));
    if (!old.contains(added[i])) addReferrer(added[i], referrer);
  }
  for (int64_t key : old.keys())
    if (!now.contains(key)) letGoLater(referrer, key, version);
}

void VRegistry::letGoLater(int64_t referrer, int64_t key, std::optional<int64_t> version) {
  if (!letGo(referrer, key, version)) return;
  evictLater();
  if (const auto it = pendingIndex_.find(key); it != pendingIndex_.end()) {
    pendingEvictions_[it->second].second = version;
  } else {
    pendingIndex_.emplace(key, pendingEvictions_.size());
    pendingEvictions_.emplace_back(key, version);
  }
}

void VRegistry::addReferrer(int64_t key, int64_t referrer) {
  const auto [r, added] = referrers_.tryEmplace(key);
  if (added) {
    r->one = referrer;
    return;
  }
  if (r->many) {
    r->many->add(referrer);
  } else if (r->one != referrer) {
    r->many = std::make_unique<KeySet>();
    r->many->add(r->one);
    r->many->add(referrer);
  }
}

bool VRegistry::removeReferrer(int64_t key, int64_t referrer) {
  Referrers* r = referrers_.find(key);
  if (r == nullptr) return false;
  if (r->many) {
    r->many->remove(referrer);
    if (!r->many->empty()) return true;
  } else if (r->one != referrer) {
    return true;
  }
  referrers_.erase(key);
  return false;
}

bool VRegistry::letGo(int64_t referrer, int64_t key, std::optional<int64_t> version) {
  if (removeReferrer(key, referrer)) return false;
  const NodePtr node = find(key);
  if (!node) return false;
  if (version && !node->awaiting && *version < node->model->version) return false;
  return true;
}

std::vector<int64_t> VRegistry::referrersOf(int64_t key) const {
  const Referrers* r = referrers_.find(key);
  if (r == nullptr) return {};
  if (r->many) return r->many->keys();
  return {r->one};
}

void VRegistry::holdsAt(int64_t holderKey, const std::vector<std::shared_ptr<VWidget>>& models) {
  KeySet now;
  for (const auto& m : models)
    if (m) now.add(keyOf(*m));
  KeySet old = holdings_.count(holderKey) ? holdings_[holderKey] : KeySet();
  holdings_[holderKey] = now;
  applyReferenceChange(holderKey, old, now, std::nullopt);
}

void VRegistry::evictLater() {
  if (!pendingEvictions_.empty() || !failedKeys_.empty()) return;
  VintraCommService::whenApplied(life_.guard([this] {
    // Both lists are taken first: an eviction may start new ones.
    const auto failed = std::move(failedKeys_);
    failedKeys_.clear();
    evictUnheld();
    evictFailed(failed);
  }));
}

void VRegistry::evictFailedLater(int64_t key) {
  evictLater();
  failedKeys_.push_back(key);
}

// A failed record leaves its node without an applied version; one that has
// one since (a resend, a later record of the message) stays.
void VRegistry::evictFailed(const std::vector<int64_t>& keys) {
  for (const int64_t key : keys) {
    const NodePtr node = find(key);
    if (!node || node->awaiting || node->heard() || node->mounts > 0) continue;
    if (referrers_.contains(key) || gate_->versionAt(key)) continue;
    evictAt(key);
  }
}

void VRegistry::evictUnheld() {
  const auto copy = std::move(pendingEvictions_);
  pendingEvictions_.clear();
  pendingIndex_.clear();
  for (const auto& [key, version] : copy) evictIfUnheld(key, version);
}

void VRegistry::evictIfUnheld(int64_t key, std::optional<int64_t> version) {
  if (referrers_.contains(key)) return;
  const NodePtr node = find(key);
  if (!node) return;
  if (version && !node->awaiting && *version < node->model->version) return;
  const std::shared_ptr<const KeySet> refs = node->references;
  evictAt(key);
  for (int64_t r : refs->keys()) {
    if (removeReferrer(r, key)) continue;
    const NodePtr child = find(r);
    if (!child) continue;
    if (!version || child->awaiting || *version >= child->model->version) evictIfUnheld(r, version);
  }
}

void VRegistry::evictAt(int64_t key) {
  const NodePtr node = removeNode(key);
  if (!node) return;
  // The widget's drawing context leaves with it.
  if (!node->model->isItem() && WidgetKey::typeOfKey(key) != kGcType)
    evictAt(key - WidgetKey::typeOfKey(key) + kGcType);
  node->listeners = std::make_shared<const std::vector<Listener>>();
  if (const std::shared_ptr<ChannelTick>* tick = boundsTicks_.find(key)) {
    (*tick)->dispose();
    boundsTicks_.erase(key);
  }
  gate_->forgetAt(key);
  if (!ownGate_) VintraCommService::forgetWidgetOps(node->model->id);
  if (!goneListeners_.empty()) {
    const auto copy = goneListeners_;
    for (const auto& l : copy) (*l)(node->model->id);
  }
  letGoOfReferences(*node);
}

void VRegistry::addGoneListener(const GoneListener& listener) {
  if (std::find(goneListeners_.begin(), goneListeners_.end(), listener) == goneListeners_.end())
    goneListeners_.push_back(listener);
}

VRegistry::Decider VRegistry::drawsHeldAt(int64_t key, const Decider& decider) {
  deciders_[key] = decider;
  return decider;
}

void VRegistry::forgetDrawsHeldAt(int64_t key, const Decider& decider) {
  const auto it = deciders_.find(key);
  if (it != deciders_.end() && it->second == decider) deciders_.erase(it);
}

// --- notices that nobody heard ---

void VRegistry::notifyUnheard(const NodePtr& node) {
  if (unheard_ == nullptr) {
    const int64_t e = ++epochCounter_;
    node->epoch = e;
    notifyHolders(node->key, e);
    return;
  }
  if (node->stamp != messageStamp_) {
    node->stamp = messageStamp_;
    // Marked now, while the node is at hand: every node of the buffer has
    // the flush's epoch before the first referrer is told.
    node->epoch = flushEpoch_;
    unheard_->push_back(node);
  }
}

void VRegistry::flushUnheard(std::vector<NodePtr>& buffer) {
  if (buffer.empty()) return;
  // A message applied by a listener meanwhile has an epoch of its own.
  const int64_t e = flushEpoch_;
  passed_.clear();
  // One walk: each node a few steps ahead, and its referrer entry half as
  // far; the nodes are let go first to last, as clear() would.
  constexpr size_t kAhead = 8;
  const size_t n = buffer.size();
  for (size_t i = 0; i < n; ++i) {
    __builtin_prefetch(buffer[i + kAhead < n ? i + kAhead : i].get());
    __builtin_prefetch(referrers_.homeAddress(buffer[i + kAhead / 2 < n ? i + kAhead / 2 : i]->key));
    VNode& node = *buffer[i];
    // What the node reaches is kept for the later nodes whose notices go
    // through it (its children, told after it).
    const auto at = static_cast<uint32_t>(passed_.size());
    node.flushSlot = at;
    passed_.push_back({&node, kReachBusy});
    walked_.clear();
    const uint32_t reach = passUp(node.key, e, node.key);
    passed_[at].reach = reach;
    buffer[i].reset();
  }
  buffer.clear();
  tellGathered(e);
}

void VRegistry::notifyHolders(int64_t changedKey, int64_t epoch) {
  passed_.clear();
  walked_.clear();
  passUp(changedKey, epoch, changedKey);
  tellGathered(epoch);
}

namespace {
uint32_t mergedReach(uint32_t a, uint32_t b, uint32_t none, uint32_t many) {
  if (a == none) return b;
  if (b == none || a == b) return a;
  return many;
}
}  // namespace

void VRegistry::Told::add(int64_t key) {
  if (!all) {
    if (key == origin) return;
    all = std::make_shared<std::vector<int64_t>>();
    all->reserve(4);
    all->push_back(origin);
  } else if (all->back() == key) {
    // One origin's notice reached this model by two paths.
    return;
  }
  all->push_back(key);
}

uint32_t VRegistry::passUp(int64_t changedKey, int64_t epoch, int64_t origin) {
  const Referrers* r = referrers_.find(changedKey);
  if (r == nullptr) return kReachesNone;
  if (!r->many) return reachReferrer(r->one, epoch, changedKey, origin);
  const std::vector<int64_t> copy = r->many->keys();
  uint32_t reach = kReachesNone;
  for (int64_t referrer : copy)
    reach = mergedReach(reach, reachReferrer(referrer, epoch, changedKey, origin), kReachesNone, kReachesMany);
  return reach;
}

uint32_t VRegistry::reachReferrer(int64_t referrer, int64_t epoch, int64_t changedKey, int64_t origin) {
  // Most referrers were reached already: looked at in place before being held.
  const NodePtr* slot = slotOf(referrer);
  if (slot == nullptr) return kReachesNone;
  VNode& node = **slot;
  const bool again = node.epoch == epoch;
  if (node.heard()) {
    if (again && (node.flushSlot >= told_.size() || told_[node.flushSlot].node.get() != &node)) return kReachesNone;
    if (!deciders_.empty()) {
      if (const auto d = deciders_.find(referrer); d != deciders_.end()) {
        const Decider decider = d->second;
        if (!(*decider)(changedKey)) return kReachesNone;
      }
    }
    if (again) {
      told_[node.flushSlot].add(origin);
      return node.flushSlot;
    }
    node.epoch = epoch;
    node.flushSlot = static_cast<uint32_t>(told_.size());
    told_.push_back({*slot, origin, nullptr});
    return node.flushSlot;
  }
  if (again) {
    if (node.flushSlot < passed_.size() && passed_[node.flushSlot].node == &node) {
      const uint32_t reach = passed_[node.flushSlot].reach;
      // A ring: what the node reaches is not known before its walk ends.
      if (reach == kReachBusy) return kReachesMany;
      if (reach == kReachesNone) return reach;
      if (reach != kReachesMany) {
        told_[reach].add(origin);
        return reach;
      }
    }
    // Reached before by a way not kept: this origin goes on up, once.
    if (std::find(walked_.begin(), walked_.end(), &node) != walked_.end()) return kReachesMany;
    walked_.push_back(&node);
  } else {
    node.epoch = epoch;
  }
  const auto at = static_cast<uint32_t>(passed_.size());
  node.flushSlot = at;
  passed_.push_back({&node, kReachBusy});
  const uint32_t reach = passUp(referrer, epoch, origin);
  passed_[at].reach = reach;
  return reach;
}

void VRegistry::tellGathered(int64_t epoch) {
  while (!told_.empty()) {
    // Listeners may apply messages of their own, which gather anew.
    std::vector<Told> batch;
    batch.swap(told_);
    passed_.clear();
    for (Told& t : batch) {
      VChange change = VChange::byReference(t.origin);
      if (t.all) change.moreOrigins = std::move(t.all);
      const auto listeners = t.node->listeners;
      for (const auto& l : *listeners) (*l)(change);
      // A model that stopped listening meanwhile passes the notice on.
      if (!t.node->heard()) {
        for (const int64_t o : change.origins()) {
          walked_.clear();
          passUp(t.node->key, epoch, o);
        }
      }
      t.node.reset();
    }
    batch.clear();
    if (told_.empty()) told_.swap(batch);
  }
  passed_.clear();
}

}  // namespace kestrel
