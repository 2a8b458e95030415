// Getters of the Combo family: field colours and the frame.
#pragma once

#include "kestrel/src/models/control.h"
#include "kestrel/src/theme/records/combo_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"

namespace kestrel {

// Enabled: the host foreground held to the record's contrast; disabled: the
// disabled text colour.
tk::Color getComboTextColor(const ColorPlace& place, const VControl& model, const ComboThemeExtension& theme,
                            bool enabled);
tk::Color getComboBackgroundColor(const ColorPlace& place, const VControl& model, const ComboThemeExtension& theme,
                                  bool enabled);
// Disabled, then focused, then the resting frame.
tk::Color getComboFrameColor(const ComboThemeExtension& theme, bool enabled, bool focused);

}  // namespace kestrel
