#include "kestrel/src/editing/pending_text_echoes.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

std::uint64_t textDigest(std::u16string_view text) {
  // The units are read four to a 64-bit word (the last one padded with
  // zeros) into four independent lanes, which keeps a long text at memory
  // speed; the length, the lanes and a 64-bit finaliser follow.
  std::uint64_t lanes[4] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL};
  const char16_t* p = text.data();
  std::size_t left = text.size();
  while (left >= 16) {
    for (std::uint64_t& lane : lanes) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      lane = step(lane, word);
      p += 4;
    }
    left -= 16;
  }
  for (std::size_t k = 0; left > 0; ++k) {
    const std::size_t units = std::min<std::size_t>(left, 4);
    std::uint64_t word = 0;
    for (std::size_t u = 0; u < units; ++u) word |= static_cast<std::uint64_t>(p[u]) << (16 * u);
    lanes[k] = step(lanes[k], word);
    p += units;
    left -= units;
  }
  std::uint64_t h = step(0xcbf29ce484222325ULL, text.size());
  for (const std::uint64_t lane : lanes) h = step(h, lane);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

TextEcho TextEcho::of(std::u16string_view text) { return {text.size(), textDigest(text)}; }

void PendingTextEchoes::seedTextEchoBaseline(std::u16string_view text) {
  echoes_.clear();
  echoes_.push_back(TextEcho::of(text));
}

void PendingTextEchoes::clearSentTextEchoes() { echoes_.clear(); }

TextEcho PendingTextEchoes::append(std::u16string_view text) {
  const TextEcho echo = TextEcho::of(text);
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
