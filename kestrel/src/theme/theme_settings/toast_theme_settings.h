// The look of toast cards, notification cards and tool shells on top.
#pragma once

#include <optional>

#include "kestrel/src/theme/theme_extensions/toast_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The given fill, a borderColor border (1 wide unless given), corner radius
// 6 and one shadow in shadowColor.
tk::BoxDecoration toastCardDecoration(const ToastThemeExtension& theme, tk::Color fill,
                                      std::optional<double> borderWidth = std::nullopt);

}  // namespace kestrel
