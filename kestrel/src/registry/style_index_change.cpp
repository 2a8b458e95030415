#include "kestrel/src/registry/style_index_change.h"

#include "kestrel/src/models/styledtext.h"

namespace kestrel {

int64_t intListChecksum(const std::vector<int64_t>& list) {
  uint64_t h = list.size();
  for (int64_t v : list) h = (h * 31 + static_cast<uint64_t>(v)) & 0x3FFFFFFFULL;
  return static_cast<int64_t>(h);
}

std::optional<std::vector<int64_t>> applyStyleIndexChange(const std::vector<int64_t>& previous,
                                                          const std::vector<int64_t>& delta) {
  if (delta.size() < 6 || previous.empty()) return std::nullopt;
  const int64_t a = delta[4];
  const int64_t b = delta[5];
  if (a <= 0 || b < 0 || a > static_cast<int64_t>(previous.size()) || b > static_cast<int64_t>(previous.size()) - a)
    return std::nullopt;
  if (b == 0 && delta.size() == 6 && delta[3] == previous[0]) {
    if (intListChecksum(previous) == delta[1]) return previous;
    return std::nullopt;
  }
  std::vector<int64_t> out;
  out.reserve(previous.size() - static_cast<size_t>(b) + delta.size() - 6);
  out.push_back(delta[3]);
  out.insert(out.end(), previous.begin() + 1, previous.begin() + a);
  out.insert(out.end(), delta.begin() + 6, delta.end());
  out.insert(out.end(), previous.begin() + a + b, previous.end());
  if (intListChecksum(out) != delta[1]) return std::nullopt;
  return out;
}

void resolveUnshownStyleIndexChange(VStyledText& model, const std::vector<int64_t>& previous) {
  if (!model.styleIndex || model.styleIndex->empty() || (*model.styleIndex)[0] != kStyleIndexDeltaMarker) return;
  if (auto full = applyStyleIndexChange(previous, *model.styleIndex)) model.styleIndex = std::move(*full);
}

}  // namespace kestrel
