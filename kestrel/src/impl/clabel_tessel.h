// The SWT CLabel: an image and a one-line text with the CLabel's margins,
// alignment and ground (colour, tiled image or gradient). It sends no
// events of its own, and an absent `enabled` counts as enabled.
#pragma once

#include <set>

#include "kestrel/src/impl/control_tessel.h"
#include "kestrel/src/impl/live_widgets.h"

namespace kestrel {

class CLabelImpl : public ControlImplOf<CLabelSwt, VCLabel> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Every change rebuilds, a tooltip's too.
  const std::set<std::int64_t>& unrenderedProperties() const override;
};

}  // namespace kestrel
