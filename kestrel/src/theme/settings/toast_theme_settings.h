// The look of toast cards, notification cards and tool shells on top.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/toast_theme_extension.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The given fill, a borderColor border (1 wide unless given), corner radius
// 6 and one shadow in shadowColor.
tk::BoxDecoration toastCardDecoration(const ToastThemeExtension& theme, tk::Color fill,
                                      std::optional<double> borderWidth = std::nullopt);

// The card's transition at an animation value: opacity follows the value,
// and the card slides in from slideOffset of its width to its place.
struct ToastSlide {
  double opacity = 1;
  tk::Offset offset;  // in fractions of the card's size
};
ToastSlide toastSlide(const ToastThemeExtension& theme, double value);

// Ease-out-cubic while the card comes in, ease-in while it leaves.
struct ToastCurve {
  tk::Curve forward;
  tk::Curve reverse;
};
ToastCurve toastCurve();

}  // namespace kestrel
