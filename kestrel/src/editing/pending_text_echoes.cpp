#include "kestrel/src/editing/pending_text_echoes.h"

#include <algorithm>
#include <cstring>

#include "kestrel/src/comm/recurring_capacity.h"
#include "kestrel/src/editing/line_document.h"

namespace kestrel {

namespace {

constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;

// One step of a lane: a bijection of the lane for every word and of the word
// for every lane, so that one changed word always changes the result.
std::uint64_t step(std::uint64_t lane, std::uint64_t word) {
  const std::uint64_t x = (lane ^ word) * kMultiplier;
  return (x << 31) | (x >> 33);
}

// The digest's state: the units are read four to a 64-bit word into four
// independent lanes, sixteen units a round, which keeps a long text at
// memory speed; the tail (padded with zeros), the length, the lanes and a
// 64-bit finaliser follow.
class Digester {
 public:
  // Whole rounds of p[0, n); returns the units taken (n less under 16).
  std::size_t rounds(const char16_t* p, std::size_t n) {
    std::size_t taken = 0;
    for (; n - taken >= 16; taken += 16) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + taken + 4 * k, sizeof word);
        lanes_[k] = step(lanes_[k], word);
      }
    }
    return taken;
  }
  // The digest of a text of `length` units whose last `left` (under 16)
  // are at p, every round before them taken.
  std::uint64_t finish(const char16_t* p, std::size_t left, std::size_t length) {
    for (std::size_t k = 0; left > 0; ++k) {
      const std::size_t units = std::min<std::size_t>(left, 4);
      std::uint64_t word = 0;
      for (std::size_t u = 0; u < units; ++u) word |= static_cast<std::uint64_t>(p[u]) << (16 * u);
      lanes_[k] = step(lanes_[k], word);
      p += units;
      left -= units;
    }
    std::uint64_t h = step(0xcbf29ce484222325ULL, length);
    for (const std::uint64_t lane : lanes_) h = step(h, lane);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
  }

 private:
  std::uint64_t lanes_[4] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                             0x082efa98ec4e6c89ULL};
};

}  // namespace

std::uint64_t textDigest(std::u16string_view text) {
  Digester d;
  const std::size_t taken = d.rounds(text.data(), text.size());
  return d.finish(text.data() + taken, text.size() - taken, text.size());
}

TextEcho assignWithEcho(std::u16string& to, std::u16string_view from) {
  // A block at a time, each digested while the copy has it in the cache.
  constexpr std::size_t kBlock = 4096;
  roomRecurring(to, from.size());
  to.clear();
  Digester d;
  std::size_t at = 0;
  for (; from.size() - at >= kBlock; at += kBlock) {
    to.append(from.data() + at, kBlock);
    d.rounds(from.data() + at, kBlock);
  }
  to.append(from.data() + at, from.size() - at);
  at += d.rounds(from.data() + at, from.size() - at);
  return {from.size(), d.finish(from.data() + at, from.size() - at, from.size())};
}

TextEcho TextEcho::of(std::u16string_view text) { return {text.size(), textDigest(text)}; }

void PendingTextEchoes::seedTextEchoBaseline(std::u16string_view text) {
  echoes_.clear();
  echoes_.push_back(TextEcho::of(text));
}

void PendingTextEchoes::clearSentTextEchoes() { echoes_.clear(); }

TextEcho PendingTextEchoes::append(std::u16string_view text) { return append(TextEcho::of(text)); }

TextEcho PendingTextEchoes::append(const TextEcho& echo) {
  echoes_.push_back(echo);
  while (echoes_.size() > kMaxEchoes) echoes_.pop_front();
  return echo;
}

bool PendingTextEchoes::isStaleTextEcho(std::u16string_view incoming, std::u16string_view shown) {
  return receive(incoming, std::nullopt) && !sameUnits(incoming, shown);
}

bool PendingTextEchoes::isStaleTextEcho(std::u16string_view incoming, bool sameAsShown,
                                        const std::optional<TextEcho>& known) {
  return receive(incoming, known) && !sameAsShown;
}

bool PendingTextEchoes::receive(std::u16string_view incoming, const std::optional<TextEcho>& known) {
  // Only an echo of the same length can match: a text of another length is
  // not digested at all.
  auto found = echoes_.end();
  if (std::any_of(echoes_.begin(), echoes_.end(), [&](const TextEcho& e) { return e.length == incoming.size(); })) {
    const TextEcho echo = known && known->length == incoming.size() ? *known : TextEcho::of(incoming);
    found = std::find(echoes_.begin(), echoes_.end(), echo);
  }
  if (found == echoes_.end()) {
    // A text the user never sent: the host changed it itself.
    if (!echoes_.empty()) seedTextEchoBaseline(incoming);
    return false;
  }
  // The incoming text and everything sent after it may still come back.
  echoes_.erase(echoes_.begin(), found);
  return true;
}

}  // namespace kestrel
