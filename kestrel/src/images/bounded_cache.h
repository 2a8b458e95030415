// BoundedCache: a least-recently-used map held within a number of entries
// and a number of bytes; every entry it lets go is counted in the paint
// statistics under the cache's name.
//
//   BoundedCache<ContentKey, Verdict> verdicts("glyphTone", 512, 1 << 20);
//   if (const Verdict* hit = verdicts.find(key)) ...
//   verdicts.put(key, verdict, bytesOfVerdict);
//
// ContentKey names content by a 64-bit hash of its bytes and keeps the bytes,
// so that a hit is confirmed by comparing them: two different contents never
// share an entry, even when their hashes collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/diagnostics/paint_stats.h"

namespace kestrel {

// The bytes of a content, shared with whoever holds them.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

std::uint64_t contentHash64(std::span<const std::uint8_t> bytes);

struct ContentKey {
  // Parameters that make the entry differ for the same content (sizes,
  // colours, flags), written by the caller as one text.
  std::string params;
  std::uint64_t hash = 0;
  SharedBytes content;

  ContentKey() = default;
  ContentKey(std::string params, SharedBytes bytes)
      : params(std::move(params)), hash(bytes ? contentHash64(*bytes) : 0), content(std::move(bytes)) {}
  static ContentKey ofText(std::string params, std::string_view text) {
    return ContentKey(std::move(params), std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
  }
  std::size_t contentBytes() const { return content ? content->size() : 0; }

  bool operator==(const ContentKey& o) const {
    if (hash != o.hash || params != o.params) return false;
    if (content == o.content) return true;
    if (!content || !o.content || content->size() != o.content->size()) return false;
    return content->empty() || std::memcmp(content->data(), o.content->data(), content->size()) == 0;
  }
};

struct ContentKeyHash {
  std::size_t operator()(const ContentKey& k) const noexcept {
    return static_cast<std::size_t>(k.hash) ^ (std::hash<std::string>{}(k.params) * 31);
  }
};

template <class Key, class Value, class Hash = std::hash<Key>>
class BoundedCache {
 public:
  BoundedCache(std::string name, std::size_t maxEntries, std::size_t maxBytes)
      : name_(std::move(name)), maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // The value of the key, now the most recently used; null when absent.
  Value* find(const Key& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }

  // Stores (or replaces) the value, then lets the least recently used
  // entries go while the cache is over a limit. The newest entry stays even
  // when it alone is over the byte limit.
  Value& put(const Key& key, Value value, std::size_t bytes) {
    if (const auto it = index_.find(key); it != index_.end()) erase(it);
    order_.push_front(Entry{key, std::move(value), bytes});
    index_.emplace(key, order_.begin());
    bytes_ += bytes;
    while (order_.size() > 1 && (order_.size() > maxEntries_ || bytes_ > maxBytes_)) {
      erase(index_.find(order_.back().key));
      countCacheEviction(name_);
    }
    return order_.front().value;
  }

  void remove(const Key& key) {
    if (const auto it = index_.find(key); it != index_.end()) erase(it);
  }
  void clear() {
    index_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t size() const { return order_.size(); }
  std::size_t bytes() const { return bytes_; }
  const std::string& name() const { return name_; }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t bytes;
  };
  using Order = std::list<Entry>;

  void erase(typename std::unordered_map<Key, typename Order::iterator, Hash>::iterator it) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
    index_.erase(it);
  }

  std::string name_;
  std::size_t maxEntries_, maxBytes_;
  std::size_t bytes_ = 0;
  Order order_;
  std::unordered_map<Key, typename Order::iterator, Hash> index_;
};

}  // namespace kestrel
