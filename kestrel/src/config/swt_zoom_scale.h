// The app scale between logical pixels and host units: SwtZoomScale lays
// its child out in host units and draws it scaled by the app scale, keeping
// text at its on-screen size.
#pragma once

#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class SwtZoomScale final : public tk::StatelessWidget {
 public:
  explicit SwtZoomScale(tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), child_(std::move(child)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  tk::WidgetPtr child_;
};

// From logical pixels to host units, at the current app scale.
tk::Offset logicalToSwt(tk::Offset offset);
tk::Size logicalToSwtSize(tk::Size size);

}  // namespace kestrel
