// SWT's key codes, as its KeyDown and KeyUp events and the page details of
// scroll selections carry them.
#pragma once

#include <cstdint>

namespace kestrel {

namespace swt {
inline constexpr std::int64_t kCr = 13;
inline constexpr std::int64_t kBs = 8;
inline constexpr std::int64_t kTab = 9;
inline constexpr std::int64_t kEsc = 27;
inline constexpr std::int64_t kDel = 127;
inline constexpr std::int64_t kArrowUp = 0x1000001;
inline constexpr std::int64_t kArrowDown = 0x1000002;
inline constexpr std::int64_t kArrowLeft = 0x1000003;
inline constexpr std::int64_t kArrowRight = 0x1000004;
inline constexpr std::int64_t kPageUp = 0x1000005;
inline constexpr std::int64_t kPageDown = 0x1000006;
inline constexpr std::int64_t kHome = 0x1000007;
inline constexpr std::int64_t kEnd = 0x1000008;
inline constexpr std::int64_t kInsert = 0x1000009;
inline constexpr std::int64_t kF1 = 0x100000A;
inline constexpr std::int64_t kF10 = 0x1000013;
inline constexpr std::int64_t kKeypadMultiply = 0x100002A;
inline constexpr std::int64_t kKeypad0 = 0x1000030;
inline constexpr std::int64_t kKeypadCr = 0x1000050;
}  // namespace swt

}  // namespace kestrel
