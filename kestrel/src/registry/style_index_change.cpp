/*
 * Computes the checksum of an integer list and applies splice deltas that carry the checksum their
 * result must have. A delta holds that checksum at 1, the new first element at 3, the start of the
 * replaced stretch at 4, its length at 5 and the new elements from 6 on. The copying form and the
 * one for unshown models both end in the in-place form, which changes list and checksum together
 * or leaves the list's content as it was.
 */
#include "kestrel/src/registry/style_index_change.h"

#include <algorithm>

#include "kestrel/src/models/styledtext.h"

namespace kestrel {

namespace {

constexpr uint64_t kChecksumMask = 0x3FFFFFFF;

// Square and multiply: exponent 5 is binary 101, so the result takes 31^1 and 31^4. Wrapping
// modulo 2^64 is harmless, as the callers mask to 30 bits.
uint64_t powerOf31(uint64_t exponent) {
  uint64_t result = 1, base = 31;
  for (; exponent != 0; exponent >>= 1, base *= base)
    if (exponent & 1) result *= base;
  return result;
}

}  // namespace

// The length seeds the sum: [5, 7] gives 2, then 2 * 31 + 5 = 67, then 67 * 31 + 7 = 2084.
int64_t intListChecksum(const std::vector<int64_t>& list) {
  // Arithmetic modulo 2^64 keeps the low 30 bits exact, so they are masked
  // once at the end; four elements a step (31^4, 31^3, 31^2, 31).
  uint64_t h = list.size();
  const int64_t* v = list.data();
  const std::size_t n = list.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    h = h * 923521 + static_cast<uint64_t>(v[i]) * 29791 + static_cast<uint64_t>(v[i + 1]) * 961 +
        static_cast<uint64_t>(v[i + 2]) * 31 + static_cast<uint64_t>(v[i + 3]);
  for (; i < n; ++i) h = h * 31 + static_cast<uint64_t>(v[i]);
  return static_cast<int64_t>(h & kChecksumMask);
}

std::optional<std::vector<int64_t>> applyStyleIndexChange(const std::vector<int64_t>& previous,
                                                          const std::vector<int64_t>& delta) {
  std::vector<int64_t> out = previous;
  std::optional<int64_t> checksum;
  if (!applyStyleIndexChangeInPlace(out, checksum, delta)) return std::nullopt;
  return out;
}

bool applyStyleIndexChangeInPlace(std::vector<int64_t>& list, std::optional<int64_t>& checksum,
                                  const std::vector<int64_t>& delta) {
  if (delta.size() < 6 || list.empty()) return false;
  const int64_t a = delta[4];
  const int64_t b = delta[5];
  const auto n = static_cast<int64_t>(list.size());
  // The splice starts at 1 or later, so it never covers the head; comparing b with n - a avoids an
  // overflow of a + b.
  if (a <= 0 || b < 0 || a > n || b > n - a) return false;
  if (b == 0 && delta.size() == 6 && delta[3] == list[0]) {
    if (!checksum) checksum = intListChecksum(list);
    return *checksum == delta[1];
  }
  const auto c = static_cast<int64_t>(delta.size()) - 6;
  const auto at = static_cast<std::size_t>(a);
  const auto inserted = delta.begin() + 6;
  if (c == b && checksum) {
    // The same length: only the head's and the replaced elements' terms
    // change, element i weighing 31^(n - 1 - i).
    uint64_t h = static_cast<uint64_t>(*checksum) +
                 (static_cast<uint64_t>(delta[3]) - static_cast<uint64_t>(list[0])) * powerOf31(n - 1);
    // With n = 4, a = 1 and c = 2 the last replaced element is at 2 and weighs 31^1; going
    // backwards, each weighs 31 times more.
    uint64_t weight = c > 0 ? powerOf31(static_cast<uint64_t>(n - a - c)) : 0;
    for (int64_t j = c - 1; j >= 0; --j, weight *= 31)
      h +=
          (static_cast<uint64_t>(inserted[j]) - static_cast<uint64_t>(list[at + static_cast<std::size_t>(j)])) * weight;
    h &= kChecksumMask;
    // Compared before the first write, so a misfit here has nothing to undo.
    if (static_cast<int64_t>(h) != delta[1]) return false;
    list[0] = delta[3];
    std::copy(inserted, delta.end(), list.begin() + a);
    checksum = static_cast<int64_t>(h);
    return true;
  }
  // Otherwise made in place and checked whole; a misfit is taken back.
  const int64_t head = list[0];
  const std::vector<int64_t> removed(list.begin() + a, list.begin() + a + b);
  list[0] = delta[3];
  if (c == b) {
    std::copy(inserted, delta.end(), list.begin() + a);
  } else {
    list.erase(list.begin() + a, list.begin() + a + b);
    list.insert(list.begin() + a, inserted, delta.end());
  }
  const int64_t sum = intListChecksum(list);
  if (sum != delta[1]) {
    if (c == b) {
      std::copy(removed.begin(), removed.end(), list.begin() + a);
    } else {
      // At this point c elements stand at a, not b, so c go out before the removed ones return.
      list.erase(list.begin() + a, list.begin() + a + c);
      list.insert(list.begin() + a, removed.begin(), removed.end());
    }
    list[0] = head;
    return false;
  }
  checksum = sum;
  return true;
}

void resolveUnshownStyleIndexChange(VStyledText& model, const std::vector<int64_t>& previous) {
  if (!model.styleIndex || model.styleIndex->empty() || (*model.styleIndex)[0] != kStyleIndexDeltaMarker) return;
  if (auto full = applyStyleIndexChange(previous, *model.styleIndex)) model.styleIndex = std::move(*full);
}

}  // namespace kestrel
