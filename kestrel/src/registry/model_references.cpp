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

void VRegistry::applyReferenceChange(int64_t referrer, const KeySet& old, const KeySet& now,
                                     std::optional<int64_t> version) {
  if (old.empty()) referrers_.reserveMore(now.size());
  const std::vector<int64_t>& added = now.keys();
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < added.size(); ++i) {
    __builtin_prefetch(referrers_.homeAddress(added[i + kAhead < added.size() ? i + kAhead : i]));
    if (!old.contains(added[i])) addReferrer(added[i], referrer);
  }
  for (int64_t key : old.keys()) {
    if (now.contains(key) || !letGo(referrer, key, version)) continue;
    evictLater();
    if (const auto it = pendingIndex_.find(key); it != pendingIndex_.end()) {
      pendingEvictions_[it->second].second = version;
    } else {
      pendingIndex_.emplace(key, pendingEvictions_.size());
      pendingEvictions_.emplace_back(key, version);
    }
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
  // One walk: each node a few steps ahead, and its referrer entry half as
  // far; the nodes are let go first to last, as clear() would.
  constexpr size_t kAhead = 8;
  const size_t n = buffer.size();
  for (size_t i = 0; i < n; ++i) {
    __builtin_prefetch(buffer[i + kAhead < n ? i + kAhead : i].get());
    __builtin_prefetch(referrers_.homeAddress(buffer[i + kAhead / 2 < n ? i + kAhead / 2 : i]->key));
    notifyHolders(buffer[i]->key, e);
    buffer[i].reset();
  }
  buffer.clear();
}

void VRegistry::notifyHolders(int64_t changedKey, int64_t epoch) {
  const Referrers* r = referrers_.find(changedKey);
  if (r == nullptr) return;
  if (!r->many) {
    tellReferrer(r->one, epoch, changedKey);
    return;
  }
  const std::vector<int64_t> copy = r->many->keys();
  for (int64_t referrer : copy) tellReferrer(referrer, epoch, changedKey);
}

void VRegistry::tellReferrer(int64_t referrer, int64_t epoch, int64_t changedKey) {
  // Most referrers were told already: looked at in place before being held.
  const NodePtr* slot = slotOf(referrer);
  if (slot == nullptr || (*slot)->epoch == epoch) return;
  const NodePtr node = *slot;
  if (node->heard()) {
    if (const auto d = deciders_.find(referrer); d != deciders_.end()) {
      const Decider decider = d->second;
      if (!(*decider)(changedKey)) return;
    }
  }
  node->epoch = epoch;
  const auto listeners = node->listeners;
  for (const auto& l : *listeners) (*l)(VChange::everyFieldByReference());
  if (!node->heard()) notifyHolders(referrer, epoch);
}

}  // namespace kestrel
