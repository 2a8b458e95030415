// One listener watching the registry nodes of a list of widget keys, as a
// composite watches its children: watch() moves it to a new list, leaving
// the nodes of keys in both lists watched throughout (so an awaited node
// is never let go in between), and clear() stops it. The owner clears it
// before the listener's state goes away.
//
// BoundsChanges calls back on every bounds change the registry reports of
// one widget key, until stopped or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kestrel/src/registry/v_registry.h"

namespace kestrel {

class WatchedKeys {
 public:
  void setListener(Listener listener) { listener_ = std::move(listener); }
  const Listener& listener() const { return listener_; }
  const std::vector<std::int64_t>& keys() const { return keys_; }

  void watch(std::vector<std::int64_t> keys) {
    if (keys == keys_) return;
    VRegistry& registry = VRegistry::instance();
    const std::set<std::int64_t> before(keys_.begin(), keys_.end()), after(keys.begin(), keys.end());
    for (const std::int64_t key : before) {
      if (!after.contains(key)) registry.unwatchAt(key, listener_);
    }
    for (const std::int64_t key : after) {
      if (!before.contains(key)) registry.watchAt(key, listener_);
    }
    keys_ = std::move(keys);
  }
  void clear() { watch({}); }

 private:
  Listener listener_;
  std::vector<std::int64_t> keys_;
};

class BoundsChanges {
 public:
  BoundsChanges() = default;
  BoundsChanges(const BoundsChanges&) = delete;
  BoundsChanges& operator=(const BoundsChanges&) = delete;
  ~BoundsChanges() { stop(); }

  void watch(std::int64_t key, std::function<void()> changed) {
    stop();
    ticks_ = VRegistry::instance().boundsChangesAt({key});
    onTick_ = std::make_shared<const std::function<void()>>(std::move(changed));
    ticks_->addListener(onTick_);
  }
  void stop() {
    if (ticks_ && onTick_) ticks_->removeListener(onTick_);
    ticks_.reset();
    onTick_.reset();
  }

 private:
  std::shared_ptr<MergedTicks> ticks_;
  ChannelTick::Callback onTick_;
};

}  // namespace kestrel
