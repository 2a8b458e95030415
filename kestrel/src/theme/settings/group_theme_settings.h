// Getters of the Group family: the frame by the SWT shadow style.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/src/theme/records/group_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

namespace group_style {
inline constexpr int64_t kShadowIn = 0x4;
inline constexpr int64_t kShadowOut = 0x8;
inline constexpr int64_t kShadowNone = 0x20;
inline constexpr int64_t kNoFrame = 0x80;
}  // namespace group_style

// The theme's ground, tinted towards the shadow colour with SHADOW_IN.
tk::Color getGroupBackgroundColor(const GroupThemeExtension& theme, int64_t style);
tk::Color getGroupBorderColor(const GroupThemeExtension& theme, int64_t style);
std::vector<tk::BoxShadow> getGroupShadows(const GroupThemeExtension& theme, int64_t style);
// Border and shadows over the frame area; none of either without a frame.
tk::BoxDecoration getGroupFrameDecoration(const GroupThemeExtension& theme, int64_t style);

}  // namespace kestrel
