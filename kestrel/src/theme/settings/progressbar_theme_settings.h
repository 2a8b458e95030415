// Getters of the ProgressBar family.
#pragma once

#include <optional>

#include "kestrel/src/theme/records/progressbar_theme_extension.h"

namespace kestrel {

// The model's bounds when the width is at least 1 and the height above 0,
// else the default length and thickness of the orientation.
tk::Size getProgressBarSize(const std::optional<tk::Size>& bounds, const ProgressBarThemeExtension& theme,
                            bool vertical);
tk::Color getProgressBarColor(const ProgressBarThemeExtension& theme, bool enabled);

// Where the moving segment of an indeterminate bar is at t (0 to 1) of a
// cycle of the parity (0 or 1), as fractions of the track: left and width,
// and its opacity.
struct IndeterminateSegment {
  double left = 0;
  double width = 0;
  double opacity = 1;
};
IndeterminateSegment getIndeterminateSegment(const ProgressBarThemeExtension& theme, double t, int parity);

}  // namespace kestrel
