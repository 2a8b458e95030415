// The SWT CLabel: an image and a one-line text with the CLabel's margins,
// alignment and ground (colour, tiled image or gradient). Inside a tool-bar
// area a CLabel that looks clickable (the hand cursor, an image, and a text
// or a tooltip) is a rounded chip that lights under the pointer. It sends no
// events of its own, and an absent `enabled` counts as enabled.
#pragma once

#include <set>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/clabel_theme_extension.h"

namespace kestrel {

class CLabelImpl : public ControlImplOf<CLabelSwt, VCLabel> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Every change rebuilds, a tooltip's too.
  const std::set<std::int64_t>& unrenderedProperties() const override;
  bool isChipMode();
  bool hovered() const { return hovered_; }

 private:
  tk::WidgetPtr buildCLabel(tk::BuildContext& context, const CLabelThemeExtension& theme);
  tk::WidgetPtr buildToolbarChip(tk::BuildContext& context, const CLabelThemeExtension& theme);
  // The box over the CLabel's gradient, tiled image or colour.
  tk::WidgetPtr withGround(tk::BuildContext& context, tk::WidgetPtr box);

  bool hovered_ = false;
};

}  // namespace kestrel
