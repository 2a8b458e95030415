// Style-index deltas of a StyledText: a list that starts with the marker
// INT32_MIN and splices the previous style index, checked by a checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrel {

class VStyledText;

inline constexpr int64_t kStyleIndexDeltaMarker = -2147483648LL;

// h = n, then h = (31h + v) keeping the low 30 bits.
int64_t intListChecksum(const std::vector<int64_t>& list);

// The list the delta makes of the previous one, or none when it does not fit.
std::optional<std::vector<int64_t>> applyStyleIndexChange(const std::vector<int64_t>& previous,
                                                          const std::vector<int64_t>& delta);

// The same, made in place of the list: true when the delta fits, the list
// then being the result; false leaves the list as it was. `checksum` holds
// the list's checksum when it is known and then the result's: known, a
// delta that keeps the list's length is checked without reading the list.
bool applyStyleIndexChangeInPlace(std::vector<int64_t>& list, std::optional<int64_t>& checksum,
                                  const std::vector<int64_t>& delta);

// For a model no live widget shows: a delta read into its style index is
// applied at once to the list it held before; one that does not fit stays.
void resolveUnshownStyleIndexChange(VStyledText& model, const std::vector<int64_t>& previous);

}  // namespace kestrel
