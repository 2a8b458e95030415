// SWT's key codes, as its KeyDown and KeyUp events and the page details of
// scroll selections carry them, and its state masks (modifiers, buttons) and
// the border style bit.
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

inline constexpr std::int64_t kAlt = 0x10000;
inline constexpr std::int64_t kShift = 0x20000;
inline constexpr std::int64_t kCtrl = 0x40000;
inline constexpr std::int64_t kCommand = 0x400000;
inline constexpr std::int64_t kButton1 = 0x80000;
inline constexpr std::int64_t kButton2 = 0x100000;
inline constexpr std::int64_t kButton3 = 0x200000;
inline constexpr std::int64_t kButton4 = 0x800000;
inline constexpr std::int64_t kButton5 = 0x2000000;
inline constexpr std::int64_t kBorder = 0x800;
}  // namespace swt

}  // namespace kestrel
