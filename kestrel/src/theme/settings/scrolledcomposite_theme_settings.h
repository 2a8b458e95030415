// Getters of the ScrolledComposite family.
#pragma once

#include "kestrel/src/models/scrolledcomposite.h"
#include "kestrel/src/theme/records/scrolledcomposite_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"

namespace kestrel {

// Enabled: the host background where host colours are painted, else the
// record's; disabled: the disabled ground.
tk::Color getScrolledCompositeBackgroundColor(const VScrolledComposite& model,
                                              const ScrolledCompositeThemeExtension& theme, bool enabled);
// The model's minimum width and height, 0 where unset.
tk::Size getScrolledCompositeMinContentSize(const VScrolledComposite& model,
                                            const ScrolledCompositeThemeExtension& theme);

}  // namespace kestrel
