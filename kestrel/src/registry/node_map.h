// The registry's node map with its id index (private to the registry's
// sources). Most ids have one node, so the map keeps each id's first non-GC
// node in a table by id, which serves both the lookup by key and the one by
// id; GC nodes and further nodes of an id live in a second table by key.
#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "kestrel/src/comm/flat_int_map.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/registry/v_registry.h"

namespace kestrel {

class VRegistry::NodeMap {
 public:
  const NodePtr* get(int64_t key) const {
    if (WidgetKey::typeOfKey(key) != kGcType) {
      const Indexed* e = byId_.find(WidgetKey::idOfKey(key));
      if (e != nullptr && e->key == key) return &e->node;
    }
    if (others_.empty()) return nullptr;
    const Indexed* e = others_.find(key);
    return e != nullptr ? &e->node : nullptr;
  }
  // The slot that holds the node: it stays where it is until the next put
  // or removal.
  const NodePtr* put(int64_t key, NodePtr node) {
    node->key = key;
    if (WidgetKey::typeOfKey(key) == kGcType) return putOther(key, std::move(node));
    const int64_t id = WidgetKey::idOfKey(key);
    const auto [primary, added] = byId_.tryEmplace(id);
    if (added || primary->key == key) {
      if (added) {
        primary->key = key;
        primary->sequence = ++sequence_;
      }
      primary->node = std::move(node);
      return &primary->node;
    }
    auto& more = moreById_[id];
    std::erase(more, key);
    more.push_back(key);
    return putOther(key, std::move(node));
  }
  // Where the lookup of a key starts.
  const void* homeAddress(int64_t key) const {
    return WidgetKey::typeOfKey(key) == kGcType ? others_.homeAddress(key) : byId_.homeAddress(WidgetKey::idOfKey(key));
  }
  // Where the lookup of an id's first node starts, and that node.
  const void* idHomeAddress(int64_t id) const { return byId_.homeAddress(id); }
  const VNode* firstNodeOf(int64_t id) const {
    const Indexed* e = byId_.find(id);
    return e != nullptr ? e->node.get() : nullptr;
  }
  // Room for `more` nodes beyond those held, so that a large message grows
  // the tables once.
  void reserveMore(size_t more) { byId_.reserveMore(more); }
  NodePtr remove(int64_t key) {
    if (WidgetKey::typeOfKey(key) == kGcType) return takeOther(key);
    const int64_t id = WidgetKey::idOfKey(key);
    Indexed* primary = byId_.find(id);
    const auto more = moreById_.find(id);
    if (primary != nullptr && primary->key == key) {
      NodePtr removed = std::move(primary->node);
      if (more == moreById_.end()) {
        byId_.erase(id);
        return removed;
      }
      // The next node entered under the id takes the primary place.
      const int64_t next = more->second.front();
      more->second.erase(more->second.begin());
      if (more->second.empty()) moreById_.erase(more);
      Indexed* promoted = others_.find(next);
      *primary = std::move(*promoted);
      others_.erase(next);
      return removed;
    }
    if (more == moreById_.end()) return nullptr;
    NodePtr removed = takeOther(key);
    std::erase(more->second, key);
    if (more->second.empty()) moreById_.erase(more);
    return removed;
  }
  const Indexed* indexedOf(int64_t id, ModelReader::ClassTest accepts) const {
    const Indexed* primary = byId_.find(id);
    if (primary == nullptr) return nullptr;
    if (accepts == nullptr || accepts(*primary->node->model)) return primary;
    if (const auto more = moreById_.find(id); more != moreById_.end()) {
      for (const int64_t key : more->second) {
        const Indexed* e = others_.find(key);
        if (accepts(*e->node->model)) return e;
      }
    }
    return primary;
  }
  // In the order the keys were first put.
  std::vector<NodePtr> values() const {
    std::vector<const Indexed*> entries;
    entries.reserve(byId_.size() + others_.size());
    const auto collect = [&](int64_t, const Indexed& e) { entries.push_back(&e); };
    byId_.forEach(collect);
    others_.forEach(collect);
    std::sort(entries.begin(), entries.end(),
              [](const Indexed* a, const Indexed* b) { return a->sequence < b->sequence; });
    std::vector<NodePtr> out;
    out.reserve(entries.size());
    for (const Indexed* e : entries) out.push_back(e->node);
    return out;
  }
  std::vector<int64_t> keys() const {
    std::vector<int64_t> out;
    for (const auto& n : values()) out.push_back(n->key);
    return out;
  }
  // The tables keep their room for the nodes to come.
  void clear() {
    byId_.clearKeepingRoom();
    others_.clearKeepingRoom();
    moreById_.clear();
  }

 private:
  const NodePtr* putOther(int64_t key, NodePtr node) {
    const auto [e, added] = others_.tryEmplace(key);
    if (added) {
      e->key = key;
      e->sequence = ++sequence_;
    }
    e->node = std::move(node);
    return &e->node;
  }
  NodePtr takeOther(int64_t key) {
    Indexed* e = others_.find(key);
    if (e == nullptr) return nullptr;
    NodePtr removed = std::move(e->node);
    others_.erase(key);
    return removed;
  }

  // id -> the first non-GC node entered under it.
  FlatIntMap<Indexed> byId_;
  // key -> every other node: GC nodes, and the further nodes of an id.
  FlatIntMap<Indexed, true> others_;
  // id -> the keys of its further nodes, in the order entered.
  std::unordered_map<int64_t, std::vector<int64_t>> moreById_;
  uint64_t sequence_ = 0;
};

}  // namespace kestrel
