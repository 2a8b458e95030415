// Logical pixels to the integers SWT reads: rounded to the nearest, halves
// away from zero. A position far outside any window (or not a number) is
// clamped, so that no cast is ever out of range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrel {

inline constexpr double kSwtCoordinateLimit = 1'000'000'000.0;

inline std::int64_t swtRound(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::round(std::clamp(v, -kSwtCoordinateLimit, kSwtCoordinateLimit)));
}

}  // namespace kestrel
