#include "kestrel/src/editing/pending_text_echoes.h"

#include <algorithm>

namespace kestrel {

std::uint64_t textDigest(std::u16string_view text) {
  // FNV-1a over the bytes of each unit, low byte first, then a 64-bit
  // finaliser so that texts differing in one late unit differ in every bit.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  for (const char16_t unit : text) {
    h = (h ^ (static_cast<std::uint64_t>(unit) & 0xff)) * kPrime;
    h = (h ^ (static_cast<std::uint64_t>(unit) >> 8)) * kPrime;
  }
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

void PendingTextEchoes::append(std::u16string_view text) {
  echoes_.push_back(TextEcho::of(text));
  while (echoes_.size() > kMaxEchoes) echoes_.pop_front();
}

bool PendingTextEchoes::isStaleTextEcho(std::u16string_view incoming, std::u16string_view shown) {
  const TextEcho echo = TextEcho::of(incoming);
  const auto found = std::find(echoes_.begin(), echoes_.end(), echo);
  if (found == echoes_.end()) {
    // A text the user never sent: the host changed it itself.
    if (!echoes_.empty()) seedTextEchoBaseline(incoming);
    return false;
  }
  // The incoming text and everything sent after it may still come back.
  echoes_.erase(echoes_.begin(), found);
  return incoming != shown;
}

}  // namespace kestrel
