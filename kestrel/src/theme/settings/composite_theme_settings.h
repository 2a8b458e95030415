// Getters of the Composite family: the ground a composite paints.
#pragma once

#include <optional>

#include "kestrel/src/models/composite.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"

namespace kestrel {

// Where the composite sits under translucent window chrome.
struct ChromePlace {
  bool translucent = false;     // inside translucent window chrome
  bool inPanelContent = false;  // inside a framed panel's content
  bool inFolderPage = false;    // inside a tab folder's page
};

struct CompositeGround {
  bool isMain = false;  // the workbench's main composite
  std::optional<tk::Color> parentBackground;
  bool showsParentGround = false;  // the base stands, whatever the host sent
  ChromePlace chrome;
};

tk::Color getCompositeBackgroundColor(const ColorPlace& place, const VComposite& model,
                                      const CompositeThemeExtension& theme, bool enabled,
                                      const CompositeGround& ground = {});

}  // namespace kestrel
